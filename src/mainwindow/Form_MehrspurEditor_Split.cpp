/*
 * Splits or trims a media command at the locator, working on plain values and changing the real
 * command only through callbacks. Each operation first computes a plan, and an empty plan ends it
 * before a callback has changed anything. Changes then run between a before and an after undo
 * step, the existing command first and the new one second; if the new one cannot be made, the
 * first change is reversed under another undo step. The functions at the end bind the wave split
 * to the current command of a multitrack control, while the streaming media operations get their
 * callbacks from the caller.
 */
#include "mainwindow/Form_MehrspurEditor_Split.h"

#include "foundation/ZEL_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "services/MainWindowServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <cmath>

// Both comparisons are strict, so neither half of a split can be empty: with a command from 100 to
// 500, locators 100 and 500 are refused and 101 to 499 pass.
bool CanSplitAt(const TWaveSplitValues& Command, int64_t Locator) {
    return Command.PossibleStart < Locator && Locator < Command.End();
}

// The halves meet exactly at the locator. For a command from 100 to 500 with PlayFromPos 50 and
// the locator at 300, the old half keeps start 100 with duration 200, and the new one starts at
// 300 with duration 200 and PlayFromPos 250.
std::optional<TWaveSplitPlan> PlanWaveSplit(const TWaveSplitValues& Command, int64_t Locator) {
    if (!CanSplitAt(Command, Locator)) return std::nullopt;
    TWaveSplitPlan Plan;
    Plan.Old = Command;
    Plan.Old.Duration = Locator - Command.PossibleStart;
    Plan.Old.FadeOut = 0;
    Plan.New.PossibleStart = Locator;
    Plan.New.Duration = Command.End() - Locator;
    Plan.New.PlayFromPos = Command.PlayFromPos + (Locator - Command.PossibleStart);
    Plan.New.FadeIn = 0;
    Plan.New.FadeOut = Command.FadeOut;
    return Plan;
}

// The required callbacks and the plan are checked before the first undo step, so a refused split
// leaves no trace in the undo history.
bool SplitWaveCommandAtLocator(const TWaveSplitValues& Command, int64_t Locator, const TWaveSplitActions& A) {
    if (!A.ApplyToOld || !A.CreateNew || !A.UndoStep) return false;
    const std::optional<TWaveSplitPlan> Plan = PlanWaveSplit(Command, Locator);
    if (!Plan) return false;
    const QString Adjust = QStringLiteral("Splitting at locatorposition (adjust existing command)");
    A.UndoStep(Adjust, true);
    A.ApplyToOld(Plan->Old);
    A.UndoStep(Adjust, false);
    CallIfSet(A.UnSelectAll);
    if (!A.CreateNew(Plan->New)) {
        // No half command is left behind: the existing one gets its values
        // back, recorded as an undo step of its own.
        A.UndoStep(Adjust, true);
        // Command still holds the values from before the split, so this brings back both the
        // duration and the fade-out that the plan had altered.
        A.ApplyToOld(Command);
        A.UndoStep(Adjust, false);
        CallIfSet(A.Log, QStringLiteral("Splitting at locatorposition: creating the new command FAILED -> existing "
                                        "command restored"));
        return false;
    }
    // Reached only once the new command exists, so a failed creation leaves no creation step in
    // the undo history.
    A.UndoStep(QStringLiteral("Splitting at locatorposition (creating new command)"), true);
    A.UndoStep(QStringLiteral("Splitting at locatorposition (creating new command) "), false);
    return true;
}

QString MediaLocatorModeText(int Mode) {
    switch (Mode) {
        case -1:
            return QStringLiteral("streamingMEDIA: Play from locator - no cut");
        case 0:
            return QStringLiteral("streamingMEDIA: Play from locator - cut@front");
        case 1:
            return QStringLiteral("streamingMEDIA: Play from locator - cut@end");
        case 2:
            return QStringLiteral("streamingMEDIA: Split at locator - cut");
        case 3:
            return QStringLiteral("streamingMEDIA: Split at locator - blend");
        default:
            // The empty text doubles as the test for an unknown mode in
            // MediaPlayFromOrSplitAtLocator, so a new mode needs its text here before it can run.
            return {};
    }
}

