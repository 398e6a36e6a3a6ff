// The visual output manager's switches of the output: on and off, full
// screen, blend-out, brightness, the global freeze, screenshots, the two
// submenus of the output window and the cameras' free mode.

#include "visual/Mirevo_OutputControl.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "platform/PlatformScreenSaver.h"
#include "project/MehrSpurProjekt.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "services/InteractivityServices.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Mirevo_Manager.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace {

// A name whose extension asks for JPEG.
bool screenShotWantsJpeg(const QString& FileName) {
    // Only the part after the last dot counts, so "show.final.JPG" is JPEG and "show.jpg.png" is
    // not.
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    return suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg");
}

}  // namespace

// --- pure helpers ---------------------------------------------------------------------------

TMirevoMenuModel BuildFullscreenResolutionMenuModel(const std::vector<TMirevoFullscreenModeItem>& Modes,
                                                    int CurrentIndex, int LinesToBreak) {
    // Builds the menu in one pass over the modes, which must already be in menu order, since
    // groups and submenus are found by comparing neighbours. An index outside the list leaves the
    // three info texts empty and no entry checked.
    TMirevoMenuModel model;
    if (CurrentIndex >= 0 && CurrentIndex < int(Modes.size())) {
        const TMirevoFullscreenModeItem& current = Modes[size_t(CurrentIndex)];
        model.InfoCaption = QStringLiteral("Fullscreen resolution: ") + current.Description + QStringLiteral(" ...");
        model.InfoHint = QStringLiteral("Selected Fullscreen resolution: ") + current.Hint;
        model.InfoActionHint = QStringLiteral("Toggle Fullscreen / Select Fullscreen resolution\r\n") + current.Hint;
    }
    // The entry the modes go into: -1 the list itself, else an output's submenu.
    int parent = -1;
    // Counts the entries since the last column break or the start of a submenu. Separators are not
    // counted.
    int column = 0;
    // Counts entries and separators together and serves to name the separators. After two modes, a
    // separator becomes "MI_FSM_Line3".
    int running = 0;
    int lastOutput = -1;
    // The list is looked up anew on each call. A reference kept across the loop would dangle once
    // model.Entries grows and moves its elements.
    const auto parentList = [&]() -> std::vector<TMirevoMenuEntry>& {
        return parent < 0 ? model.Entries : model.Entries[size_t(parent)].Children;
    };
    for (int n = 0; n < int(Modes.size()); ++n) {
        const TMirevoFullscreenModeItem& mode = Modes[size_t(n)];
        bool groupChange = false;
        if (n > 0) {
            const TMirevoFullscreenModeItem& previous = Modes[size_t(n - 1)];
            // A group ends where the kind changes between exclusive and not, or where an exclusive
            // mode has another rectangle than the one before. Borderless modes with different
            // rectangles stay in one group.
            groupChange = (mode.Exclusive && mode.Rect != previous.Rect) || previous.Exclusive != mode.Exclusive;
        }
        // In a short column the groups are parted by a line. This runs before a new output's
        // submenu is opened, so the line closes the previous list instead of heading the new one.
        if (groupChange && column < LinesToBreak) {
            ++running;
            TMirevoMenuEntry line;
            line.Separator = true;
            line.Caption = QStringLiteral("-");
            line.Name = QStringLiteral("MI_FSM_Line") + QString::number(running);
            parentList().push_back(line);
        }
        // A submenu opens whenever the output differs from the last one seen. The modes of an
        // output therefore have to stand together, or the output gets a second submenu of the same
        // name.
        if (mode.ExclusiveOnOutput && mode.AdapterOutput != lastOutput) {
            lastOutput = mode.AdapterOutput;
            TMirevoMenuEntry output;
            output.Name = QStringLiteral("MI_FSM_Exclusive_ForOutput") + QString::number(mode.AdapterOutput);
            output.Caption = mode.OutputDescription;
            model.Entries.push_back(output);
            // Kept as an index, not as a pointer, because later outputs may make the vector move
            // its entries.
            parent = int(model.Entries.size()) - 1;
            // The new submenu counts its own lines, so its first entry does not inherit a column
            // break from the list before.
            column = 0;
        }
        TMirevoMenuEntry entry;
        entry.Caption = mode.Description;
        entry.Name = QStringLiteral("MI_FSM") + QString::number(n);
        entry.Checked = n == CurrentIndex;
        entry.Tag = n;
        entry.Hint = mode.Hint;
        // The submenu is checked as well, so the current mode can be found without opening each
        // output.
        if (entry.Checked && parent >= 0) model.Entries[size_t(parent)].Checked = true;
        // Columns break only at a change of group. With a limit of 35, a group that begins after
        // 35 counted entries starts a new column, while a longer group is not cut. The breaking
        // entry itself is not counted.
        if (groupChange && column >= LinesToBreak) {
            entry.ColumnBreak = true;
            column = 0;
        } else {
            ++column;
        }
        ++running;
        parentList().push_back(entry);
    }
    return model;
}

