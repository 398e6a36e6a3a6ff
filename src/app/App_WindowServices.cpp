#include "app/App_WindowServices.h"
#include "app/App_FormsServices.h"
#include "app/App_NetworkServices.h"
#include "app/App_ProjectLifecycle.h"
#include "app/App_Splash.h"
#include "app/App_StartupSteps.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "foundation/forms/SendInputHelper.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "foundation/forms/Form_Info.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/NewMPSettings_DLG.h"
#include "foundation/forms/ProgramCursors.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/SendInputHelper.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "foundation/forms/ZEL_ThemeManager.h"
#include "project/CachedFile_Manager.h"
#include "project/Datei_SectionItem.h"
#include "services/WindowLayerServices.h"

#include <QApplication>
#include <QCursor>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>

#include <atomic>
#include <memory>

namespace {

// Set by FreeWindowServices: files written during the rest of the stop show
// no progress and no OK box.
std::atomic<bool> g_windowServicesFreed{false};

void MessageBoxOK(const QString& Text, const QString& Caption, int TimeOutMs) {
    if (g_windowServicesFreed.load()) return;
    TZELDialogWithTimeOut::MessageBox(Text, Caption, MB_OK, TimeOutMs);
}

// The global progress window until the stop; none afterwards.
TProgressDialog* progressDialog() { return g_windowServicesFreed.load() ? nullptr : GlobalProgressDialog; }

// The section/item file's view of the global progress window.
class TGlobalProgressWindow final : public TSectionItemProgressWindow {
public:
    void Show() override {
        if (TProgressDialog* dialog = progressDialog()) dialog->Show();
    }
    void Hide(bool HideInAnyCase) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->Hide(HideInAnyCase);
    }
    void SetTitel(const QString& Value) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->SetTitel(Value);
    }
    void SetText1(const QString& Value) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->SetText1(Value);
    }
    void SetText2(const QString& Value) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->SetText2(Value);
    }
    void SetMaxProgress(int64_t Value) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->SetMaxProgress(Value);
    }
    void SetProgress(int64_t Value) override {
        if (TProgressDialog* dialog = progressDialog()) dialog->SetProgress(Value);
    }
    bool Showing(double& Percent) const override {
        Percent = -1;
        TProgressDialog* dialog = progressDialog();
        if (!dialog || !dialog->Showing()) return false;
        Percent = double(dialog->Progress()) * 100.0 / double(dialog->MaxProgress());
        return true;
    }
};

TGlobalProgressWindow g_progressWindow;

// The theme manager the window layer creates with the global settings.
std::unique_ptr<TZEL_ThemeManager>& ownedThemeManager() {
    static std::unique_ptr<TZEL_ThemeManager> manager;
    return manager;
}

// The program's busy cursor: on or off, not counted, so a busy mark that
// misses its end is cleared by the next one.
void BusyCursor(bool Busy) {
    static bool shown = false;
    if (Busy == shown) return;
    shown = Busy;
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace

void InstallWindowServices() {
    Progress_Dlg_UnitInitialization();
    NewMPSettings_DLG_UnitInitialization();

    TStartupServices startup = StartupServices();
    startup.TFormInfos = [] { return new TFormInfos; };
    SetStartupServices(startup);
}

void InstallWindowLayerServices() {
    g_windowServicesFreed.store(false);
    TWindowLayerServices windows = WindowLayerServices();
    windows.MessageBox = [](const QString& Text, const QString& Caption, int Flags, int TimeOutMS) {
        return TZELDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOutMS);
    };
    windows.BusyCursor = &BusyCursor;
    windows.CursorPos = [] { return QCursor::pos(); };
    windows.PrimaryMouseButtonDown = [] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); };
    windows.EscapeHeld = [] { return PlatformGetAsyncKeyState(VK_ESCAPE) < 0; };
    windows.ProgressWindow = &g_progressWindow;
    windows.MessageBoxOK = &MessageBoxOK;
    windows.IsModalDialogShowing = &IsModalDialogShowing;
    // The theme menu asks the theme manager, which lives from start-up to
    // stop (unset while there is none).
    windows.ThemeNames = [] {
        QStringList names;
        if (GlobalThemeManager)
            for (int i = 0; i < GlobalThemeManager->ThemesCount(); ++i) names.append(GlobalThemeManager->GetTheme(i));
        return names;
    };
    windows.ActiveThemeName = [] { return GlobalThemeManager ? GlobalThemeManager->ActiveThemeName() : QString(); };
    windows.ActivateTheme = [](const QString& Name) {
        if (GlobalThemeManager) GlobalThemeManager->ActivateTheme(Name);
    };
    windows.Screens = [] {
        std::vector<TQMX_ScreenInfo> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens.push_back({screen->name(), uint32_t(screen->size().width()), uint32_t(screen->size().height()),
                               screen->refreshRate()});
        return screens;
    };
    windows.AskPassword = [](const QString& Title, const QString& Prompt) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(nullptr, Title, Prompt, QLineEdit::Password, QString(), &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    // The web server's log page.
    windows.GetLog = [] { return TFormInfos::Get_Log(); };
    windows.LoadCursors = &LoadProgramCursors;
    windows.LoadButtonBitmaps = &LoadButtonBitmaps;
    windows.CreateThemeManager = [] {
        if (ownedThemeManager()) return;
        ownedThemeManager() = std::make_unique<TZEL_ThemeManager>();
        GlobalThemeManager = ownedThemeManager().get();
    };
    windows.FreeThemeManager = [] {
        GlobalThemeManager = nullptr;
        ownedThemeManager().reset();
    };
    windows.ResetActiveThemeName = [] {
        if (GlobalThemeManager) GlobalThemeManager->ActiveThemeNameReset();
    };
    // The colour routines' system colours: the style's while the start-up
    // has the style colours installed.
    windows.SystemColor = &InstalledSysColor;

    // The transport.
    windows.AllFormsNeedShadowUpdate = [] { AllFormsNeedShadowUpdate(); };
    windows.RedrawWindowsIfDue = [] { GlobalRedrawWindowsIfDue(); };

    // What the units above the window layer answer of it.
    FillFormsServicesEntries(windows);
    FillSplashEntries(windows);
    FillStartupStepsEntries(windows);
    FillNetworkServicesEntries(windows);
    // Searches run on the main thread; the Escape key is read there only:
    // held, or pressed since the last question (which forgets the press).
    windows.EscapeKeyDown = [] { return IsMainThread() && ComponentGetAsyncKeyState(VK_ESCAPE) < 0; };
    windows.EscapePressed = [] { return IsMainThread() && ComponentGetAsyncKeyState(VK_ESCAPE) != 0; };
    FillProjectLifecycleEntries(windows);
    SetWindowLayerServices(windows);
}

void FreeWindowServices() {
    InfosLog_Close();
    // Files written during the rest of the stop show no progress.
    g_windowServicesFreed.store(true);
    FreeButtonBitmaps();
    FreeProgramCursors();
    NewMPSettings_DLG_UnitFinalization();
    Progress_Dlg_UnitFinalization();
}

void RegisterWindowLayer() {
    // The window layer's entries come first: the progress dialog that the
    // window services make reads the global settings, and that first read
    // runs InitGlobals, which asks them (the file-type tables' image
    // decoders, the cursors and button bitmaps).
    InstallWindowLayerServices();
    InstallWindowServices();
    InstallSplashServices();
}
