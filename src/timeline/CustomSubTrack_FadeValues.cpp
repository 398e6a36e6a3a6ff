/*
 * Implements a timeline command that holds a class-defined set of float values with tangents, an
 * interpolation and an optional named curve, and lets the user view, drag and store them. The
 * class object supplies the number, names, limits and defaults of the values; the command sizes
 * its arrays from it once and then clamps through SetValue. Painting and hit testing share one
 * file-wide table of handle rectangles: a hit picks the value to edit and starts the drag mode,
 * and the drag handler then turns mouse movement into steps for this and other selected commands.
 * Loading and copying go through the same setters as editing, so limits and curve references hold
 * there too. The binary form carries no names or counts, so its reader and writer must keep the
 * same order.
 */
#include "timeline/CustomSubTrack_FadeValues.h"

#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/SearchPath_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The position in both tables is the interpolation number that WriteData and BinaryWriteData
// store. Reordering entries would change what existing records mean, and number 0 has to stay the
// plain linear case because GetModeDescription treats it as nothing to report.
const std::array<const char*, FadeInterpolationCount> cInterpolationLongNames = {
    "OFF, linear", "Hermite, Autosync tangents[prev next]", "Hermite, Autosync tangents[prev]",
    "Hermite, Autosync tangents[next]", "Hermite, manual tangents"};
const std::array<const char*, FadeInterpolationCount> cInterpolationShortNames = {
    "Linear", "Hermite [prev next]", "Hermite [prev]", "Hermite [next]", "Hermite [manual]"};

// Slot 0 is the main handle and slot I + 1 belongs to value I, so at most 21 values get a handle
// of their own. The table is shared by all commands of this kind and describes whichever one was
// painted or hit-tested last.
std::array<QRect, 22>& fadeAnfasserRects() {
    static std::array<QRect, 22> Rects;
    return Rects;
}

// The dragged command's values when the drag step began.
std::vector<float>& fadeDragReference() {
    static std::vector<float> Values;
    return Values;
}

// Button state seen by the previous drag step. It lets CommandMehrSpurModusVerarbeitung tell a
// fresh press from a button that is still held.
bool GFadeDragRightWasDown = false;

// Fixed notation with "." and the trailing zeros removed down to one decimal.
QString interpolationFactorText(double Value) {
    // Seven decimals are produced first and then cut: 1.5 becomes "1.5000000" and ends as "1.5",
    // while 2 stops at "2.0" because the loop refuses to remove the zero right after the point.
    QString Text = QString::number(Value, 'f', 7);
    while (Text.endsWith(QLatin1Char('0')) && !Text.endsWith(QStringLiteral(".0"))) Text.chop(1);
    return Text;
}

}  // namespace

// A number outside the table yields a null string, so callers may pass an unchecked value from a
// loaded record.
QString FadeInterpolationLongName(int Interpolation) {
    return Interpolation >= 0 && Interpolation < FadeInterpolationCount
               ? QString::fromLatin1(cInterpolationLongNames[size_t(Interpolation)])
               : QString();
}

QString FadeInterpolationShortName(int Interpolation) {
    return Interpolation >= 0 && Interpolation < FadeInterpolationCount
               ? QString::fromLatin1(cInterpolationShortNames[size_t(Interpolation)])
               : QString();
}

// Gives a null rectangle for an index outside the table and for a slot that has not been filled by
// painting or hit testing yet.
QRect FadeValuesAnfasserRect(int Index) {
    return Index >= 0 && Index < int(fadeAnfasserRects().size()) ? fadeAnfasserRects()[size_t(Index)] : QRect();
}

// ---------------------------------------------------------------------------
// Class object
// ---------------------------------------------------------------------------

QString TCustomSubTrackFadeValuesCommandClass::ClassName() const {
    return QStringLiteral("TCustomSubTrackFadeValuesCommand");
}

const TCustomCommandClass* TCustomSubTrackFadeValuesCommandClass::ClassParent() const {
    return &TCustomSubTrackCommand::Class();
}

TCustomCommand* TCustomSubTrackFadeValuesCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TCustomSubTrackFadeValuesCommand(AOwner);
}

const TCustomCommandClass& TCustomSubTrackFadeValuesCommandClass::CommandClass() const {
    return TCustomSubTrackFadeValuesCommand::Class();
}

const TCustomCommandClass& TCustomSubTrackFadeValuesCommandClass::MoveDauerAndStartZeitCommandClass() const {
    return TCustomSubTrackCommandClass::MoveDauerAndStartZeitCommandClass();
}

