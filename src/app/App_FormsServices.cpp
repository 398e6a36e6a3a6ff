#include "app/App_FormsServices.h"

#include "app/App_FatalFailure.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>

namespace {}  // namespace

// The missing-file question for a curve: creating allowed, the search paths
// searched first. Only the user's own "Create it" creates; a question that
// was cancelled, timed out or not shown at all answers cancelled.
TCurveFileAnswer AskForMissingCurveFile(QString& FileName) {
    if (!FileNotFoundDLG) return cfaCancelled;
    if (!IsMainThread()) {
        GlobalApplicationHintText(
            QStringLiteral("Curve file not found (not asked outside the main thread): ") + FileName, true);
        return cfaCancelled;
    }
    QString name = FileName;
    if (!FileNotFoundDLG->Execute(name, nullptr, true, true, true, true, true)) return cfaCancelled;
    if (GlobalFileExists(name)) {
        FileName = name;
        return cfaFound;
    }
    if (!FileNotFoundDLG->CreateRequested()) return cfaCancelled;
    FileName = name;
    return cfaCreate;
}

void FillFormsServicesEntries(TWindowLayerServices& S) {
    // The main window is looked up at each redraw: before it exists and after
    // it is gone nothing is redrawn.
    S.RedrawWindows = [](bool AllWindows) {
        SetRedrawMainForm(TFormMehrspurEditor::Instance());
        RedrawProgramWindows(AllWindows);
    };
    // The renderer has shown its message already: the program ends through
    // its ordered stop without a second box.
    S.EndProcess = [](int) { EndProgramWithFailure(QString(), QStringLiteral("Renderer start-up failed")); };
}
