/*
 * Fills the output entries of a TVisualOutputServices struct with functions that forward to the
 * visual output manager, its renderer or the output window. The entries that need the manager look
 * it up when they are called, so the struct can be filled before a manager exists. Without a
 * manager, setters do nothing and getters return a fallback such as false, an empty string or
 * nullopt. Window options are read from the manager's settings through a member pointer and
 * written back under a text key. The submenus are built from menu models the manager returns, and
 * a click carries the entry's tag back to it.
 */
#include "app/App_VisualOutputControl.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "visual/Mirevo_Manager.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>

#include <algorithm>

namespace {

// Loads the global pointer once per call and takes no ownership. Callers keep the result in a
// local, so that the null test and the use see the same pointer.
TMirevoManager* outputControlManager() { return GlobalMirevoManager.load(); }

// A stored output-window option of the manager's settings.
bool outputOption(bool TMirevoManagerIniValues::*Field) {
    TMirevoManager* m = outputControlManager();
    // The .* operator binds tighter than &&, so Field is applied to the settings first; without a
    // manager the result is false.
    return m && m->IniSettings().*Field;
}

// Key has to match the setting's name by spelling: reads go through a member pointer, writes
// through this text, and the compiler cannot compare the two. KeepAspectRatio, for example, reads
// the member KeepAspectRatioInWindowMode, and its setter writes the key of the same spelling.
void setOutputOption(const char* Key, bool Value) {
    if (TMirevoManager* m = outputControlManager()) m->SetIniValue(QString::fromLatin1(Key), Value);
}

// Menu from the manager's menu model; Click gets an entry's tag.
void fillOutputMenu(QMenu* Menu, const std::vector<TMirevoMenuEntry>& Entries, void (TMirevoManager::*Click)(int)) {
    // Only appends, which lets the recursion fill a fresh submenu with the same code; emptying an
    // existing menu is left to rebuildOutputMenu.
    for (const TMirevoMenuEntry& entry : Entries) {
        if (entry.Separator) {
            QAction* line = Menu->addSeparator();
            line->setObjectName(entry.Name);
            line->setVisible(entry.Visible);
            continue;
        }
        // An entry with children becomes a submenu and gets no click handler; its Tag is not used,
        // only the tags of the leaves below it.
        if (!entry.Children.empty()) {
            QMenu* sub = Menu->addMenu(entry.Caption);
            sub->setObjectName(entry.Name);
            // The check mark belongs to the action that stands for the submenu in its parent menu,
            // since a QMenu has no checked state of its own.
            sub->menuAction()->setCheckable(true);
            sub->menuAction()->setChecked(entry.Checked);
            fillOutputMenu(sub, entry.Children, Click);
            continue;
        }
        QAction* action = Menu->addAction(entry.Caption);
        action->setObjectName(entry.Name);
        action->setToolTip(entry.Hint);
        action->setStatusTip(entry.Hint);
        action->setData(entry.Tag);
        action->setCheckable(true);
        action->setChecked(entry.Checked);
        action->setVisible(entry.Visible);
        action->setEnabled(entry.Enabled);
        const int tag = entry.Tag;
        // The tag and the method pointer are captured by value because the model behind entry may
        // be gone when the click arrives, and the manager is looked up again at that moment. With
        // the action as context object the connection ends when the action is deleted. Qt toggles
        // the clicked action's check mark itself; it follows the model again at the next rebuild.
        QObject::connect(action, &QAction::triggered, action, [Click, tag] {
            if (TMirevoManager* m = outputControlManager()) (m->*Click)(tag);
        });
    }
}

void rebuildOutputMenu(QMenu* Menu, const TMirevoMenuModel& Model, void (TMirevoManager::*Click)(int)) {
    if (!Menu) return;
    // Removes the earlier entries first, so that refilling the same menu does not double them.
    Menu->clear();
    fillOutputMenu(Menu, Model.Entries, Click);
}

TQMX_D3D_Renderer* outputControlRenderer() {
    TMirevoManager* m = outputControlManager();
    return m ? m->D3DRenderer() : nullptr;
}

// The ratio the output window keeps in window mode: the current multi-head
// preset's resulting ratio in multi-head mode, else the screen's.
double keptOutputAspectRatio() {
    TQMX_D3D_Renderer* r = outputControlRenderer();
    // 0 means that there is no renderer to ask; a caller has to rule it out before dividing by the
    // ratio.
    if (!r) return 0;
    if (r->UseMultiheadMode()) {
        auto* presets = r->AdapterConfigurator();
        if (auto* preset = presets ? presets->CurrentPreset() : nullptr) {
            // The return value is copied out before the lock's destructor runs, so the ratio is
            // read while the preset is locked. Without a configurator or a current preset the
            // screen's ratio below is used.
            const TQMX_MultiAdapterPresentationConfiguration_Preset::TObjectLock lock(*preset);
            return preset->FAspectratio_Resulting;
        }
    }
    return r->AspectRatio_Screen();
}

// The frame-rate gauge's figures while the output is on and the device is
// ready.
std::optional<TRendererFrameStats> outputFrameStats() {
    TMirevoManager* m = outputControlManager();
    TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr;
    // A renderer can only come from a manager here, so once r is tested m needs no test of its
    // own. The empty result keeps "not running" apart from a measured rate of 0.
    if (!r || !m->Enabled() || !r->DeviceReadyForFrames()) return std::nullopt;
    TRendererFrameStats stats;
    stats.DisplayRefresh = r->CurrentDisplayMode().RefreshRate;
    stats.MinFPS = r->RenderMinFPS();
    stats.AverageFPS = r->RenderAverageFPS();
    stats.MaxFPS = r->RenderMaxFPS();
    stats.MaxNumObjectsBusy = r->CollectorMaxNumObjectsBusy();
    stats.MaxNumObjectsOutOfSync = r->CollectorMaxNumObjectsOutOfSync();
    return stats;
}

// Serves two entries, BuildFullscreenResolutionMenu and FillFullscreenResolutionsMenu. Unlike
// Build_FullscreenResolutionSubMenu it leaves the caption of the action that opens the menu alone.
void fillFullscreenResolutions(QMenu* Menu) {
    TMirevoManager* m = outputControlManager();
    if (!m || !Menu) return;
    rebuildOutputMenu(Menu, m->FullscreenResolutionMenu(), &TMirevoManager::FullscreenModeMenuItemClick);
}

}  // namespace