// ---------------------------------------------------------------------------
// Command
// ---------------------------------------------------------------------------

const TCustomCommandClass& TCustomSubTrackFadeValuesCommand::Class() {
    // The single instance matters beyond saving memory: LoadReferenceDataFromCommand compares
    // class objects by address to decide whether two commands have the same values.
    static const TCustomSubTrackFadeValuesCommandClass Instance;
    return Instance;
}

TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand(TCustomCommandListmanager* AOwner)
    : TCustomSubTrackFadeValuesCommand(AOwner, Class()) {}

TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand(TCustomCommandListmanager* AOwner,
                                                                   const TCustomCommandClass& AClass)
    : TCustomSubTrackCommand(AOwner, AClass) {
    PopupMenuKind = pmkMirevo_SetStatusCommand;
    // Has to follow the base constructor, which receives AClass, because the array sizes and
    // defaults are asked from the class object.
    InitArrays();
}

TCustomSubTrackFadeValuesCommand::~TCustomSubTrackFadeValuesCommand() {
    // Curves live as long as the registry; once it is gone there is nothing
    // to release.
    TCurve* Old = FCurve.exchange(nullptr);
    // The registry is tested before Old is dereferenced, since a curve must not be touched once
    // its registry is gone. The reference is given back only to a curve that belongs to the
    // current registry.
    if (Old && GlobalCurveManager && Old->ParentFileList() == GlobalCurveManager) Old->RemoveReference(this);
}

const TCustomSubTrackFadeValuesCommandClass& TCustomSubTrackFadeValuesCommand::ValuesClass() const {
    // Every class object of this family derives from the values class object.
    return static_cast<const TCustomSubTrackFadeValuesCommandClass&>(ClassType());
}

// Gives the three arrays the same length, which the index checks against ValueCount() rely on for
// the tangents as well. A negative count from the class is treated as zero values. Defaults are
// stored as they come, without the clamping of SetValue.
void TCustomSubTrackFadeValuesCommand::InitArrays() {
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    const int N = std::max(Cls.Num_Values(), 0);
    FValue.resize(size_t(N));
    for (int I = 0; I < N; ++I) FValue[size_t(I)] = Cls.DefaultValue(I);
    FValue_Tangent_Prev.assign(size_t(N), 0.0f);
    FValue_Tangent_Next.assign(size_t(N), 0.0f);
}

// The clamping entry point for values: stepping, loading and copying all end here. An index out of
// range is ignored, and nothing is repainted, which is what Setze_Value adds.
void TCustomSubTrackFadeValuesCommand::SetValue(int Index, float Value) {
    if (Index < 0 || Index >= ValueCount()) return;
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    FValue[size_t(Index)] = std::clamp(Value, Cls.MinValue(Index), Cls.MaxValue(Index));
}

float TCustomSubTrackFadeValuesCommand::GetValue(int Index) const {
    return Index >= 0 && Index < ValueCount() ? FValue[size_t(Index)] : 0.0f;
}

void TCustomSubTrackFadeValuesCommand::SetValueInt(int Index, int Value) { SetValue(Index, float(Value)); }

// Cuts toward zero instead of rounding, so 2.7 gives 2 and -2.7 gives -2.
int TCustomSubTrackFadeValuesCommand::GetValueInt(int Index) const { return int(std::trunc(GetValue(Index))); }

float TCustomSubTrackFadeValuesCommand::Value_Tangent_Prev(int Index) const {
    return Index >= 0 && Index < ValueCount() ? FValue_Tangent_Prev[size_t(Index)] : 0.0f;
}

float TCustomSubTrackFadeValuesCommand::Value_Tangent_Next(int Index) const {
    return Index >= 0 && Index < ValueCount() ? FValue_Tangent_Next[size_t(Index)] : 0.0f;
}

// Tangents have no limits in the class object, so unlike values they are stored unclamped.
void TCustomSubTrackFadeValuesCommand::SetValue_Tangent_Prev(int Index, float Value) {
    if (Index >= 0 && Index < ValueCount()) FValue_Tangent_Prev[size_t(Index)] = Value;
}

void TCustomSubTrackFadeValuesCommand::SetValue_Tangent_Next(int Index, float Value) {
    if (Index >= 0 && Index < ValueCount()) FValue_Tangent_Next[size_t(Index)] = Value;
}

// The layout tag moves only on a real change, so setting the same number again does not make the
// list look modified. The number itself is not range-checked; the name functions answer an unknown
// one with an empty string.
void TCustomSubTrackFadeValuesCommand::SetInterpolation(int Value) {
    if (Value == FInterpolation) return;
    FInterpolation = Value;
    IncListLayoutTag();
}