// The distance on the timeline is scaled by the playback rate to get media time. With start 1000,
// PlayFromPos 500, rate 2.0 and the locator at 1300, Offset is 300 and MediaPosition is 500 + 600
// = 1100. A locator before the start gives a negative Offset, which is accepted as long as
// MediaPosition stays above 0.
std::optional<TMediaLocatorPlan> PlanMediaLocator(const TMediaLocatorValues& C, int64_t Locator) {
    TMediaLocatorPlan Plan;
    Plan.Offset = Locator - C.PossibleStart;
    Plan.MediaPosition = C.PlayFromPos + std::llround(static_cast<double>(Plan.Offset) * C.PlaybackRate);
    if (Plan.MediaPosition <= 0) return std::nullopt;
    if (C.VideoDuration > 0 && Plan.MediaPosition >= C.VideoDuration) return std::nullopt;
    if (C.PlayToPos > 0 && Plan.MediaPosition >= C.PlayToPos) return std::nullopt;
    return Plan;
}

bool MediaPlayFromOrSplitAtLocator(int Mode, const TMediaLocatorValues& C, int64_t FadeOut, int64_t FadeLength,
                                   int64_t Locator, const TMediaLocatorActions& A) {
    const QString Text = MediaLocatorModeText(Mode);
    if (Text.isEmpty()) {
        CallIfSet(A.Log,
                  QStringLiteral("streamingMEDIA: Play from/split at locator - unknown mode -> nothing done..."));
        return false;
    }
    const std::optional<TMediaLocatorPlan> Plan = PlanMediaLocator(C, Locator);
    // A split also needs the locator inside the command.
    const bool Split = Mode >= 2;
    // Modes -1 to 1 may run with the locator outside the command, as long as the media position
    // under it is in range.
    if (!Plan || (Split && !(C.PossibleStart < Locator && Locator < C.End()))) {
        CallIfSet(A.Log, Text + QStringLiteral(": Parameters out of range -> nothing done..."));
        return false;
    }
    if (!A.UndoStep || !A.SetPlayFromPos) return false;
    const int64_t o = Plan->Offset;
    const int64_t m = Plan->MediaPosition;
    switch (Mode) {
        case -1:
            A.UndoStep(Text, true);
            A.SetPlayFromPos(m);
            A.UndoStep(Text, false);
            return true;
        case 0:
            // Tested before the undo step is opened, so that a missing callback cannot leave a
            // before step without its after step.
            if (!A.MoveStart) return false;
            A.UndoStep(Text, true);
            A.SetPlayFromPos(m);
            A.MoveStart(o);
            A.UndoStep(Text, false);
            return true;
        case 1:
            if (!A.MoveEnd) return false;
            A.UndoStep(Text, true);
            A.SetPlayFromPos(m);
            // The end moves back by the part that is skipped: with an offset of 300, a command
            // from 1000 to 2000 now ends at 1700.
            A.MoveEnd(-o);
            A.UndoStep(Text, false);
            return true;
        default:
            break;
    }
    if (!A.MoveEnd || !A.SetFadeOut || !A.CreateNew) return false;
    // f is the overlap of the two halves; a hard cut is a blend of length 0, so both split modes
    // share the code below.
    const int64_t f = Mode == 2 ? 0 : std::max<int64_t>(0, FadeLength);
    const int64_t E = C.End();
    const QString Step1 = Text + QStringLiteral(" [1/3 Adjusting existing command]");
    A.UndoStep(Step1, true);
    // The restore after a failed creation tests the same condition, so the fade-out is written
    // back only if it was changed here.
    if (FadeOut != f) A.SetFadeOut(f);
    A.MoveEnd(Locator - E);
    A.UndoStep(Step1, false);
    CallIfSet(A.UnSelectAll);
    // The new command starts f before the locator, so its media position goes back by f times the
    // rate. Continuing the numbers above with an end of 2000 and f = 100, it runs from 1200 to
    // 2000 and plays from 1100 - 200 = 900, while the old one fades out until 1300.
    const int64_t NewPlayFrom = m - std::llround(static_cast<double>(f) * C.PlaybackRate);
    if (!A.CreateNew(Locator - f, E, NewPlayFrom, f, FadeOut)) {
        CallIfSet(A.Log, Text + QStringLiteral(": Insert new command FAILED -> break..."));
        // The existing command is put back as it was.
        A.UndoStep(Step1, true);
        A.MoveEnd(E - Locator);
        if (FadeOut != f) A.SetFadeOut(FadeOut);
        A.UndoStep(Step1, false);
        return false;
    }
    const QString Step2 = Text + QStringLiteral(" [2/3 Inserting new command]");
    A.UndoStep(Step2, true);
    A.UndoStep(Step2, false);
    return true;
}

