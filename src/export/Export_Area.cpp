/*
 * Keeps an export window's three time edits in step with the timeline's marked area, in both
 * directions, and feeds the window's message list. FromTimeline pulls the area into the edits and
 * the caller's numbers; Edited pushes one typed time back into the control and refreshes a
 * dependent edit. Both go through ExportTimeText for display.
 */
#include "export/Export_Area.h"

#include "foundation/Global_Formatting.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "foundation/Global_Log.h"

#include <QLineEdit>
#include <QListWidget>

QString ExportTimeText(int64_t Position) {
    TGlobalMediaManager* manager = GlobalMediaManager;
    return manager ? manager->PositionToTimeStr(Position, false)
                   : MSToTimeStr(TGlobalMediaManager::PositionToMS(Position));
}

void TExportAreaEdits::FromTimeline(TMehrSpurControl* Control, int64_t& Start, int64_t& Stop, int64_t& Duration) const {
    if (!Control) return;
    // An edit with the focus is being typed in, so a refresh now would overwrite the operator's
    // text.
    for (QLineEdit* e : {From, To, Length})
        if (e->hasFocus()) return;
    int64_t start = Control->AreaStart();
    int64_t stop = Control->AreaStop();
    if (start >= stop) {
        start = 0;
        TMehrSpurProjekt* project = Control->MehrSpurProjektPtr();
        stop = project ? project->ProjektLength() : 0;
    }
    // An empty From edit forces the first fill even when the area equals the caller's starting
    // numbers.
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
        // A length is written as a stop: start 1000 and length 500 set the stop to 1500.
        Control->SetAreaStop(Control->AreaStart() + time);
        To->setText(ExportTimeText(Control->AreaStop()));
    }
}

void ExportAddToInformations(QListWidget* List, QString& LastText, const QString& Text, bool Clear,
                             const QString& Source) {
    if (Clear) {
        List->clear();
        return;
    }
    QListWidgetItem* first = List->item(0);
    QString bare = Text;
    bare.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // A first line that merely begins with the text also counts as a repeat, so "Scanning" becomes
    // "Scanning." and then "Scanning..".
    if (first && !bare.isEmpty() && first->text().startsWith(bare))
        first->setText(first->text() + QLatin1Char('.'));
    else if (Text.startsWith(QStringLiteral("\r\n")) || !first)
        List->insertItem(0, bare);
    else
        first->setText(first->text() + bare);
    while (List->count() > 100) delete List->takeItem(List->count() - 1);
    if (bare.compare(LastText, Qt::CaseInsensitive) != 0) {
        GlobalApplicationHintText(bare.trimmed(), true, Source);
        LastText = bare;
    }
}