// Swaps the curve reference along with the name. An empty name, a missing registry or a name the
// registry does not resolve leaves the command with no curve and an empty name.
void TCustomSubTrackFadeValuesCommand::SetCurveName(const QString& Value) {
    if (Value == FCurveName) return;
    // The pointer is taken out before the reference is released, so a thread loading FCurve
    // afterwards no longer gets the curve that is being given up.
    if (TCurve* Old = FCurve.exchange(nullptr, std::memory_order_acq_rel)) Old->RemoveReference(this);
    FCurveName.clear();
    if (!Value.isEmpty() && GlobalCurveManager) {
        if (TCurve* New = GlobalCurveManager->Get_Curve(Value)) {
            // The reference is added and the name set before the pointer is published with release
            // order; a reader that loads it with acquire therefore sees a curve that is already
            // held. The name comes from the curve itself and may differ from the one passed in.
            New->AddReference(this);
            FCurveName = New->CurveName();
            FCurve.store(New, std::memory_order_release);
        }
    }
    IncListLayoutTag();
    // The curve is one of the files reported by UsedFileNamesToStringList, so changing it makes
    // the manager's list of commands with used files out of date.
    if (FParentCommandListManager) FParentCommandListManager->SetNeeds(cmnRecalcCommandsWithUsedFilesList);
}

void TCustomSubTrackFadeValuesCommand::CalcValuesAtPosition(int64_t Position, float* Destination, const float* Defaults,
                                                            int Count) {
    CalcFadeValueFor_CustomSubTrackSetValueCommand(this, Position, Destination, Defaults, Count, 0, nullptr, nullptr,
                                                   nullptr, -1);
}

// Exact float comparison is enough here because untouched values are unmodified copies of the
// class defaults. Curve, interpolation and tangents do not count.
bool TCustomSubTrackFadeValuesCommand::AllValuesAreDefault() const {
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    for (int I = 0; I < ValueCount(); ++I)
        if (FValue[size_t(I)] != Cls.DefaultValue(I)) return false;
    return true;
}

void TCustomSubTrackFadeValuesCommand::Setze_Value(float Value, int Index) {
    if (Index < 0 || Index >= ValueCount()) return;
    SetValue(Index, Value);
    Refresh();
}

// Computes the value after a number of steps without storing it. Adding gives V + Steps * Step; in
// multiplying mode V is scaled, so 0.5 with a step of 0.1 and two steps becomes 0.5 * 1.2 = 0.6,
// and a value of 0 stays 0.
float TCustomSubTrackFadeValuesCommand::SteppedValue(float V, int Index, int Steps) const {
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    double Step = Cls.AddValue();
    if (CallOr(EditModeServices().SwapYFineModeChecked, false) && GlobalMediaManager)
        Step *= GlobalMediaManager->YFine_Multiplikator();
    const double D = Cls.DefaultValue(Index);
    double New = CallOr(EditModeServices().ChangeValuesMulChecked, false) ? V * (Steps * Step + 1.0) : V + Steps * Step;
    // A step that would jump across the default stops on it. With default 1, value 0.95 and step
    // 0.1 the result is 1 instead of 1.05; the next step starts at the default itself, so neither
    // condition holds and it moves on to 1.1.
    if ((New > D && D > V) || (New < D && D < V)) New = D;
    return std::clamp(float(New), Cls.MinValue(Index), Cls.MaxValue(Index));
}

// The index is checked before SteppedValue runs, because that function asks the class object for
// default and limits of the index without checking it.
void TCustomSubTrackFadeValuesCommand::Add_Value(int Steps, int Index) {
    if (Index < 0 || Index >= ValueCount()) return;
    Setze_Value(SteppedValue(GetValue(Index), Index, Steps), Index);
}

// --- mode description --------------------------------------------------------------

QString TCustomSubTrackFadeValuesCommand::ValueLine(int Index, bool Detailed) const {
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    const float V = GetValue(Index);
    // The short form starts with a line break, to be appended to existing text, while the detailed
    // form ends with one, so detailed lines can follow each other directly.
    QString Line = Detailed ? QString() : QStringLiteral("\n");
    const QString Name = Used_Value_Names(Index);
    switch (Cls.ValueTypes(Index)) {
        case 0:
            Line += Name + QStringLiteral(": %1  ").arg(QString::number(double(V), 'f', 7));
            break;
        case 1:
            Line += Name + QStringLiteral(": %1  ").arg(qRound(double(V)));
            break;
        default:
            Line += Name + QStringLiteral("unknown ValueType!");
            break;
    }
    if (Detailed) {
        if (V == Cls.DefaultValue(Index)) Line += QStringLiteral(" (default)");
        Line += QStringLiteral("\n");
    }
    return Line;
}