// A given name keeps its path and gets the extension png: "a.bmp" and "a" both become "a.png",
// while "a.JPG" stays as it is. Without a name, the file goes into Folder and is called after the
// project and the time.
QString ScreenShotFileName(const QString& DestFileName, const QString& Folder, const QString& ProjectFileName,
                           const QDateTime& Now) {
    QString name;
    if (!DestFileName.isEmpty()) {
        const QFileInfo info(DestFileName);
        const QString suffix = info.suffix();
        // The extra 1 takes the dot away too: "shot.bmp" has 8 characters, less 3 and 1 leaves
        // "shot".
        name = suffix.isEmpty() ? DestFileName : DestFileName.left(DestFileName.size() - suffix.size() - 1);
        name += QStringLiteral(".png");
    } else {
        QString base = QStringLiteral("Screenshot");
        // Only the last extension is dropped, so a project name with dots inside stays
        // recognisable.
        if (!ProjectFileName.isEmpty()) base += u' ' + QFileInfo(ProjectFileName).completeBaseName();
        QString stamp = QLocale().toString(Now.date(), QLocale::ShortFormat) + u' ' +
                        QLocale().toString(Now.time(), QLocale::LongFormat);
        // The locale may write the stamp with these characters. A slash would be read as a folder
        // and a colon is not allowed in Windows file names, so "14:05:09" becomes "14_05_09".
        stamp.replace(u'.', u'_').replace(u':', u'_').replace(u'/', u'_');
        name = QDir(Folder).filePath(base + u' ' + stamp + QStringLiteral(".png"));
    }
    // JPEG as asked, in any case of the extension: the caller's own name.
    if (screenShotWantsJpeg(DestFileName)) name = DestFileName;
    return name;
}

// --- on and off ---------------------------------------------------------------------------------

void TMirevoManager::SetEnabled(bool Value) {
    // A call that arrives while another one is still at work is dropped, not queued.
    if (SetEnabledRekursion) return;
    if (Value == Enabled()) return;
    if (!FRenderer) {
        // Without a renderer the devices run on their own (tests, benchmark).
        FEnabled.store(Value);
        // The settings follow the flag here as well, since the guard further down is not reached
        // on this path.
        FSettings.Enabled = Value;
        ManagerLog(Value ? QStringLiteral("Visual output enabled") : QStringLiteral("Visual output disabled"));
        return;
    }
    SetEnabledRekursion = true;
    // Runs on the way out, after the outcome has been logged and also after a caught exception.
    // The recursion flag is cleared last, so a call of SetEnabled from within the reload is still
    // dropped.
    const auto done = qScopeGuard([this] {
        // What is stored is the state reached, not the one asked for: an initialization that
        // failed leaves false in the settings.
        FSettings.Enabled = Enabled();
        if (Enabled() && GlobalFinishedInitialization.load() && !ApplicationIsShuttingDown.load())
            ForceReloadObjects(false);
        SetEnabledRekursion = false;
    });
    ManagerLog(Value ? QStringLiteral("Initializing Screen...") : QStringLiteral("Disabling Screen..."));
    try {
        // Switching on needs an output window and a program that is not closing. Otherwise the
        // call takes the reset branch, even with Value true.
        if (Value && FOutputForm && !ApplicationFormClosed.load() && !ApplicationIsShuttingDown.load()) {
            // Readers of Enabled() see the output as off until the renderer is up. The window's
            // bounds and the full-screen state are passed on before Renderer_Initialize, which is
            // to start from them.
            FEnabled.store(false);
            CallIfSet(OutputWindowServices().OutputWindowSettleBounds);
            FRenderer->SetFullScreen(FFullScreen.load());
            FRenderer->Renderer_Initialize();
            FEnabled.store(FRenderer->RendererInitialized());
            if (!Enabled() && FFullScreen.load()) {
                // The window layout counts as restored: no full screen
                // without a renderer.
                FFullScreen.store(false);
                FRenderer->SetFullScreen(false);
                WindowLayoutState.store(2);
            }
        } else {
            // The flag is read back from the renderer after the reset instead of simply being set
            // to false.
            FRenderer->Renderer_Reset(true, true);
            FEnabled.store(FRenderer->RendererInitialized());
        }
        // Has to follow the changes of FEnabled and FFullScreen, because the hold is worked out
        // from both.
        UpdateScreenSaverHold();
    } catch (...) {
        // The exception ends here, so callers learn of a failure only from Enabled() and the log.
        ManagerLog(QStringLiteral("TMirevoManager.SetEnabled exception: ") + ExceptionText(std::current_exception()));
    }
    if (!Value)
        ManagerLog(QStringLiteral("Disabling Screen OK"));
    else if (Enabled())
        ManagerLog(QStringLiteral("Initializing Screen OK"));
    else
        ManagerLog(QStringLiteral("Initializing Screen FAILED"));
}

