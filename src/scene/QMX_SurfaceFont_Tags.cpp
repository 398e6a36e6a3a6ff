/*
 * Turns a tag list into styles and applies them while a text is walked. AssignTagListTo takes the
 * default style from an optional first line and passes the other lines to ParseTagLine, which
 * fills missing fields from that default. ProcessTags then matches the brackets in a text against
 * the stored start and end strings, moves the caller's position past them and keeps the caller's
 * style and stack in step. Nothing here locks, so callers guard the shared data themselves.
 */
#include "scene/QMX_SurfaceFont_Tags.h"

#include <QStringList>

#include <exception>

namespace {

// A field of a tag line: "." is the decimal separator; empty or unreadable
// text keeps Default.
double tagField(const QString& Text, double Default) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok ? v : Default;
}

}  // namespace

// The four arrays always change size together, so one index fits them all.
void TQMX_SurfaceFont_XMLFormatData::SetCount(int Value) {
    if (Value < 0 || Value == Count()) return;
    FTag.resize(size_t(Value));
    FStartTag.resize(size_t(Value));
    FEndTag.resize(size_t(Value));
    FStyle.resize(size_t(Value));
}

QString TQMX_SurfaceFont_XMLFormatData::Tag(int Index) const {
    return Index >= 0 && Index < Count() ? FTag[size_t(Index)] : QString();
}

QString TQMX_SurfaceFont_XMLFormatData::StartTag(int Index) const {
    return Index >= 0 && Index < Count() ? FStartTag[size_t(Index)] : QString();
}

QString TQMX_SurfaceFont_XMLFormatData::EndTag(int Index) const {
    return Index >= 0 && Index < Count() ? FEndTag[size_t(Index)] : QString();
}

TQMX_SurfaceFont_TextStyle TQMX_SurfaceFont_XMLFormatData::Style(int Index) const {
    return Index >= 0 && Index < Count() ? FStyle[size_t(Index)] : TQMX_SurfaceFont_TextStyle{};
}

// Both strings lack the opening bracket, because ProcessTags compares the text after it: "b" is
// stored as "b>" and "/b>".
void TQMX_SurfaceFont_XMLFormatData::SetTag(int Index, const QString& Value) {
    if (Index < 0 || Index >= Count()) return;
    FTag[size_t(Index)] = Value;
    FStartTag[size_t(Index)] = Value + u'>';
    FEndTag[size_t(Index)] = u'/' + Value + u'>';
}

void TQMX_SurfaceFont_XMLFormatData::SetStyle(int Index, const TQMX_SurfaceFont_TextStyle& Value) {
    if (Index >= 0 && Index < Count()) FStyle[size_t(Index)] = Value;
}

// Drops the style of the tag being closed and returns that of the tag around it, or the default
// when none is left.
TQMX_SurfaceFont_TextStyle TQMX_SurfaceFont_TextStyle_Stack::RemoveFromStack() {
    if (!FStack.empty()) FStack.pop_back();
    return GetTextStyle();
}

TQMX_SurfaceFont_TextStyle TQMX_SurfaceFont_TextStyle_Stack::GetTextStyle() const {
    if (!FStack.empty()) return FStack.back();
    return FDefault ? *FDefault : TQMX_SurfaceFont_TextStyle{};
}

bool ParseTagLine(const QString& Line, const TQMX_SurfaceFont_TextStyle& Defaults, QString& Tag,
                  TQMX_SurfaceFont_TextStyle& Style) {
    Style = Defaults;
    Tag.clear();
    const qsizetype at = Line.indexOf(u'@');
    if (at < 0 || at == Line.size() - 1) return false;
    Tag = Line.left(at);
    QString rest = Line.mid(at + 1);
    if (rest.startsWith(QStringLiteral("CDATA;"))) rest.remove(0, 6);
    const QStringList fields = rest.split(u';');
    const auto field = [&fields](int I) { return I < fields.size() ? fields[I] : QString(); };
    Style.TextScale = tagField(field(0), Defaults.TextScale);
    Style.TextLineOffsetUp = tagField(field(1), Defaults.TextLineOffsetUp);
    Style.TextLineOffsetDown = tagField(field(2), Defaults.TextLineOffsetDown);
    Style.TextColor.r = float(tagField(field(3), Defaults.TextColor.r));
    Style.TextColor.g = float(tagField(field(4), Defaults.TextColor.g));
    Style.TextColor.b = float(tagField(field(5), Defaults.TextColor.b));
    Style.TextColor.a = float(tagField(field(6), Defaults.TextColor.a));
    return true;
}

void AssignTagListTo(const QString& TagList, TQMX_SurfaceFont_XMLFormatData& Data,
                     TQMX_SurfaceFont_TextStyle& Default) {
    QStringList lines = TagList.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    // Splitting an empty string still yields one empty line.
    if (TagList.isEmpty()) lines.clear();
    Default = TQMX_SurfaceFont_TextStyle{};
    Data.SetCount(0);
    try {
        QString tag;
        TQMX_SurfaceFont_TextStyle style;
        if (!lines.isEmpty() && lines.first().contains(QStringLiteral("[Default]"))) {
            ParseTagLine(lines.first(), TQMX_SurfaceFont_TextStyle{}, tag, style);
            Default = style;
            lines.removeFirst();
        }
        Data.SetCount(int(lines.size()));
        for (int i = 0; i < lines.size(); ++i) {
            // A line that cannot be read keeps its empty entry, so indexes go on matching line
            // numbers.
            if (!ParseTagLine(lines[i], Default, tag, style)) continue;
            Data.SetTag(i, tag);
            Data.SetStyle(i, style);
        }
    } catch (const std::exception&) {
        // The tags read so far stay.
    }
}

bool ProcessTags(const TQMX_SurfaceFont_XMLFormatData& Data, const TQMX_SurfaceFont_TextStyle& Default,
                 TQMX_SurfaceFont_TextStyle& Style, TQMX_SurfaceFont_TextStyle_Stack& Stack, QStringView Text,
                 qsizetype& Position, bool& TagThenLineBreak, bool& EndTagSeen) {
    TagThenLineBreak = false;
    EndTagSeen = false;
    if (Data.Count() == 0) return false;
    bool applied = false;
    // Adjacent tags are handled in one call. A bracket with an unknown name is skipped as well,
    // but does not count as applied.
    while (Position < Text.size() && Text[Position] == u'<') {
        const QStringView after = Text.mid(Position + 1);
        for (int i = 0; i < Data.Count(); ++i) {
            const QString start = Data.StartTag(i), end = Data.EndTag(i);
            // Entries that were never set hold empty strings, which would match any text; the size
            // test keeps them out.
            if (start.size() >= 2 && after.startsWith(start)) {
                Style = Data.Style(i);
                Stack.AddToStack(Style);
                applied = true;
                break;
            }
            if (end.size() >= 2 && after.startsWith(end)) {
                Style = Stack.RemoveFromStack();
                // In "<a>x<b>y</b>z" the z returns to the style of a; once the outermost tag
                // closes, the caller's Default applies.
                if (Stack.Count() == 0) Style = Default;
                EndTagSeen = true;
                applied = true;
                break;
            }
        }
        // Skip the bracket, nested ones included.
        int depth = 0;
        // A bracket that is never closed swallows the rest of the text.
        do {
            if (Text[Position] == u'<') ++depth;
            if (Text[Position] == u'>') --depth;
            ++Position;
        } while (depth > 0 && Position < Text.size());
        TagThenLineBreak = Position < Text.size() && (Text[Position] == u'\n' || Text[Position] == u'\r');
    }
    return applied;
}