// Builds the text in up to three parts chosen by the Level bits, each led by the base class's own
// text for that part. Each base call gets a single level bit, so its parts and the ones added here
// interleave in the right order.
QString TCustomSubTrackFadeValuesCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    QString Result;
    if (Level & ModeDescriptionLevel(gmdlFirst)) {
        Result += TCustomSubTrackCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlFirst));
        if (AMode == msmMirevoChangeValue) {
            const TEditParametersMode Mode =
                GlobalMediaManager ? GlobalMediaManager->EditParametersMode() : epmValues_ALL;
            if (Mode == epmValues_ALL) {
                for (int I = 0; I < Used_Num_Values(); ++I) Result += ValueLine(I, true);
            } else {
                // A mode other than epmValues_ALL is the value index plus one, so mode 3 means
                // value 2. The range check covers a mode left over from a command with more
                // values.
                const int I = int(Mode) - 1;
                if (I >= 0 && I < Used_Num_Values()) Result += ValueLine(I, true);
            }
        }
    }
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        Result += TCustomSubTrackCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlMiddle));
        if (!FCurveName.isEmpty()) Result += QStringLiteral("\nCurve: ") + FCurveName;
        if (FInterpolation != 0) {
            Result += QStringLiteral("\nInterpolation: ") + FadeInterpolationShortName(FInterpolation);
            if (FInterpolationfactor != 1.0f)
                Result += QStringLiteral("\nInterpolationfactor: ") + interpolationFactorText(FInterpolationfactor);
        }
        const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
        // The middle part lists only values that differ from their default, so an untouched
        // command adds no lines here.
        for (int I = 0; I < Used_Num_Values(); ++I)
            if (GetValue(I) != Cls.DefaultValue(I)) Result += ValueLine(I, false);
    }
    if (Level & ModeDescriptionLevel(gmdlLast))
        Result += TCustomSubTrackCommand::GetModeDescription(AMode, ModeDescriptionLevel(gmdlLast));
    return Result;
}

// --- painting -------------------------------------------------------------------------

void TCustomSubTrackFadeValuesCommand::PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int /*Ebene*/,
                                                          QPainter& SpurGraph) {
    // The band comes first so that the handles are drawn on top of it.
    PaintColorBand(Track, SpurGraph);
    PaintAnfasser(Track, SpurGraph);
}

void TCustomSubTrackFadeValuesCommand::PaintAnfasser(TBaseCustomSubTracksSpurControl* Track, QPainter& SpurGraph) {
    // Only the selected current command draws handles. This also keeps the shared rectangle table
    // filled by one command at a time during painting.
    if (!FSelected || !FParentCommandListManager || FParentCommandListManager->ActualCommand() != this) return;
    const int Channel = ClassType().UsesChannels() ? FChannelNr : -1;
    auto& Rects = fadeAnfasserRects();
    // A sub-channel count of 0 asks for the main handle instead of a handle for one value.
    Rects[0] = Rect_Anfasser_FadeValues(Track, Channel, 0, 0);
    Track->DrawAnfasser(SpurGraph, Rects[0], false);
    if (!ValuesClass().UseAnfasserPerValue()) return;
    // Limits the loop to the slots left after the main handle. The positions below still use the
    // full count, so the spacing does not change when the limit applies.
    const int Used = std::min(Used_Num_Values(), int(Rects.size()) - 1);
    for (int I = 0; I < Used; ++I) {
        Rects[size_t(I + 1)] = Rect_Anfasser_FadeValues(Track, Channel, I, Used_Num_Values());
        Track->DrawAnfasser(SpurGraph, Rects[size_t(I + 1)], true);
    }
}