void TMirevoManager::MakeScreenSaverHoldKeeper() {
    FScreenSaverInhibitor = std::make_unique<TScreenSaverHoldKeeper>(
        [] { ManagerLog(QStringLiteral("Screensaver and sleep: no inhibitor service answered")); });
}

void TMirevoManager::PrepareScreenSaverHold() {
    // With a keeper already made there is nothing to prepare, and an existing hold is left alone.
    if (FScreenSaverInhibitor) return;
    try {
        MakeScreenSaverHoldKeeper();
        // Nothing is held: the wish starts the keeper's thread, which has
        // nothing to give back.
        FScreenSaverInhibitor->Want(false, QString());
    } catch (...) {
        // A hold asked for later makes the keeper then.
        FScreenSaverInhibitor.reset();
    }
}

void TMirevoManager::HoldOffScreenSaver(bool Hold, const QString& Reason) {
    try {
        if (Hold) {
            // The keeper is made on the first hold if PrepareScreenSaverHold has not done so. A
            // release without a keeper has nothing to give back and makes none.
            if (!FScreenSaverInhibitor) MakeScreenSaverHoldKeeper();
            FScreenSaverInhibitor->Want(true, Reason);
        } else if (FScreenSaverInhibitor) {
            FScreenSaverInhibitor->Want(false, Reason);
        }
    } catch (...) {
        ManagerLog(Hold ? QStringLiteral("Failed to disable screensaver.")
                        : QStringLiteral("Exception restoring screensaver state: ") +
                              ExceptionText(std::current_exception()));
    }
}

void TMirevoManager::UpdateScreenSaverHold() {
    // The queued call is bound to FMainThreadContext, so Qt drops it if that object is destroyed
    // first. No state is carried over from the calling thread.
    if (!IsMainThread()) {
        // The transport's thread: the bus calls are the main thread's; the
        // state is read again there.
        QMetaObject::invokeMethod(
            FMainThreadContext.get(), [this] { UpdateScreenSaverHold(); }, Qt::QueuedConnection);
        return;
    }
    // Full screen counts only while the output is on. With the output off and nothing playing or
    // paused, the hold is released even if the full-screen flag is set.
    const bool fullScreen = FFullScreen.load() && Enabled();
    const TMediaStatus status = FStatus.load();
    // A paused show still holds the screen saver off. If full screen and playing apply together,
    // full screen is the reason given.
    HoldOffScreenSaver(fullScreen || status == msPlaying || status == msPaused,
                       fullScreen ? QStringLiteral("Full-screen show output") : QStringLiteral("Show playing"));
}

bool TMirevoManager::ScreenSaverInhibited() const { return FScreenSaverInhibitor && FScreenSaverInhibitor->Holding(); }

// --- full screen ----------------------------------------------------------------------------------