// ---------------------------------------------------------------------------
// The window's split of the current audio command
// ---------------------------------------------------------------------------

namespace {

// Command can be set even though the result is empty, namely when the actual command yields no
// wave values, so callers have to test the result and not the pointer.
std::optional<TWaveSplitValues> ActualWaveValues(TMehrSpurControl* Control, TCustomCommand*& Command) {
    Command = nullptr;
    if (!Control || Control->SpurBearbeitungsModus() == SBM_Locked) return std::nullopt;
    TMehrSpurProjekt* P = Control->MehrSpurProjektPtr();
    TCommandListmanager* M = P ? P->CommandListManager() : nullptr;
    if (!M) return std::nullopt;
    Command = M->ActualCommand();
    if (!Command) return std::nullopt;
    return CallOr(AudioServices().WaveValues, std::optional<TWaveSplitValues>{}, Command);
}

}  // namespace

bool CanSplitActual_Command(TMehrSpurControl* Control) {
    TCustomCommand* Command = nullptr;
    const std::optional<TWaveSplitValues> Values = ActualWaveValues(Control, Command);
    return Values && CanSplitAt(*Values, Control->Locator());
}

// Access is requested before the actual command is looked up, and the Access object lives until
// the return, past the last callback. The services needed for both halves are checked up front
// too, before the existing command is shortened.
bool SplitActualWaveCommandAtLocator(TMehrSpurControl* Control) {
    if (!Control || !Control->MehrSpurProjektPtr()) return false;
    TCommandListmanager* M = Control->MehrSpurProjektPtr()->CommandListManager();
    if (!M) return false;
    TCommandAccess Access(M, true);
    if (!Access.Granted()) return false;
    TCustomCommand* Command = nullptr;
    const std::optional<TWaveSplitValues> Values = ActualWaveValues(Control, Command);
    const TAudioServices& S = AudioServices();
    if (!Values || !S.ApplyWaveValues || !S.CreateWaveCommand) return false;

    TWaveSplitActions A;
    A.ApplyToOld = [&](const TWaveSplitValues& V) { S.ApplyWaveValues(Command, V); };
    // Stays false while the existing command is adjusted or restored, and turns true only after a
    // successful creation. Of all the undo calls in a split, just the before step of the creation
    // therefore passes true as the last argument.
    bool CreatingNew = false;
    A.CreateNew = [&](const TWaveSplitValues& V) {
        TCustomCommand* New = S.CreateWaveCommand(Command, V);
        if (!New) return false;
        // SplitWaveCommandAtLocator has called UnSelectAll by now; in the opposite order the new
        // command would lose its selection again.
        M->Select(New);
        CreatingNew = true;
        return true;
    };
    A.UndoStep = [&](const QString& Text, bool Before) {
        // The step before the new command is stored so that undoing it
        // removes the new command again.
        CallIfSet(M->OnUndoMerken, Text, Before, true, CreatingNew && Before);
    };
    A.UnSelectAll = [M] { M->UnSelectAll(nullptr); };
    A.Log = [](const QString& Text) { MainWindowHintText(Text); };
    const int Address = Command->Address();
    const bool Done = SplitWaveCommandAtLocator(*Values, Control->Locator(), A);
    // Also requested after a failed split, because the existing command may have been shortened
    // and restored by then.
    CallIfSet(MainWindowServices().RepaintWaveTracks, Address);
    return Done;
}
