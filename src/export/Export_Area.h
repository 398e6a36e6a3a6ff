#pragma once
// The timeline's marked area in the three edits of an export window (from,
// to, length): shown from the timeline and written back when edited.

#include <QString>

#include <cstdint>

class QLineEdit;
class TMehrSpurControl;

// A play position as the transport writes times.
QString ExportTimeText(int64_t Position);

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