void TMirevoManager::SetFullScreen(bool Value) {
    // Without an output window, while the form is closed or during a running switch, the request
    // is dropped and the flag keeps its value.
    if (Value == FFullScreen.load() || SetFullScreenRekursion || ApplicationFormClosed.load() || !FOutputForm) return;
    SetFullScreenRekursion = true;
    const bool wasEnabled = Enabled();
    // Raised for the length of the switch. The guard below lowers it on each way out, including
    // the early return after a failed placement, so the count stays balanced.
    ExclusiveCommandAccessCounter_Change(true);
    const auto done = qScopeGuard([this] {
        ExclusiveCommandAccessCounter_Change(false);
        SetFullScreenRekursion = false;
    });
    // Set before the window is placed, so code called during the switch already sees the new
    // state. It is taken back if the placement fails.
    FFullScreen.store(Value);
    try {
        if (Value) {
            // The window, and with it a display mode, comes first; the renderer is told only once
            // that has worked. On failure it is not touched.
            if (!PlaceOutputWindowFullscreen()) {
                FFullScreen.store(false);
                return;
            }
            if (FRenderer) FRenderer->SetFullScreen(true);
        } else {
            // The way back begins with the renderer and ends with the window, the reverse of going
            // to full screen.
            if (FRenderer) FRenderer->SetFullScreen(false);
            CallIfSet(OutputWindowServices().OutputWindowShowCursor);
            // The windowed bounds were taken in the screen's own mode: it
            // comes back first, so they are not fitted to the full-screen
            // mode's smaller screen.
            RestoreDisplayMode();
            CallIfSet(OutputWindowServices().OutputWindowLeaveFullscreen);
        }
        // An output that was on before the switch counts as on afterwards, even if the flag was
        // cleared on the way.
        if (wasEnabled && !ApplicationFormClosed.load()) FEnabled.store(true);
        UpdateScreenSaverHold();
    } catch (...) {
        ManagerLog(QStringLiteral("TMirevoManager.SetFullScreen exception: ") +
                   ExceptionText(std::current_exception()));
    }
}

// Takes one of three ways: without a selected item the window fills the screen it is on, a
// borderless item gives its rectangle, and an exclusive item first changes the display mode. Only
// the last can fail; false then tells SetFullScreen to stay windowed.
bool TMirevoManager::PlaceOutputWindowFullscreen() {
    const TOutputWindowServices& window = OutputWindowServices();
    // Without the window service the answer is screen 0. The callers raise a negative answer to 0
    // as well.
    const auto screenAt = [&window](const QPoint& P) { return CallOr(window.OutputWindowScreenIndexAt, 0, P); };
    const int windowScreen = std::max(screenAt(QPoint()), 0);
    TQMX_D3D_Renderer_Enumeration* e = FRenderer ? FRenderer->Enumeration() : nullptr;
    const std::vector<TQMX_MonitorInfo> monitors = TQMX_D3D_Renderer_Enumeration::MonitorsOfThisMachine();
    const TQMX_D3D_Renderer_FullscreenModeListItem* item =
        e ? e->PlaceSelectedFullscreenMode(monitors, windowScreen) : nullptr;
    if (!item) {
        CallIfSet(window.OutputWindowEnterFullscreen, windowScreen);
        return true;
    }
    if (!item->IsExclusiveFullscreen()) {
        const QRect rect = item->FBorderlessFullscreen_Rect;
        // The centre of the rectangle decides the screen: 1920 by 1080 placed at 1920, 0 has its
        // centre near 2879, 539, which lies on a second screen to the right. An invalid rectangle
        // falls back to the window's own screen.
        const int screen = rect.isValid() ? std::max(screenAt(rect.center()), 0) : windowScreen;
        // If the service that takes a rectangle is not set, the whole screen found for it is used.
        if (window.OutputWindowEnterFullscreenRect)
            window.OutputWindowEnterFullscreenRect(rect, screen);
        else
            CallIfSet(window.OutputWindowEnterFullscreen, screen);
        return true;
    }
    // Exclusive: the output of the item takes the item's mode, and the window
    // covers that output.
    const int index = e->FFullscreenMode_Index;
    const QString output = e->GetFullscreenModesOutputName(index);
    const DXGI_MODE_DESC1 mode = e->DXGI_AdapterOutputFullscreenModeDesc(item->FDXGIFullscreen_Index_Adapter,
                                                                         item->FDXGIFullscreen_Index_AdapterOutput,
                                                                         item->FDXGIFullscreen_Index_AdapterOutputMode);
    TPlatformDisplayMode wanted;
    wanted.Width = mode.Width;
    wanted.Height = mode.Height;
    wanted.RefreshNumerator = mode.RefreshRate.Numerator;
    wanted.RefreshDenominator = mode.RefreshRate.Denominator;
    // Stays -1 if no monitor bears the output's device name, and no display mode is touched then.
    int screen = -1;
    for (int m = 0; m < int(monitors.size()); ++m)
        if (monitors[size_t(m)].DeviceName == output) screen = m;
    QString error;
    TPlatformDisplayModeRestore restore;
    if (screen < 0 || output.isEmpty()) {
        error = QStringLiteral("No output on used device");
    } else if (!FDisplayModeRestore.Valid() || FDisplayModeRestore.OutputName != output) {
        // A mode held on another output is given back first, so only one output at a time is
        // remembered as changed. If none is held, the call does nothing.
        RestoreDisplayMode();
        // The restore data is kept only after a successful change; after a failed one there is
        // nothing new to undo.
        if (PlatformSetDisplayMode(output, wanted, restore, error)) FDisplayModeRestore = restore;
    } else {
        // Another exclusive item on the output that holds one: the mode
        // saved first stays the one to restore.
        TPlatformDisplayModeRestore ignored;
        PlatformSetDisplayMode(output, wanted, ignored, error);
    }
    if (!error.isEmpty()) {
        ManagerLog(QStringLiteral("Renderer_Initialize: Fullscreen mode [") + item->Description() +
                   QStringLiteral("] not available: ") + error + QStringLiteral("! Falling back to windowed mode"));
        // SetFullScreen answers this by clearing its flag, which leaves the output in its window.
        return false;
    }
    ManagerLog(
        QStringLiteral("Screen: display mode of %1 set to %2x%3").arg(output).arg(wanted.Width).arg(wanted.Height));
    // Placed after the mode change, so that the window is fitted to the new size of the screen.
    CallIfSet(window.OutputWindowEnterFullscreen, screen);
    return true;
}

