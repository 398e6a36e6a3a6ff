#pragma once
// What the visual output manager hands the windows for their submenus: the
// menu model of the full-screen resolution and anti-aliasing submenus, and
// the screenshot's file name and result. What it asks of the output window
// itself is the main window's (services/MainWindowServices.h).

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

// One entry of a submenu: a separator, or a checkable item with its tag;
// Children make it a submenu (exclusive modes of one output). ColumnBreak:
// the entry starts a new column.
struct TMirevoMenuEntry {
    QString Name;
    QString Caption;
    QString Hint;
    int Tag = -1;
    bool Separator = false;
    bool Checked = false;
    bool Visible = true;
    bool Enabled = true;
    bool ColumnBreak = false;
    std::vector<TMirevoMenuEntry> Children;
};

struct TMirevoMenuModel {
    // The caption and hint of the menu's info item (empty: none).
    QString InfoCaption;
    QString InfoHint;
    // The hint of the info action (the full-screen toggle).
    QString InfoActionHint;
    std::vector<TMirevoMenuEntry> Entries;
};

// One full-screen mode as the submenu lists it.
struct TMirevoFullscreenModeItem {
    QString Description;
    QString Hint;
    QRect Rect;
    bool Exclusive = false;
    // Exclusive through the adapter's output (the output's own submenu).
    bool ExclusiveOnOutput = false;
    int AdapterOutput = -1;
    QString OutputDescription{};
};

// The full-screen resolution submenu of the modes: separators at group
// changes, one submenu per output of exclusive modes, a new column at a
// group change once a column holds LinesToBreak entries.
TMirevoMenuModel BuildFullscreenResolutionMenuModel(const std::vector<TMirevoFullscreenModeItem>& Modes,
                                                    int CurrentIndex, int LinesToBreak = 35);

// The name a screenshot is written under: DestFileName with the extension
// ".png", or, when empty, Folder + "Screenshot" + (" " + the project's name)
// + " " + date and time ("." and ":" as "_") + ".png". A DestFileName
// ending in ".jpg" or ".jpeg" (any case) keeps it and is written as JPEG.
QString ScreenShotFileName(const QString& DestFileName, const QString& Folder, const QString& ProjectFileName,
                           const QDateTime& Now);

// What a screenshot did.
struct TMirevoScreenShotResult {
    bool Written = false;
    QString FileName;
    // Why nothing was written (empty when written).
    QString Error;
};
