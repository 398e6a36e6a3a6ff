#include "app/App_MainWindowEntries.h"

#include "app/App_Explorer.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_Explorer.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_Styles.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "platform/PlatformPower.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "services/MainWindowServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>
#include <QThread>

#include <utility>

namespace {

std::function<TFormMehrspurEditor*()>& mwEntriesWindowSource() {
    static std::function<TFormMehrspurEditor*()> Source;
    return Source;
}

TFormMehrspurEditor* mwEntriesWindow() {
    const auto& source = mwEntriesWindowSource();
    return source ? source() : nullptr;
}

TMehrSpurControl* mwEntriesActiveControl() {
    TFormMehrspurEditor* window = mwEntriesWindow();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// Every multitrack control of the window's project tabs.
template <typename Fn>
void mwEntriesForEachControl(TFormMehrspurEditor* Window, Fn&& Do) {
    QTabWidget* tabs = Window ? Window->PageControl_Dateien : nullptr;
    if (!tabs) return;
    for (int i = 0; i < tabs->count(); ++i)
        if (TMehrSpurControl* control = Window->MehrSpurControlOfSheet(tabs->widget(i))) Do(control);
}

template <typename Fn>
void mwEntriesForEachBaseForm(Fn&& Do) {
    if (!GlobalFormList) return;
    for (const QPointer<QObject>& form : *GlobalFormList)
        if (auto* base = qobject_cast<TFormZELBaseClass*>(form.data())) Do(base);
}

// The main window's colours after a style or desktop colour change: the
// highlight colour, the explorer, the shared track images and every track
// with rebuilt backgrounds. Nothing once the ordered shutdown has begun.
void mwEntriesUpdateThemeColors() {
    if (ApplicationIsShuttingDown.load() || ApplicationFormClosed.load()) return;
    TFormMehrspurEditor* window = mwEntriesWindow();
    if (!window) return;
    UpdateHighlightColor();
    if (TFormExplorer* explorer = ExplorerWindow()) {
        explorer->WindowsColorsChanged();
        explorer->update();
    }
    Caclulate_TrackImages();
    mwEntriesForEachControl(window,
                            [](TMehrSpurControl* control) { control->Invalidate_Tracks(true, true, nullptr, false); });
}

// What the style switch hides and gives back.
struct TStyleSwitchWindows {
    bool OutputVisible = false;
    bool ToolsVisible = false;
};
TStyleSwitchWindows& mwEntriesStyleSwitch() {
    static TStyleSwitchWindows Remembered;
    return Remembered;
}

QWidget* mwEntriesToolsContainer() {
    static TCachedWindowLookup<QWidget> lookup(QStringLiteral("TFormZELToolsContainer"), &StartupManager_Form,
                                               &StartupManager_FormsGeneration);
    return lookup();
}

void mwEntriesUpdateOverlays() {
    if (TMehrSpurControl* control = mwEntriesActiveControl()) control->UpdateNoInputsWindows(4);
}

void installStyleEntries() {
    TMainPassServices pass = MainPassServices();
    pass.BeforeStyleChange = [] {
        mwEntriesForEachBaseForm([](TFormZELBaseClass* form) { form->DisableShadow(); });
        TStyleSwitchWindows& remembered = mwEntriesStyleSwitch();
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        QWidget* tools = mwEntriesToolsContainer();
        remembered.OutputVisible = output && output->isVisible();
        remembered.ToolsVisible = tools && tools->isVisible();
        if (output) output->hide();
        if (tools) tools->hide();
        mwEntriesUpdateOverlays();
    };
    pass.StyleApplied = [] {
        mwEntriesUpdateThemeColors();
        if (TFormMehrspurEditor* window = mwEntriesWindow(); window && window->Menus())
            window->Menus()->UpdateStyleMenuChecks();
        if (!GlobalFormList) return;
        for (const QPointer<QObject>& form : *GlobalFormList) {
            auto* widget = qobject_cast<QWidget*>(form.data());
            auto* base = qobject_cast<TFormZELBaseClass*>(widget);
            if (widget && widget->isVisible() && !(base && base->Floating())) widget->update();
        }
    };
    pass.AfterStyleChange = [] {
        const TStyleSwitchWindows remembered = mwEntriesStyleSwitch();
        if (QWidget* tools = mwEntriesToolsContainer(); tools && remembered.ToolsVisible) tools->show();
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance(); output && remembered.OutputVisible)
            output->show();
        mwEntriesStyleSwitch() = {};
        mwEntriesForEachBaseForm([](TFormZELBaseClass* form) { form->EnableShadow(); });
        mwEntriesUpdateOverlays();
        if (GlobalSettingsDLG) GlobalSettingsDLG->ApplicationStyleChanged();
    };
    SetMainPassServices(pass);
}

void fillStyleEntries(TMainWindowServices& events) {
    events.GlobalSettingsChanged = &GlobalWindowsSettingsChanged;
    // With a style of the program's own the colours do not follow the
    // desktop's.
    events.ReapplySystemStyleColours = [] {
        if (!StyleActive()) mwEntriesUpdateThemeColors();
    };
}

// The command lists' busy panel; their checks run on the main thread.
TMainWindowStatusArea* mwEntriesBusyArea() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
    TFormMehrspurEditor* window = mwEntriesWindow();
    return window ? window->StatusArea() : nullptr;
}

void fillBusyEntries(TMainWindowServices& commands) {
    commands.ProgramBUSY_Show = [](bool Visible) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_Show(Visible);
    };
    commands.ProgramBUSY_SetMax = [](int Max) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_SetMax(Max);
    };
    commands.ProgramBUSY_SetProgress = [](int Position, const QString& Label) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_SetProgress(Position, Label);
    };
}

void fillTimelineEntries(TMainWindowServices& keys) {
    // After an undo or redo the project adjusts its control's scroll bars;
    // the main window has nothing of its own to update.
    keys.ProjektChanged_Action = [](TMehrSpurProjekt*) {};
    keys.TimelineEscape = [] {
        TMehrSpurControl* control = mwEntriesActiveControl();
        if (!control) return;
        if (TQuickEditHold& hold = QuickEditHold(control); hold.Active()) {
            hold.ExitOK();
            return;
        }
        if (control->SpurBearbeitungsModus() > SBM_Normal) control->SetSpurBearbeitungsModus(SBM_Normal);
    };
}

void fillShutdownAndRemoteEntries(TMainWindowServices& remote) {
    remote.SaveExplorerCache = [] {
        if (GlobalCachedFiles) GlobalCachedFiles->Save();
    };

    remote.OpenCurveFile = [](const QString& FileName) {
        return GlobalCurveManager && GlobalCurveManager->Get_Curve(FileName) != nullptr;
    };
    // The login manager decides; the interpreter only lets trusted sources
    // (or the network, when its setting allows system commands) get here.
    remote.PowerOffSystem = [] {
        QString error;
        if (RequestSystemPowerOff(&error)) return true;
        GlobalApplicationHintText(QStringLiteral("System shutdown: ") + error, true,
                                  QStringLiteral("ZEL Remote-commands manager"));
        return false;
    };
}

}  // namespace

void InstallMainWindowEntries(std::function<TFormMehrspurEditor*()> Window) {
    mwEntriesWindowSource() = std::move(Window);
    installStyleEntries();
}

void FillMainWindowEntries(TMainWindowServices& S) {
    fillStyleEntries(S);
    fillBusyEntries(S);
    fillTimelineEntries(S);
    fillShutdownAndRemoteEntries(S);
}