void TCustomSubTrackFadeValuesCommand::PaintColorBand(TBaseCustomSubTracksSpurControl* Track, QPainter& SpurGraph) {
    if (!IsColorRGBa()) return;
    // The colour band: each column in the colour the values give there.
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    // The buffers below have a fixed size, so the number of values evaluated must not exceed their
    // capacity.
    const int N = std::min(Cls.Num_Values(), FadeValuesCapacity);
    if (N <= 0) return;
    const TSubTrackDrawVars& V = Track->DrawVars;
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const int Top = V.YTopPixel + 3;
    const int Bottom = V.YBottomPixel - 3;
    if (Bottom <= Top) return;
    // Restricts the loop to columns in the visible part of the track, because each column costs a
    // full evaluation of the values.
    const int From = std::max(V.StartPixel, 0);
    const int To = std::min(V.EndPixel - 1, Track->ClientWidth());
    std::array<float, FadeValuesCapacity> Values{};
    std::array<float, FadeValuesCapacity> Defaults{};
    for (int I = 0; I < N; ++I) Defaults[size_t(I)] = Cls.DefaultValue(I);
    const QColor Sim = Cls.SimColor();
    SpurGraph.save();
    for (int X = From; X <= To; ++X) {
        // Evaluating at the position of each column, and not once per command, is what makes fades
        // and curves visible as a colour gradient.
        CalcValuesAtPosition(T->PixelToPosition(X, false), Values.data(), Defaults.data(), N);
        auto Channel = [&](int I) {
            const float Full = Cls.FullColorValue(I);
            const float Clamped = std::clamp(Values[size_t(I)], Cls.MinValue(I), Cls.MaxValue(I));
            // Scales so that the full colour value becomes 255: with Full 1 a value of 0.5 gives
            // int(127.5) = 127. The outer clamp is needed where the allowed maximum lies above
            // Full, and a Full of 0 gives black instead of a division by zero.
            return Full != 0.0f ? std::clamp(int(Clamped * 255.0f / Full), 0, 255) : 0;
        };
        QColor C;
        // With three or four values the first three are taken as red, green and blue, and a fourth
        // has no effect on the band. For other counts the first value alone dims the class's
        // SimColor.
        if (N == 3 || N == 4) {
            C = QColor(Channel(0), Channel(1), Channel(2));
        } else {
            const float Full = Cls.FullColorValue(0);
            const double Share = Full != 0.0f ? std::clamp(double(Values[0]) / Full, 0.0, 1.0) : 0.0;
            C = QColor(int(Sim.red() * Share), int(Sim.green() * Share), int(Sim.blue() * Share));
        }
        SpurGraph.setPen(C);
        // drawLine includes both end points, so the last row is Bottom - 1.
        SpurGraph.drawLine(X, Top, X, Bottom - 1);
    }
    SpurGraph.restore();
}

// --- value handles -----------------------------------------------------------------------

QRect TCustomSubTrackFadeValuesCommand::Rect_Anfasser_FadeValues(TBaseCustomSubTracksSpurControl* Track, int Channel,
                                                                 int SubChannel, int SubChannelCount) {
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    const QSize Size = Track->AnfasserSize();
    const int Nr = SubTrackClass().SubTrackNr();
    const int StartPx = T->PositionToPixel(FPossibleStartZeit, false);
    int Right = T->PositionToPixel(FEndZeit, false);
    // A command narrower than the handle gets it centred: with a width of 4 and a handle of 10,
    // Right moves by 3, so the handle reaches 3 pixels past the command on both sides.
    if (Right - StartPx < Size.width()) Right += (Size.width() - (Right - StartPx)) / 2;
    const double SubTop = Track->SubTrackY(Nr);
    const double SubHeight = Track->SubTrackHeight(Nr);
    const int Channels = std::max(Track->SubTrackChannelCount(Nr), 1);
    double Top;
    // Channel -1, meaning no channels, and channel 0 share this branch. Value handles start one
    // handle height below the top, which leaves room for the main handle.
    if (Channel <= 0) {
        if (SubChannelCount <= 0)
            Top = Track->CalcCommandYPosVars(Nr, Channel).Top + 1;
        else
            Top = SubTop + 1 + Size.height() + SubHeight * SubChannel / SubChannelCount;
    } else {
        // Example with SubTop 100, SubHeight 80, 4 channels and handle height 8: channel 2 puts
        // the main handle at 100 + 1 + 40 = 141, and value 1 of 4 at 141 + 8 + 20 / 4 = 154.
        Top = SubTop + 1 + SubHeight * Channel / Channels;
        if (SubChannelCount > 0) Top += Size.height() + SubHeight / Channels * SubChannel / SubChannelCount;
    }
    return QRect(Right - Size.width(), int(std::trunc(Top)), Size.width(), Size.height());
}

