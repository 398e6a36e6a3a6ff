#pragma once
// Starting another program or opening a document the way the desktop opens
// it, with the way its windows are to show. A program is started directly
// with its arguments (no shell sees them); a file that is not executable is
// handed to the desktop's opener (xdg-open). On an X server with a window
// manager the windows the started process maps within the next seconds are
// hidden, minimised or maximised as asked, and for the modes that must not
// take the focus the window that had it gets it back.

#include <QString>
#include <QStringList>

#include <cstdint>

enum class TPlatformShowMode {
    NormalNoActivate,
    Maximized,
    Hidden,
    MinimizedNoActivate,
};

struct TPlatformStartResult {
    bool Started = false;
    // The file was a document, opened through the desktop's opener.
    bool Document = false;
    int64_t ProcessId = 0;
    QString Error;
};

// Starts Program (an existing file) with Arguments in Mode. A document gets
// no arguments.
TPlatformStartResult PlatformStartProgram(const QString& Program, const QStringList& Arguments, TPlatformShowMode Mode);

// The desktop's opener of documents.
QString PlatformDocumentOpener();
