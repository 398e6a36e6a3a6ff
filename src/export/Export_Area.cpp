#include "export/Export_Area.h"

#include "foundation/Global_Formatting.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QLineEdit>

QString ExportTimeText(int64_t Position) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    return manager ? manager->PositionToTimeStr(Position, false)
                   : MSToTimeStr(TGlobalMediaManager::PositionToMS(Position));
}

void TExportAreaEdits::FromTimeline(TMehrSpurControl* Control, int64_t& Start, int64_t& Stop, int64_t& Duration) const {
    if (!Control) return;
    for (QLineEdit* e : {From, To, Length})
        if (e->hasFocus()) return;
    int64_t start = Control->AreaStart();
    int64_t stop = Control->AreaStop();
    if (start >= stop) {
        start = 0;
        TMehrSpurProjekt* project = Control->MehrSpurProjektPtr();
        stop = project ? project->ProjektLength() : 0;
    }
    if (start == Start && stop == Stop && !From->text().isEmpty()) return;
    Start = start;
    Stop = stop;
    Duration = stop - start;
    From->setText(ExportTimeText(start));
    To->setText(ExportTimeText(stop));
    Length->setText(ExportTimeText(Duration));
}

void TExportAreaEdits::Edited(TMehrSpurControl* Control, QLineEdit* Edit) const {
    TGlobalMediaManager* manager = GlobalMediaManager;
    if (!manager || !Control) return;
    int64_t time = 0;
    try {
        time = manager->TimeStrToPosition(Edit->text());
    } catch (...) {
        return;
    }
    if (Edit == From) {
        Control->SetAreaStart(time);
    } else if (Edit == To) {
        Control->SetAreaStop(time);
        Length->setText(ExportTimeText(Control->AreaStop() - Control->AreaStart()));
    } else {
        Control->SetAreaStop(Control->AreaStart() + time);
        To->setText(ExportTimeText(Control->AreaStop()));
    }
}