// Guesses which value the main handle should edit. If exactly one value differs from its default,
// that one is chosen: 0, 0.5, 0 with defaults of 0 selects mode 2, the second value. Otherwise
// equal values select all of them, and a mixed state keeps the mode the user had. Classes with a
// handle per value always get all values here.
void TCustomSubTrackFadeValuesCommand::ChooseEditedValue() {
    const int Used = Used_Num_Values();
    if (!GlobalMediaManager || Used <= 1) return;
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    if (Cls.UseAnfasserPerValue()) {
        GlobalMediaManager->SetEditParametersMode(epmValues_ALL);
        return;
    }
    int Differing = -1;
    int DifferingCount = 0;
    bool AllEqual = true;
    for (int I = 0; I < Used; ++I) {
        if (GetValue(I) != Cls.DefaultValue(I)) {
            Differing = I;
            ++DifferingCount;
        }
        if (GetValue(I) != GetValue(0)) AllEqual = false;
    }
    if (DifferingCount == 1 && Differing + 1 < EditParametersModeCount)
        GlobalMediaManager->SetEditParametersMode(TEditParametersMode(Differing + 1));
    else if (AllEqual)
        GlobalMediaManager->SetEditParametersMode(epmValues_ALL);
}

// Hit test for the handles. Besides returning the mode it sets the cursor, the value to edit and
// the current command; the drag mode itself is entered only if the first button bit is set, so
// hovering has no lasting mode.
TMehrSpurmodus TCustomSubTrackFadeValuesCommand::CalcAnfasserMehrSpurModus(TBaseCustomSubTracksSpurControl* Track,
                                                                           int CalculationKind) {
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    if (!Track || !FSelected || Cls.AnfasserMode() == amNone || (CalculationKind != 0 && CalculationKind != 2))
        return msmIdle;
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    auto CursorOfMode = [&] {
        const int Mode = GlobalMediaManager ? int(GlobalMediaManager->EditParametersMode()) : 0;
        T->SetDefaultCursor(CursorEditParametersModeBase + Mode);
    };
    bool Hit = false;
    // The main handle is tested against the rectangle from the last paint, while the value handles
    // below are computed anew and written back to the table.
    if (fadeAnfasserRects()[0].contains(T->MausPos)) {
        // The value is chosen only while no button is down; otherwise a running drag could switch
        // to another value as the numbers change.
        if (T->MausKeys == 0) ChooseEditedValue();
        CursorOfMode();
        Hit = true;
    } else if (Cls.UseAnfasserPerValue() && Used_Num_Values() > 0) {
        const int Channel = ClassType().UsesChannels() ? FChannelNr : -1;
        const int Last = std::min(Used_Num_Values() - 1, 20);
        for (int I = 0; I <= Last && !Hit; ++I) {
            const QRect R = Rect_Anfasser_FadeValues(Track, Channel, I, Used_Num_Values());
            fadeAnfasserRects()[size_t(I + 1)] = R;
            if (!R.contains(T->MausPos)) continue;
            if (GlobalMediaManager) GlobalMediaManager->SetEditParametersMode(TEditParametersMode(I + 1));
            CursorOfMode();
            Hit = true;
        }
    }
    if (!Hit) return msmIdle;
    // Makes this the current command, which PaintAnfasser requires before it draws the handles.
    if (auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager)) Manager->SetActualCommand(this);
    if (T->MausKeys & 1) T->SetMehrSpurModus(msmMirevoChangeValue);
    return msmMirevoChangeValue;
}