void InstallVisualOutputControlServices(TVisualOutputServices& s) {
    s.FullScreen = [] {
        TMirevoManager* m = outputControlManager();
        return m && m->FullScreen();
    };
    s.SetFullScreen = [](bool Value) {
        if (TMirevoManager* m = outputControlManager()) m->SetFullScreen(Value);
    };
    // The output window's options, stored with the manager's settings.
    s.StayOnTop = [] { return outputOption(&TMirevoManagerIniValues::StayOnTop); };
    s.SetStayOnTop = [](bool Value) { setOutputOption("StayOnTop", Value); };
    // Kept only while the picture's ratio is the window's to follow: no
    // back buffer of its own size, no multi-head output, no ratio taken
    // from the window itself.
    s.KeepAspectRatio = [] {
        TQMX_D3D_Renderer* r = outputControlRenderer();
        // Without a renderer the stored option decides alone. With the option on and
        // AutoCalcAspectRatio() true, the result is true && !true, so false, while the stored
        // option stays on.
        return outputOption(&TMirevoManagerIniValues::KeepAspectRatioInWindowMode) &&
               !(r &&
                 (r->GetUseIndependantBackbufferSize() || r->ActuallyUsingMultiheadMode() || r->AutoCalcAspectRatio()));
    };
    // Writes just the stored option, so KeepAspectRatio can still answer false right after true
    // was set here.
    s.SetKeepAspectRatio = [](bool Value) { setOutputOption("KeepAspectRatioInWindowMode", Value); };
    s.NoBordersIfWindowed = [] { return outputOption(&TMirevoManagerIniValues::NoBordersIfWindowed); };
    s.SetNoBordersIfWindowed = [](bool Value) { setOutputOption("NoBordersIfWindowed", Value); };
    s.NoBordersIfMaximized = [] { return outputOption(&TMirevoManagerIniValues::NoBordersIfMaximized); };
    s.SetNoBordersIfMaximized = [](bool Value) { setOutputOption("NoBordersIfMaximized", Value); };
    s.DisplayPlayStatus = [] { return outputOption(&TMirevoManagerIniValues::Display_PlayStatus); };
    // The output window takes the option over itself (its maximised
    // bounds include the frame then).
    s.SetOutputNoBordersIfMaximized = [](bool Value) {
        // Reaches the existing output window without storing anything; SetNoBordersIfMaximized is
        // the entry that stores the option.
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->SetNoBordersIfMaximized(Value);
    };
    s.AspectRatio = &keptOutputAspectRatio;
    // Restored and shown windows keep off the monitors the full-screen
    // output covers.
    s.WindowRect = [](const QRect& Rect) {
        // The caller's rectangle is const, so the entry below gets a copy to change in place.
        QRect moved = Rect;
        CallIfSet(RendererServices().MoveRectOffRenderedMonitor, moved);
        return moved;
    };
    // The renderer's side of the output: the typed ID string, a postponed
    // re-initialisation (a window layout was just saved), the frame rates.
    s.SetCommandParameterString = [](const QString& Text) {
        if (TQMX_D3D_Renderer* r = outputControlRenderer()) r->SetCommandParameterString(Text);
    };
    s.DelayRendererReinitialization = [](int64_t NotBeforeMS) {
        if (TQMX_D3D_Renderer* r = outputControlRenderer()) r->PostponeInitialization(NotBeforeMS);
    };
    s.RendererFrameStats = &outputFrameStats;
    s.ResetRendererCollectorCounts = [] {
        if (TQMX_D3D_Renderer* r = outputControlRenderer()) r->CollectorMaxNumObjectsReset();
    };
    // The cursor stays while mouse hiding is off.
    s.MouseHidingDelay = [] {
        TMirevoManager* m = outputControlManager();
        if (!m) return 3000;
        const TMirevoManagerIniValues& v = m->IniSettings();
        // The delay is in milliseconds. Hiding switched off is expressed as a delay of 24 hours,
        // 86,400,000, which still fits an int, so the caller needs no second flag. A negative
        // stored delay counts as 0: -500 gives 0.
        return v.HideMouseInFullscreen ? std::max(v.MouseHidingDelay, 0) : 24 * 3600 * 1000;
    };
    s.BrightnessFullscreen = [] {
        TMirevoManager* m = outputControlManager();
        // The empty string tells "no manager" apart from a brightness of 0, which comes back as
        // "0".
        return m ? QString::number(m->BrightnessFullscreen()) : QString();
    };
    s.RendererExclusiveFullScreen = [] {
        TMirevoManager* m = outputControlManager();
        TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr;
        // The renderer is tested first, which also covers m; the enumeration may be null and is
        // tested before its flag is read.
        return r && m->FullScreen() && r->Enumeration() && r->Enumeration()->GetFullScreen_Exclusive();
    };
    // The global freeze.
    s.GlobalFreezeScreenEnabled = [] {
        TMirevoManager* m = outputControlManager();
        return m && m->GlobalFreezeScreenEnabled();
    };
    s.BeginGlobalFreezeScreenIfEnabled = [] {
        if (TMirevoManager* m = outputControlManager()) m->TryBeginGlobalFreezeScreenIfEnabled();
    };
    s.RequestGlobalFreezeScreenIfEnabled = [] {
        if (TMirevoManager* m = outputControlManager()) m->TryRequestGlobalFreezeScreenIfEnabled();
    };
    s.WaitForGlobalFreezeScreen = [] {
        if (TMirevoManager* m = outputControlManager()) m->WaitForGlobalFreezeScreen();
    };
    s.BeginGlobalFreezeScreenForMouseMoveIfEnabled = [] {
        if (TMirevoManager* m = outputControlManager()) m->TryBeginGlobalFreezeScreenForMouseMove();
    };
    s.BeginGlobalFreezeScreen = [](TQMX_RendererFreezeScreenMode Mode, int TimeOutMS, int FadeDurationMS,
                                   TQMX_FreezeScreenEnableMode EnabledMode) {
        if (TMirevoManager* m = outputControlManager())
            m->BeginGlobalFreezeScreen(Mode, TimeOutMS, FadeDurationMS, int(EnabledMode));
    };
    // Screenshots: the Screen menu's into the screenshot folder, the
    // project's thumbnail under its name.
    s.TakeScreenshot = [] {
        TMirevoManager* m = outputControlManager();
        if (!m) return;
        // The empty name leaves the choice of the file to the manager, so the hint takes the name
        // from the result.
        const TMirevoScreenShotResult result = m->MakeAScreenShot(QString(), 0, false);
        GlobalApplicationHintText(result.Written ? QStringLiteral("Screenshot: ") + result.FileName
                                                 : QStringLiteral("Screenshot failed: ") + result.Error,
                                  true, QStringLiteral("Screen"));
    };
    s.MakeAScreenShot = [](const QString& FileName) {
        // Shows no hint, unlike TakeScreenshot, and does not hand the result back to the caller.
        if (TMirevoManager* m = outputControlManager()) m->MakeAScreenShot(FileName, 0, false);
    };
    // The submenus.
    s.BuildFullscreenResolutionMenu = &fillFullscreenResolutions;
    s.Build_FullscreenResolutionSubMenu = [](QMenu* Menu, QAction* Action) {
        TMirevoManager* m = outputControlManager();
        if (!m) return;
        // One model supplies both the entries and the caption, so the action's text matches the
        // list under it.
        const TMirevoMenuModel model = m->FullscreenResolutionMenu();
        rebuildOutputMenu(Menu, model, &TMirevoManager::FullscreenModeMenuItemClick);
        // Action may be null, and an empty caption leaves the action's present text and tooltip
        // standing.
        if (Action && !model.InfoCaption.isEmpty()) {
            Action->setText(model.InfoCaption);
            Action->setToolTip(model.InfoActionHint);
        }
    };
    s.Build_AntiAliasingModesSubMenu = [](QMenu* Menu) {
        TMirevoManager* m = outputControlManager();
        // Menu is tested here as well as in rebuildOutputMenu because its menuAction() is used
        // afterwards.
        if (!m || !Menu) return;
        const TMirevoMenuModel model = m->AntiAliasingModesMenu();
        rebuildOutputMenu(Menu, model, &TMirevoManager::AntiAliasingModeMenuItemClick);
        if (!model.InfoCaption.isEmpty()) {
            Menu->menuAction()->setToolTip(model.InfoHint);
        }
    };
    // The cameras.
    s.ActiveCameraToFreeCameraMode = [] {
        if (TMirevoManager* m = outputControlManager()) m->ActiveCameraToFreeCameraMode();
    };
    s.ActiveCameraToInitialPosition = [] {
        if (TMirevoManager* m = outputControlManager()) m->ActiveCameraToInitialPosition();
    };
    // The camera of a scene device (the track header's, the active one) at
    // its initial position and direction; answered also while the output is off.
    s.SceneDeviceCameraHasInitialStatus = [](int Address) {
        TMirevoManager* m = outputControlManager();
        TMirevo_SceneDevice* d = m ? m->SceneDevice(Address) : nullptr;
        return d && d->CameraHasInitialStatus();
    };
    s.ActiveCameraToShowPosition = [] {
        if (TMirevoManager* m = outputControlManager()) m->ActiveCameraToShowPosition();
    };
    s.AllCamerasSynchronized = [] {
        // Despite its name this entry is a command and not a query: it enables all cameras and
        // returns nothing.
        if (TMirevoManager* m = outputControlManager()) m->Cameras_EnableAll();
    };
    s.UserCameraControlActive = [] {
        TMirevoManager* m = outputControlManager();
        return m && m->UserCameraControlActive();
    };
    s.SetUserCameraControlActive = [](bool Active) {
        if (TMirevoManager* m = outputControlManager()) m->SetUserCameraControlActive(Active);
    };
    s.PickObjectAt = [](QPoint ClientPos) {
        TMirevoManager* m = outputControlManager();
        // The whole && expression is the condition of the ?:, so -1 is the answer both without a
        // manager and while the output is off.
        return m && m->Enabled() ? m->PickAt(ClientPos) : -1;
    };
    s.CamerasInFreeMode = [] {
        TMirevoManager* m = outputControlManager();
        return m ? m->CamerasInFreeMode() : 0;
    };
    s.FreeCameraMode = [] {
        TMirevoManager* m = outputControlManager();
        TMirevo_SceneDevice* d = m ? m->Mirevo_ActiveSceneDevice() : nullptr;
        return d && d->FreeCameraMode();
    };
    s.FreeCameraDragging = [] {
        TMirevoManager* m = outputControlManager();
        TMirevo_SceneDevice* d = m ? m->Mirevo_ActiveSceneDevice() : nullptr;
        // Qt's application-wide button state is asked, not that of a particular window, so a left
        // button held elsewhere in the program counts too while the active camera is free.
        return d && d->FreeCameraMode() && (QGuiApplication::mouseButtons() & Qt::LeftButton);
    };

    // The output toggles' stretch to screen.
    s.StretchToScreen = [] { return outputOption(&TMirevoManagerIniValues::StretchOutputToScreen); };
    s.SetStretchToScreen = [](bool Value) { setOutputOption("StretchOutputToScreen", Value); };

    // The output window's full-screen resolutions menu.
    s.FillFullscreenResolutionsMenu = &fillFullscreenResolutions;
}
