#pragma once
// How the program's log routine turns one log call into a line of text.

#include <QString>

// Off the main thread the line begins "[Thread: <registered name>]". With a
// source: that prefix, a blank, "[", the source, "]: " and the text (without
// prefix "[", source, "]: ", text); without a source: the prefix, a blank and
// the text (without prefix the bare text).
QString FormatLogLine(const QString& Text, const QString& Source);