// Handles one drag step: it reads the mouse distance, applies it as whole steps to this command
// and the other selected ones, and resets the mouse for the next call. Any mode other than value
// changing goes to the base class.
bool TCustomSubTrackFadeValuesCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    TMouseEditSpurControl* T = Track ? Track->SubTracksMouseTrack() : nullptr;
    if (!T || T->GetMehrSpurModus() != msmMirevoChangeValue)
        return TCustomSubTrackCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    const bool Right = (T->MausKeys & 2) != 0;
    const bool NewlyRight = Right && !GFadeDragRightWasDown;
    // Stored before the early returns below, so a held button counts as newly pressed only once
    // even when a call ends without a step.
    GFadeDragRightWasDown = Right;
    if (!T->MausMoved && !Right && !CallOr(EditModeServices().CtrlPressed, false)) return false;
    if (T->GetMehrSpurModusOnHold()) return true;
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    if (Cls.AnfasserMode() == amNone) return false;
    auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
    if (!Manager) return false;

    std::vector<float>& Reference = fadeDragReference();
    if (int(Reference.size()) < Used_Num_Values()) Reference.resize(size_t(Used_Num_Values()));
    // Taken before any value moves. This command is stepped first, so by the time the other
    // commands are compared its own values have already changed.
    for (int I = 0; I < Used_Num_Values(); ++I) Reference[size_t(I)] = GetValue(I);

    // A fresh right press during the drag moves on to the next value. Classes with a handle per
    // value are left out because there the handle decides.
    if (NewlyRight && !Cls.UseAnfasserPerValue() && GlobalMediaManager) {
        GlobalMediaManager->SwitchToNext_EditParametersMode(Used_Num_Values());
        T->SetDefaultCursor(CursorEditParametersModeBase + int(GlobalMediaManager->EditParametersMode()));
    }
    // Ten pixels make one step and upward movement is positive. The division cuts toward zero: 25
    // pixels up give 2 steps, 9 pixels give 0 and end the call before undo or values are touched.
    const int Steps = (Track->MausDownPos().y() - T->MausPos.y()) / 10;
    T->DeltaY = Steps;
    if (Steps == 0) return false;

    // The undo request must precede the changes so that it refers to the values before this step.
    if (TBaseCustomMehrSpurControl* Control = Manager->MehrSpurControl())
        if (TMehrSpurControlInProgress* InProgress = Control->InProgressControl())
            InProgress->SetMerkeUndoVersion(true, true);
    // The values change, not the command's place: the drag's end keeps them.
    T->EditChangedCommandValues = true;
    const TEditParametersMode Mode = GlobalMediaManager ? GlobalMediaManager->EditParametersMode() : epmValues_ALL;
    const int Used = Used_Num_Values();
    auto Step = [&](TCustomSubTrackFadeValuesCommand* C) {
        // Values are matched by index alone, so a command with a different number of values is
        // skipped.
        if (C->ValuesClass().Num_Values() != Cls.Num_Values()) return;
        for (int I = 0; I < Used; ++I) {
            if (Mode != epmValues_ALL && int(Mode) - 1 != I) continue;
            // Black channels of the other colour commands stay black.
            if (C != this && C->IsColorRGBa() && C->GetValue(I) <= C->ValuesClass().MinValue(I) &&
                C->GetValue(I) != Reference[size_t(I)])
                continue;
            C->Add_Value(Steps, I);
        }
    };
    if (CallOr(EditModeServices().SingleModeActive, false)) {
        Step(this);
    } else {
        Step(this);
        const TCustomCommandClass* Compatible = Cls.CompatibleParamsCommandClass();
        TSelCommandSearchStruct Search;
        for (TCustomCommand* C = Manager->FindFirstSelectedCommand(Compatible, Search); C;
             C = Manager->FindNextSelectedCommand(Search))
            if (C != this && C->ClassType().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()))
                Step(static_cast<TCustomSubTrackFadeValuesCommand*>(C));
    }
    Refresh();
    // Steps are measured from the down position, so the distance must start again at zero;
    // otherwise the next call would apply the same movement a second time.
    Track->SetMausToDownPos();
    return true;
}

// --- stored forms ---------------------------------------------------------------------

void TCustomSubTrackFadeValuesCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSubTrackCommand::WriteData(ZielDatei, Section);
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    // The value and tangent keys below come from the class object, so renaming a value there means
    // that LoadData no longer finds it in existing sections and falls back to the default.
    ZielDatei.WriteString(Section, QStringLiteral("Curve"), FCurveName);
    ZielDatei.WriteInteger(Section, QStringLiteral("Interpolation"), FInterpolation);
    ZielDatei.WriteFloat(Section, QStringLiteral("Interpolationfactor"), FInterpolationfactor);
    for (int I = 0; I < ValueCount(); ++I) ZielDatei.WriteFloat(Section, Cls.Value_Names(I), FValue[size_t(I)]);
    for (int I = 0; I < ValueCount(); ++I)
        ZielDatei.WriteFloat(Section, Cls.Value_Tangent_Prev_Names(I), FValue_Tangent_Prev[size_t(I)]);
    for (int I = 0; I < ValueCount(); ++I)
        ZielDatei.WriteFloat(Section, Cls.Value_Tangent_Next_Names(I), FValue_Tangent_Next[size_t(I)]);
}

void TCustomSubTrackFadeValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSubTrackCommand::LoadData(ZielDatei, Section);
    const TCustomSubTrackFadeValuesCommandClass& Cls = ValuesClass();
    // Going through the setter acquires the curve reference; assigning the name alone would leave
    // FCurve unset.
    SetCurveName(ZielDatei.ReadString(Section, QStringLiteral("Curve"), QString()));
    const int64_t Interpolation = ZielDatei.ReadInteger(Section, QStringLiteral("Interpolation"), 0);
    // The stored number is 64 bits wide. One that does not fit an int becomes 0, the linear case,
    // instead of being cut to an arbitrary number.
    SetInterpolation(Interpolation < INT32_MIN || Interpolation > INT32_MAX ? 0 : int(Interpolation));
    FInterpolationfactor = float(ZielDatei.ReadFloat(Section, QStringLiteral("Interpolationfactor"), 1.0));
    // A missing key yields the class default, and a stored value outside the current limits is
    // clamped by SetValue.
    for (int I = 0; I < ValueCount(); ++I)
        SetValue(I, float(ZielDatei.ReadFloat(Section, Cls.Value_Names(I), Cls.DefaultValue(I))));
    for (int I = 0; I < ValueCount(); ++I)
        FValue_Tangent_Prev[size_t(I)] = float(ZielDatei.ReadFloat(Section, Cls.Value_Tangent_Prev_Names(I), 0.0));
    for (int I = 0; I < ValueCount(); ++I)
        FValue_Tangent_Next[size_t(I)] = float(ZielDatei.ReadFloat(Section, Cls.Value_Tangent_Next_Names(I), 0.0));
}

// Fields are written without names or a count, all values first, then all previous tangents, then
// all next tangents. BinaryReadData depends on exactly this order and on the class still having
// the same number of values.
void TCustomSubTrackFadeValuesCommand::BinaryWriteData(TQMXFileStream& Datei) {
    TCustomSubTrackCommand::BinaryWriteData(Datei);
    Datei.WriteString(FCurveName);
    Datei.WriteInteger(FInterpolation);
    Datei.WriteFloat(FInterpolationfactor);
    for (const float V : FValue) Datei.WriteFloat(V);
    for (const float V : FValue_Tangent_Prev) Datei.WriteFloat(V);
    for (const float V : FValue_Tangent_Next) Datei.WriteFloat(V);
}

void TCustomSubTrackFadeValuesCommand::BinaryReadData(TQMXFileStream& Datei) {
    TCustomSubTrackCommand::BinaryReadData(Datei);
    // The whole body first: a short record changes no value.
    Datei.ClearReadError();
    const QString CurveName = Datei.ReadString();
    const int32_t Interpolation = Datei.ReadInteger();
    const double Factor = Datei.ReadFloat();
    const size_t N = FValue.size();
    // Each float takes 8 bytes in the stream and there are three arrays, so 4 values need at least
    // 96 remaining bytes.
    if (Datei.Size() - Datei.Position() < int64_t(N) * 8 * 3)
        throw ECommandReadError("the record ends before its values");
    std::vector<double> Read(N * 3);
    for (double& V : Read) V = Datei.ReadFloat();
    if (Datei.ReadError()) throw ECommandReadError("the record of the values is damaged");
    SetCurveName(CurveName);
    SetInterpolation(Interpolation);
    FInterpolationfactor = float(Factor);
    for (size_t I = 0; I < N; ++I) {
        // Read holds the three arrays one after another: with N = 3, value 1 is at index 1, its
        // previous tangent at 4 and its next tangent at 7.
        SetValue(int(I), float(Read[I]));
        FValue_Tangent_Prev[I] = float(Read[N + I]);
        FValue_Tangent_Next[I] = float(Read[2 * N + I]);
    }
    // A linked client finds the curve where its search paths put the server's files.
    if (Curve() && CallOr(InstanceLinkServices().NETClientIsIdentified, false) && GlobalSearchPathManager) {
        const QString Found = GlobalSearchPathManager->SearchFile2(FCurveName, true, true, false, true);
        if (!Found.isEmpty() && Found != FCurveName) SetCurveName(Found);
    }
}

void TCustomSubTrackFadeValuesCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TCustomSubTrackCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    if (!ACommand || !ACommand->ClassType().InheritsFrom(TCustomSubTrackFadeValuesCommand::Class())) return;
    auto* Source = static_cast<TCustomSubTrackFadeValuesCommand*>(ACommand);
    SetCurveName(Source->FCurveName);
    SetInterpolation(Source->FInterpolation);
    FInterpolationfactor = Source->FInterpolationfactor;
    if (&Source->ClassType() == &ClassType())
        for (int I = 0; I < ValuesClass().Num_Values(); ++I) SetValue(I, Source->GetValue(I));
}

// Adds the curve to the files the command depends on. The result is true if the base class or this
// command reported a file, so the base result must not be overwritten with false.
bool TCustomSubTrackFadeValuesCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    bool Result = TCustomSubTrackCommand::UsedFileNamesToStringList(AStringList);
    if (!FCurveName.isEmpty()) {
        AStringList.append(FCurveName);
        Result = true;
    }
    return Result;
}