void TMirevoManager::RestoreDisplayMode() {
    // Lets callers ask for the restore at any time, also when no mode was changed.
    if (!FDisplayModeRestore.Valid()) return;
    QString error;
    if (PlatformRestoreDisplayMode(FDisplayModeRestore, error))
        ManagerLog(QStringLiteral("Screen: display mode of ") + FDisplayModeRestore.OutputName +
                   QStringLiteral(" restored"));
    else
        ManagerLog(QStringLiteral("Screen: display mode of ") + FDisplayModeRestore.OutputName +
                   QStringLiteral(" not restored: ") + error);
    // Cleared even if the restore failed. A second call does not try again, and the next exclusive
    // mode saves its starting point anew.
    FDisplayModeRestore = {};
}

// --- blend-out and brightness ---------------------------------------------------------------------

void TMirevoManager::Toggle_BlendOutScreen() {
    if (FRenderer) FRenderer->Toggle_BlendOutScreen();
}

int TMirevoManager::BrightnessFullscreen() const {
    // Without a renderer the stored setting is the answer.
    return FRenderer ? FRenderer->Brightness_FullScreen() : FIniSettings.FullscreenBrightness;
}

void TMirevoManager::BrightnessFullscreen_Change(int Delta) {
    // A step relative to the renderer's present value. Without a renderer nothing changes, not
    // even the stored setting that BrightnessFullscreen then returns.
    if (FRenderer) FRenderer->SetBrightness_FullScreen(FRenderer->Brightness_FullScreen() + Delta);
}

void TMirevoManager::BrightnessFullscreen_Default() {
    if (FRenderer) FRenderer->SetBrightness_FullScreen(255);
}

// --- global freeze ----------------------------------------------------------------------------------

bool TMirevoManager::TryBeginGlobalFreezeScreenIfEnabled() {
    // This variant begins the freeze with the capture waited for. The return value tells whether a
    // freeze was passed to the renderer.
    if (!globalFreezeScreenWanted()) return false;
    return beginGlobalFreezeScreenForJump(true);
}

bool TMirevoManager::TryRequestGlobalFreezeScreenIfEnabled() {
    // Only requests the freeze. A caller that needs the captured picture calls
    // WaitForGlobalFreezeScreen afterwards.
    if (!globalFreezeScreenWanted()) return false;
    return beginGlobalFreezeScreenForJump(false);
}

void TMirevoManager::WaitForGlobalFreezeScreen() {
    if (FRenderer) FRenderer->WaitForFreezeScreenCapture();
}

bool TMirevoManager::TryBeginGlobalFreezeScreenForMouseMove() {
    // Mouse moves have their own switch; neither the general one nor the slave mode is asked here.
    if (!FIniSettings.GlobalFreezeScreenEnabledForMouseMove) return false;
    return beginGlobalFreezeScreenForJump(true);
}

bool TMirevoManager::globalFreezeScreenWanted() const {
    // A connected client in slave mode wants the freeze even if the setting is off. A service that
    // is not set counts as not connected.
    return FIniSettings.GlobalFreezeScreenEnabled ||
           CallOr(InteractivityServices().ClientIsConnectedAndInSlaveMode, false);
}

