/*
 * Adds a sub-page with the multi-head editor to the settings form and keeps that editor tied to
 * the renderer's current preset manager. The dialog's fill and idle hooks reach the frame through
 * one find-or-create helper, so whichever runs first builds the page. Filling clears the frame's
 * change flags, and the OK handler reads them to decide whether the preset is saved.
 */
#include "app/App_MultiheadEditor.h"

#include "foundation/ZEL_Services.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "services/MultiheadServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString cMultiheadPageName = QStringLiteral("TabSheet_mirevo_Multihead");

TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* multiheadEditorRendererManager() {
    return CallOr(MultiheadServices().RendererPresetManager,
                  static_cast<TQMX_MultiAdapterPresentationConfiguration_Preset_Manager*>(nullptr));
}

// The editor frame of the form's "Multihead" sub-page (made on first use).
TFrame_MultiheadEditor* multiheadEditorOf(TForm_GlobalSettingsDLG* Form) {
    if (!Form || !Form->ScreenPage) return nullptr;
    QTabWidget* Pages = Form->ScreenPage->PageControl_mirevo_Settings;
    // The page's own widget tree remembers the frame, so each form gets one page and one OK
    // connection however often the hooks run.
    if (auto* Frame = Pages->findChild<TFrame_MultiheadEditor*>()) return Frame;
    auto* Page = new QWidget;
    Page->setObjectName(cMultiheadPageName);
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto* Frame = new TFrame_MultiheadEditor(Page);
    Layout->addWidget(Frame);
    Pages->addTab(Page, QStringLiteral("Multihead"));
    // OK saves the current preset when the editor pushed edits since the
    // dialog opened (the flags are cleared on opening).
    QObject::connect(Form->Button_OK, &QPushButton::clicked, Frame, [Frame] {
        // The frame's manager is only compared until it proves to be the renderer's present one;
        // otherwise OK leaves it untouched and saves nothing.
        TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Manager = Frame->AssignedAdapterConfigurator();
        if (!Manager || Manager != multiheadEditorRendererManager()) return;
        // A last pass takes in edits made since the previous idle pass, before the flags are
        // tested.
        Frame->IdleAction(0);
        if (Frame->Changed() || Frame->ChangedDynamic()) {
            Manager->SaveCurrentPreset(false, true, true);
            // The output draws the saved preset's heads.
            if (IMirevoManager* Mirevo = GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr)
                if (IMirevoRenderer* Renderer = Mirevo->Renderer()) Renderer->UpdateCurrentMultiheadPreset();
        }
        // With the flags cleared, a second OK without new edits does not save again.
        Frame->SetChanged(false);
        Frame->SetChangedDynamic(false);
    });
    return Frame;
}

}  // namespace

void AddMultiheadEditorPage(TGlobalSettingsDLG* Dialog) {
    if (!Dialog) return;
    Dialog->OnFillPages.append([](TForm_GlobalSettingsDLG* Form) {
        TFrame_MultiheadEditor* Frame = multiheadEditorOf(Form);
        if (!Frame) return;
        Frame->SetAssignedAdapterConfigurator(multiheadEditorRendererManager());
        Frame->SetUpdateToCurrentPresetOfAssignedConfigurator(true);
        // Cleared after the manager is assigned, so OK counts only changes flagged from here on.
        Frame->SetChanged(false);
        Frame->SetChangedDynamic(false);
    });
    Dialog->OnIdlePages.append([](TForm_GlobalSettingsDLG* Form, int64_t IdleTime) {
        TFrame_MultiheadEditor* Frame = multiheadEditorOf(Form);
        if (!Frame) return;
        // A renderer made or freed meanwhile: the editor follows its manager
        // (and never keeps a freed one's preset).
        if (Frame->AssignedAdapterConfigurator() != multiheadEditorRendererManager())
            Frame->SetAssignedAdapterConfigurator(multiheadEditorRendererManager());
        Frame->IdleAction(IdleTime);
    });
}
