#pragma once
// What the export windows share: the timeline's marked area in their three
// edits (from, to, length), shown from the timeline and written back when
// edited, and their information list.

#include <QString>

#include <cstdint>

class QLineEdit;
class QListWidget;
class TMehrSpurControl;

// A play position as the transport writes times.
QString ExportTimeText(int64_t Position);

// Adds Text to the information list, newest first (a text starting with a
// line break opens a new line, the same text again adds a dot; 100 lines at
// most), and logs it under Source when it differs from LastText. Clear
// empties the list only.
void ExportAddToInformations(QListWidget* List, QString& LastText, const QString& Text, bool Clear,
                             const QString& Source);

struct TExportAreaEdits {
    QLineEdit* From = nullptr;
    QLineEdit* To = nullptr;
    QLineEdit* Length = nullptr;
    // Shows the control's area (the whole project when none is marked)
    // unless an edit has the focus or nothing changed; Start, Stop and
    // Duration take it.
    void FromTimeline(TMehrSpurControl* Control, int64_t& Start, int64_t& Stop, int64_t& Duration) const;
    // Writes Edit's time into the control's area (a text that does not read
    // changes nothing) and shows what follows from it.
    void Edited(TMehrSpurControl* Control, QLineEdit* Edit) const;
};