bool TMirevoManager::beginGlobalFreezeScreenForJump(bool WaitForCapture) {
    // A freeze held until switched off by hand is no mode for a jump: this
    // freeze runs immediately while playing, else until loaded. The user's
    // stored mode stays as it is.
    auto mode = TQMX_RendererFreezeScreenMode(FIniSettings.GlobalFreezeScreenMode);
    if (mode == frmFreezeUntilManualOFF) mode = Status() == msPlaying ? rfmImmediate : rfmWaitUntilLoaded;
    // False tells the caller that no freeze was started and none has to be waited for.
    if (!FRenderer) return false;
    if (WaitForCapture)
        FRenderer->BeginFreezeScreen(FIniSettings.GlobalFreezeScreenTimeOutMS,
                                     FIniSettings.GlobalFreezeScreenFadeDurationMS, mode);
    else
        FRenderer->RequestFreezeScreen(FIniSettings.GlobalFreezeScreenTimeOutMS,
                                       FIniSettings.GlobalFreezeScreenFadeDurationMS, mode);
    return true;
}

bool TMirevoManager::BeginGlobalFreezeScreen(TQMX_RendererFreezeScreenMode Mode, int TimeOutMS, int FadeDurationMS,
                                             int EnableMode) {
    // Of the enable modes, 3 forbids the freeze and 0 leaves it to the setting. Other values start
    // it even if the setting is off.
    constexpr int cAutoIfGlobal = 0, cOff = 3;
    if (EnableMode == cOff) return false;
    // Only negative values stand for the stored setting; a 0 is passed on as 0.
    if (TimeOutMS < 0) TimeOutMS = FIniSettings.GlobalFreezeScreenTimeOutMS;
    if (FadeDurationMS < 0) FadeDurationMS = FIniSettings.GlobalFreezeScreenFadeDurationMS;
    if (EnableMode == cAutoIfGlobal && !FIniSettings.GlobalFreezeScreenEnabled) return false;
    if (!FRenderer) return false;
    // The mode is used as given, so a freeze held until switched off by hand is possible here,
    // unlike for the jumps.
    FRenderer->BeginFreezeScreen(TimeOutMS, FadeDurationMS, Mode);
    return true;
}

void TMirevoManager::EndGlobalFreezeScreen() {
    // The fade comes from the stored setting, also if the freeze was begun with a duration of its
    // own.
    if (FRenderer) FRenderer->EndFreezeScreen(FIniSettings.GlobalFreezeScreenFadeDurationMS, rfmImmediate);
}

// --- screenshots --------------------------------------------------------------------------------------

TMirevoScreenShotResult TMirevoManager::MakeAScreenShot(const QString& DestFileName, int /*MaxSize*/,
                                                        bool WaitForScreenReady) {
    TMirevoScreenShotResult result;
    // Logs the reason and returns a copy of the result. FileName is filled in once it is known, so
    // later failures still name their file. Written turns true only after the commit at the end.
    const auto fail = [&](const QString& Why) {
        result.Error = Why;
        ManagerLog(QStringLiteral("Screenshot failed: ") + Why);
        return result;
    };
    if (ApplicationIsShuttingDown.load()) return fail(QStringLiteral("the program is shutting down"));
    // Also protects the code below, which uses FRenderer without testing it again.
    if (!Enabled() || !FOutputForm || !FRenderer || !FRenderer->RendererInitialized())
        return fail(QStringLiteral("the visual output is not running"));
    QString project;
    // Without an open project the name is made without a project part.
    if (GlobalMediaManager && GlobalMediaManager->MehrSpurProjekt())
        project = GlobalMediaManager->MehrSpurProjekt()->DataFileName();
    result.FileName = ScreenShotFileName(DestFileName, Path_Screenshots, project, QDateTime::currentDateTime());
    // The picture: the renderer's read-back, or the window's content where
    // the renderer presents into the window.
    const auto picture = [this] {
        // A renderer that gives no picture is handled like one that presents into the window: the
        // window's content is tried next. Only if that is empty too does the screenshot fail.
        QImage image = FRenderer->PresentsIntoWindow() ? QImage() : FRenderer->PresentedPicture();
        if (image.isNull()) image = CallOr(OutputWindowServices().OutputWindowPicture, QImage());
        return image;
    };
    QImage image;
    // Without waiting, the picture is taken as it is at this moment.
    if (!WaitForScreenReady) {
        image = picture();
    } else {
        FRenderer->SetWaitFor_UpdatedAndWaiting_Event(true);
        // Made before the restore below, so ended after it.
        const auto allowIncomplete = FRenderer->AllowIncompleteFramesWhileAlive();
        // Also runs if the wait below times out, so the renderer does not stay in the waiting mode
        // after a failed screenshot.
        const auto restore = qScopeGuard([this] {
            FRenderer->RendererUpdated();
            FRenderer->SetWaitFor_UpdatedAndWaiting_Event(false);
        });
        FRenderer->WaitForRendererUpdated_Reset();
        if (!FRenderer->WaitForRendererUpdated(3000, false)) return fail(QStringLiteral("no frame within 3000 ms"));
        // Read inside this block, while the guard has not yet released the renderer to go on.
        image = picture();
    }
    if (image.isNull()) return fail(QStringLiteral("the output's picture could not be read"));
    // Decided from the final name, so that content and extension agree. JPEG stores no
    // transparency, hence the format without alpha.
    const bool jpeg = screenShotWantsJpeg(result.FileName);
    const QImage stored = image.convertToFormat(jpeg ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    const QString folder = QFileInfo(result.FileName).absolutePath();
    // Missing parent folders are made too, and a folder that exists already counts as success.
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("cannot make the folder ") + folder);
    // QSaveFile writes to a temporary file first. An existing screenshot of the same name is
    // replaced only by the commit.
    QSaveFile file(result.FileName);
    if (!file.open(QIODevice::WriteOnly)) return fail(result.FileName + QStringLiteral(": ") + file.errorString());
    // The format is given openly, because the writer gets a device and not a file name with an
    // extension.
    QImageWriter writer(&file, jpeg ? QByteArrayLiteral("jpg") : QByteArrayLiteral("png"));
    if (jpeg) writer.setQuality(95);
    if (!writer.write(stored)) {
        // Discards what was written so far; the target keeps its former content.
        file.cancelWriting();
        return fail(result.FileName + QStringLiteral(": ") + writer.errorString());
    }
    if (!file.commit()) return fail(result.FileName + QStringLiteral(": ") + file.errorString());
    result.Written = true;
    ManagerLog(QStringLiteral("Screenshot written: ") + result.FileName);
    return result;
}

// --- submenus ------------------------------------------------------------------------------------------

TMirevoMenuModel TMirevoManager::FullscreenResolutionMenu() const {
    // Turns the renderer's mode list into plain items and leaves the layout to
    // BuildFullscreenResolutionMenuModel, which needs no renderer. Without an enumeration the menu
    // is empty.
    TQMX_D3D_Renderer_Enumeration* e = FRenderer ? FRenderer->Enumeration() : nullptr;
    if (!e) return {};
    std::vector<TMirevoFullscreenModeItem> modes;
    for (int i = 0; i < e->GetFullscreenModesCount(); ++i) {
        const TQMX_D3D_Renderer_FullscreenModeListItem* item = e->GetFullscreenModes(i);
        if (!item) continue;
        TMirevoFullscreenModeItem mode;
        mode.Description = item->Description();
        mode.Hint = item->Hint();
        mode.Rect = e->FullscreenModeRect(i);
        mode.Exclusive = item->FullscreenTec() == ftExclusiveDXGI;
        // Set for the exclusive modes, which puts them into the submenu of their output; the
        // others stay in the top list.
        mode.ExclusiveOnOutput = mode.Exclusive;
        mode.AdapterOutput = item->FDXGIFullscreen_Index_AdapterOutput;
        mode.OutputDescription = e->GetFullscreenModesOutputName(i);
        modes.push_back(mode);
    }
    return BuildFullscreenResolutionMenuModel(modes, e->FFullscreenMode_Index, 35);
}

TMirevoMenuModel TMirevoManager::AntiAliasingModesMenu() const {
    TMirevoMenuModel model;
    if (!FRenderer) return model;
    // If the wanted mode has no description, the info texts stay empty but the entries are still
    // listed.
    if (const TQMX_Renderer_AntialiasingMode* wanted =
            FRenderer->GetAntialiasingModePtr(FRenderer->AntialiasingMode_Wanted())) {
        model.InfoCaption = wanted->Name;
        model.InfoHint = QStringLiteral("AntiAliasing: ") + wanted->Name + QStringLiteral("\r\n") + wanted->Description;
    }
    for (int n = 0; n < FRenderer->GetAntialiasingModes_Count(); ++n) {
        const TQMX_Renderer_AntialiasingMode* mode = FRenderer->GetAntialiasingModePtr(n);
        if (!mode) continue;
        TMirevoMenuEntry entry;
        entry.Caption = mode->Description;
        entry.Hint = mode->Name + QStringLiteral("\r\n") + mode->Description;
        // The tag is the renderer's own index, which AntiAliasingModeMenuItemClick passes back.
        // Skipped modes therefore do not shift it.
        entry.Tag = n;
        entry.Visible = mode->Visible;
        entry.Enabled = mode->Available;
        entry.Checked = n == FRenderer->AntialiasingMode_Wanted();
        model.Entries.push_back(entry);
        if (mode->PopuMenuPlaceLineBelow) {
            TMirevoMenuEntry line;
            line.Separator = true;
            line.Caption = QStringLiteral("-");
            model.Entries.push_back(line);
        }
    }
    return model;
}

void TMirevoManager::FullscreenModeMenuItemClick(int Tag) {
    TQMX_D3D_Renderer_Enumeration* e = FRenderer ? FRenderer->Enumeration() : nullptr;
    // A menu can outlive the list it was built from, so a tag outside the present list is ignored.
    if (!e || Tag < 0 || Tag >= e->GetFullscreenModesCount()) return;
    e->SetFullscreenMode_Index(Tag);
}

void TMirevoManager::AntiAliasingModeMenuItemClick(int Tag) {
    if (!FRenderer || Tag < 0 || Tag >= FRenderer->GetAntialiasingModes_Count()) return;
    FRenderer->SetAntialiasingMode_Wanted(Tag);
}

// --- cameras ------------------------------------------------------------------------------------------

void TMirevoManager::CamerasInFreeModeAddOrRemove(bool TRUE_Add) {
    // The counter does not check itself, so each add needs its remove.
    // SetSceneDeviceFreeCameraMode keeps the balance by calling here only on a real change.
    if (TRUE_Add)
        FCamerasInFreeMode.fetch_add(1);
    else
        FCamerasInFreeMode.fetch_sub(1);
}

void TMirevoManager::SetSceneDeviceFreeCameraMode(TMirevo_SceneDevice* Device, bool Value) {
    // Setting the same mode twice on a camera changes the counter once. A null device is accepted,
    // so callers may pass on what they looked up.
    if (!Device || Device->FreeCameraMode() == Value) return;
    Device->SetFreeCameraMode(Value);
    CamerasInFreeModeAddOrRemove(Value);
    // Raised last, once the device and the counter have their new values.
    IncCameraModeChangedTag();
}

void TMirevoManager::ActiveCameraToFreeCameraMode() {
    if (!Enabled()) return;
    SetSceneDeviceFreeCameraMode(Mirevo_ActiveSceneDevice(), true);
}

void TMirevoManager::ActiveCameraToInitialPosition() {
    if (!Enabled()) return;
    // Free first, so that a camera coming from its commands is counted once.
    TMirevo_SceneDevice* active = Mirevo_ActiveSceneDevice();
    SetSceneDeviceFreeCameraMode(active, true);
    // The user's steering is undone: the camera stands where it began.
    if (active) active->CameraToInitialPosition();
    if (FRenderer) FRenderer->Reset_AllInputControllers();
    // Raised here as well, because the position changes even if the camera was free already and
    // the call above had nothing to do.
    IncCameraModeChangedTag();
}

void TMirevoManager::ActiveCameraToShowPosition() {
    if (!Enabled()) return;
    TMirevo_SceneDevice* active = Mirevo_ActiveSceneDevice();
    // A camera that already follows its commands is left alone, and the input controllers are not
    // reset.
    if (active && active->FreeCameraMode()) {
        SetUserCameraControlActive(false);
        SetSceneDeviceFreeCameraMode(active, false);
        if (FRenderer) FRenderer->Reset_AllInputControllers();
    }
    IncCameraModeChangedTag();
}

void TMirevoManager::Cameras_EnableAll() {
    if (!Enabled()) return;
    SetUserCameraControlActive(false);
    // Remembered before the loop and set again after it, so the same device is active at the end
    // whatever the mode changes do.
    TMirevo_SceneDevice* active = Mirevo_ActiveSceneDevice();
    // Goes over the whole address range. Addresses without a scene device are passed over, as the
    // callee ignores null.
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) SetSceneDeviceFreeCameraMode(SceneDevice(i), false);
    SetMirevo_ActiveSceneDevice(active);
    if (FRenderer) FRenderer->Reset_AllInputControllers();
    IncCameraModeChangedTag();
}

void TMirevoManager::SetUserCameraControlActive(bool Value) {
    if (FUserCameraControlActive.load() == Value) return;
    // Stored before the camera is freed, so a nested call with the same value ends at the test
    // above.
    FUserCameraControlActive.store(Value);
    TMirevo_SceneDevice* active = Mirevo_ActiveSceneDevice();
    // Only switching on frees the camera. Switching off leaves it free; ActiveCameraToShowPosition
    // and Cameras_EnableAll lead it back to its commands.
    if (Value && active && !active->FreeCameraMode()) ActiveCameraToFreeCameraMode();
    IncCameraModeChangedTag();
}
