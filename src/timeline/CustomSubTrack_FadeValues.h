#pragma once
// Value (fade) commands: TCustomSubTrackFadeValuesCommand holds Num_Values
// float values per class, a start-side and an end-side tangent per value, an
// interpolation mode with its factor and an optional curve. It is the base of
// every value command and of every command of the wave and visual tracks.
//
// CalcFadeValueFor_CustomSubTrackSetValueCommand(List) turns the commands of
// one list into values at a play position: held, faded linearly, or along a
// cubic Hermite segment whose tangents may follow the neighbouring commands,
// reshaped by the curve. The render, audio and main threads call it every
// frame at the same time: it takes no lock of its own, allocates nothing,
// changes neither the list nor the commands, and works in fixed arrays on the
// stack. Keeping evaluation apart from editing is the callers' matter
// (command access, the transport's playback section).

#include "timeline/CustomSubTrack_Command.h"

#include <QColor>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TCurve;

// The value indices one evaluation can address: 0..500.
constexpr int FadeValuesCapacity = 501;
// The cursor of an edit-parameters mode: this number plus the mode.
constexpr int CursorEditParametersModeBase = 140;
// The handle rectangles the last paint registered: entry 0 the main handle
// of the actual command, entry i + 1 the handle of value i. Main thread.
QRect FadeValuesAnfasserRect(int Index);

// Interpolation modes of value commands (the integer property Interpolation).
enum TFadeInterpolation : int {
    fiLinear = 0,
    fiHermitePrevNext = 1,
    fiHermitePrev = 2,
    fiHermiteNext = 3,
    fiHermiteManual = 4,
};
constexpr int FadeInterpolationCount = 5;
// "OFF, linear" ... and "Linear" ...; empty out of range.
QString FadeInterpolationLongName(int Interpolation);
QString FadeInterpolationShortName(int Interpolation);

// Whether a command shows a value handle that can be dragged up and down.
enum TAnfasserMode { amNone, amUpDown };

// Live input laid over evaluated values (the interactivity of the control
// subsystem implements it).
class TQMX_InteractivityValueClass {
public:
    virtual ~TQMX_InteractivityValueClass() = default;
    // Applies the queued input to up to its own number of Values in place;
    // CurrentTime null: the live clock's position. True when input was applied.
    virtual bool Calculate(float* Values, int Count, const int64_t* CurrentTime, bool AllowChanges) = 0;
};

// --- the class object ----------------------------------------------------------

class TCustomSubTrackFadeValuesCommandClass : public TCustomSubTrackCommandClass {
public:
    QString ClassName() const override;
    const TCustomCommandClass* ClassParent() const override;
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    const TCustomCommandClass* CompatibleParamsCommandClass() const override { return &CommandClass(); }
    const TCustomCommandClass& MoveDauerAndStartZeitCommandClass() const override;
    QString CommandName() const override { return QStringLiteral("Set-value"); }
    int ZeichenEbenen() const override { return 0; }

    // The step of one mouse step.
    virtual double AddValue() const { return 0.01; }
    // 0 float, 1 integer.
    virtual int ValueTypes(int /*Index*/) const { return 0; }
    virtual QString Value_Names(int Index) const { return QStringLiteral("Value_") + QString::number(Index); }
    virtual QString Value_Tangent_Prev_Names(int Index) const { return QStringLiteral("TP.") + Value_Names(Index); }
    virtual QString Value_Tangent_Next_Names(int Index) const { return QStringLiteral("TN.") + Value_Names(Index); }
    virtual float DefaultValue(int /*Index*/) const { return 0.0f; }
    virtual float MinValue(int /*Index*/) const { return 0.0f; }
    virtual float MaxValue(int /*Index*/) const { return 1.0f; }
    // The value that means full intensity when values show as a colour.
    virtual float FullColorValue(int /*Index*/) const { return 1.0f; }
    virtual bool SimAsLine() const { return false; }
    virtual QColor SimColor() const { return QColor(255, 255, 255); }
    // Start values whose value x 100 is a multiple of this start from 0
    // (rotation classes: 36000); 0 = off.
    virtual int Mul100Modulo() const { return 0; }
    virtual int Num_Values() const { return 0; }
    virtual TAnfasserMode AnfasserMode() const { return amNone; }
};

// --- the command -----------------------------------------------------------------

class TCustomSubTrackFadeValuesCommand : public TCustomSubTrackCommand {
public:
    explicit TCustomSubTrackFadeValuesCommand(TCustomCommandListmanager* AOwner);
    ~TCustomSubTrackFadeValuesCommand() override;
    static const TCustomCommandClass& Class();
    const TCustomSubTrackFadeValuesCommandClass& ValuesClass() const;

    // --- values (indices outside the array are ignored / read as 0) -----------
    // A change raises the list's layout tag: the list copies of the
    // evaluation keep the interpolation (and the curve).
    virtual void SetInterpolation(int Value);
    int Interpolation() const { return FInterpolation; }
    float Interpolationfactor() const { return FInterpolationfactor; }
    void SetInterpolationfactor(float Value) { FInterpolationfactor = Value; }
    // Clamped to MinValue..MaxValue of the index.
    virtual void SetValue(int Index, float Value);
    virtual float GetValue(int Index) const;
    float Value(int Index) const { return GetValue(Index); }
    virtual void SetValueInt(int Index, int Value);
    // Truncated toward zero.
    virtual int GetValueInt(int Index) const;
    float Value_Tangent_Prev(int Index) const;
    float Value_Tangent_Next(int Index) const;
    void SetValue_Tangent_Prev(int Index, float Value);
    void SetValue_Tangent_Next(int Index, float Value);
    int ValueCount() const { return static_cast<int>(FValue.size()); }
    // The first element of each array, for callers that evaluate or edit
    // them in place (null for a class without values).
    float* AddressOfValues() { return FValue.empty() ? nullptr : FValue.data(); }
    float* AddressOfValues_Tangent_Prev() { return FValue_Tangent_Prev.empty() ? nullptr : FValue_Tangent_Prev.data(); }
    float* AddressOfValues_Tangent_Next() { return FValue_Tangent_Next.empty() ? nullptr : FValue_Tangent_Next.data(); }
    // The stored values without the accessors, for the evaluation (ValueCount
    // entries each; the arrays are only replaced on creation).
    const float* StoredValues() const { return FValue.data(); }
    const float* StoredTangentsPrev() const { return FValue_Tangent_Prev.data(); }
    const float* StoredTangentsNext() const { return FValue_Tangent_Next.data(); }

    // The curve (any thread; curves stay open until the program ends).
    TCurve* Curve() const { return FCurve.load(std::memory_order_acquire); }
    const QString& CurveName() const { return FCurveName; }
    // Releases the old curve and asks the curve manager for the new one; a
    // name whose curve cannot be had leaves the command without curve. Raises
    // the list's layout tag, as SetInterpolation does.
    void SetCurveName(const QString& Value);

    // The values this command alone gives at Position (first index 0).
    virtual void CalcValuesAtPosition(int64_t Position, float* Destination, const float* Defaults, int Count);
    virtual bool IsColorRGBa() const { return false; }
    // Every value equals its default exactly.
    bool AllValuesAreDefault() const;
    // SetValue then Refresh.
    void Setze_Value(float Value, int Index);
    // Steps one value by Steps mouse steps (see the stepping rules).
    void Add_Value(int Steps, int Index);
    // The stepping of V (default D) by Steps steps of Step, limited to the
    // value's range; crossing the default stops at it.
    float SteppedValue(float V, int Index, int Steps) const;

    // --- value handles ---------------------------------------------------------
    // The rectangle of a value handle at the command's end (SubChannelCount
    // 0: the main handle).
    QRect Rect_Anfasser_FadeValues(TBaseCustomSubTracksSpurControl* Track, int Channel, int SubChannel,
                                   int SubChannelCount);
    TMehrSpurmodus CalcAnfasserMehrSpurModus(TBaseCustomSubTracksSpurControl* Track, int CalculationKind) override;
    bool CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) override;

    // --- overrides ---------------------------------------------------------------
    int Used_Num_Values() const override { return ValuesClass().Num_Values(); }
    QString Used_Value_Names(int Index) const override { return ValuesClass().Value_Names(Index); }
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    void PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene, QPainter& SpurGraph) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;

protected:
    TCustomSubTrackFadeValuesCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    void InitArrays();
    void PaintColorBand(TBaseCustomSubTracksSpurControl* Track, QPainter& SpurGraph);
    void PaintAnfasser(TBaseCustomSubTracksSpurControl* Track, QPainter& SpurGraph);
    // Chooses the edited value when the pointer rests on the main handle.
    void ChooseEditedValue();
    // One short or detailed line of a value for the mode description.
    QString ValueLine(int Index, bool Detailed) const;

    // What an evaluation reads sits together, ahead of the rest.
    float FInterpolationfactor = 1.0f;
    int FInterpolation = 0;
    std::atomic<TCurve*> FCurve{nullptr};
    std::vector<float> FValue;
    std::vector<float> FValue_Tangent_Prev;
    std::vector<float> FValue_Tangent_Next;
    QString FCurveName;
};

// --- evaluation -----------------------------------------------------------------

// The values of the command in force at Position in List (of a value-command
// class) into Destination[First..First+Count-1]; Defaults (null: all 0.0)
// where no command is in force. Changed (when given) is set when a value
// moved by more than the float step above epsilon; Targets (when given)
// receives the command's own values. Channel -1: the whole list, else that
// channel. FadeFrom (null: Defaults) holds the values in force before the
// list's first command: that command's fade starts from them. Answers the
// command in force or null.
TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommandList(TCommandList* List, int64_t Position,
                                                                   float* Destination, const float* Defaults, int Count,
                                                                   int First, bool* Changed, float* Targets,
                                                                   TQMX_InteractivityValueClass* Interactivity,
                                                                   int Channel, const float* FadeFrom = nullptr);
// The arguments of one evaluation of a whole list (Channel -1), as the list
// evaluation above takes them.
struct TFadeValuesRequest {
    float* Destination = nullptr;
    const float* Defaults = nullptr;
    int Count = 0;
    int First = 0;
    bool* Changed = nullptr;
    float* Targets = nullptr;
    TQMX_InteractivityValueClass* Interactivity = nullptr;
    const float* FadeFrom = nullptr;
};

struct TFadeListCopy;

// What the usual evaluation from a list copy reads of one command: its start,
// its fade duration (also as a double, as the fade factor divides by it), its
// curve, where its values and those of the command before it (null: none) are
// stored, and how many values a call may ask for when the command holds them
// and when it fades them linearly (0: none, e.g. for another interpolation;
// the general evaluation takes such a call).
struct TFadeCommandLayout {
    int64_t Start = 0;
    int64_t D = 0;
    double DividedBy = 0;
    const float* Values = nullptr;
    TCustomCommand* Command = nullptr;
    const float* PrevValues = nullptr;
    TCurve* Curve = nullptr;
    int HoldLimit = 0;
    int FadeLimit = 0;
};

// A caller's own evaluator of whole lists, for callers that evaluate the same
// list again and again (a device's slot, a waveform's volume points): it keeps
// its own copy of the layout of the list it evaluated last and where in it the
// last position was, so a call that stays in the command of the call before
// costs a few comparisons. Answers exactly what the list evaluation answers
// for the same request. It serves the first thread that calls it; a call from
// any other thread is handed to the list evaluation. A copy of an evaluator
// starts empty.
class alignas(64) TFadeListEvaluator {
public:
    TFadeListEvaluator();
    ~TFadeListEvaluator();
    TFadeListEvaluator(const TFadeListEvaluator&);
    TFadeListEvaluator& operator=(const TFadeListEvaluator&);

    inline TCustomCommand* Evaluate(TCommandList* List, int64_t Position, const TFadeValuesRequest& Request);

private:
    // Tells the threads apart: the calling thread's own pointer.
    static const void* ThreadMark() { return __builtin_thread_pointer(); }

    // Everything but the usual call: the first call, another list, an edit,
    // another thread.
    [[gnu::noinline]] TCustomCommand* EvaluateOther(TCommandList* List, int64_t Position,
                                                    const TFadeValuesRequest& Request);
    // The usual call with targets or live input.
    [[gnu::noinline]] TCustomCommand* EvaluateExtras(TCommandList* List, int64_t Position,
                                                     const TFadeValuesRequest& Request);

    // Takes what the usual call reads from the copy's last answer, for
    // Request at Position: the layout of its command and the leaf that ends
    // such a call, with the positions where that leaf holds.
    void TakeHint(const TFadeListCopy& Copy, int64_t Position, const TFadeValuesRequest& Request);

    // The end of the usual call, chosen when the hint was taken: writes the
    // values from the layout and answers the command in force.
    using TLeaf = TCustomCommand* (*)(const TFadeCommandLayout& Layout, int64_t Position,
                                      const TFadeValuesRequest& Request);

    // What the usual call reads, together and apart from the copy (so that
    // it reads neither the copy nor its entries), its checks in the first
    // cache line and what its leaf reads in the second: the copy's list (null
    // while the copy serves none), its serial and tag, the request that
    // fitted last (its value range, whether it asked for
    // Changed, its destination), the positions that give the copy's last
    // answer (FHintFrom <= position < FHintFrom + FHintWidth; empty: none
    // yet) and the layout of its command (no command: none in force). The
    // positions are narrowed to those where the command in force is in its
    // fade, or after it, as FLeaf takes it, which was chosen for the fitting
    // request; any other request takes the other way, and a command that the
    // leaves do not take finds the positions empty.
    std::atomic<const void*> FOwner{nullptr};
    const TCommandList* FList = nullptr;
    int64_t FHintFrom = 0;
    uint64_t FHintWidth = 0;
    uint32_t FTag = 0;
    bool FFitChanged = false;
    uint64_t FSerial = 0;
    int FFitFirst = 0;
    int FFitCount = 0;
    const float* FDest = nullptr;
    TLeaf FLeaf = nullptr;
    TFadeCommandLayout FHint;
    std::unique_ptr<TFadeListCopy> FCopy;
};

// Inline, so that the caller's request is known where the call is made.
inline TCustomCommand* TFadeListEvaluator::Evaluate(TCommandList* List, int64_t Position,
                                                    const TFadeValuesRequest& Request) {
    // The usual call first: this thread's evaluator, the list of the call
    // before unchanged (FList is null while the copy serves no list), the
    // request of the kind that fitted last, a position where the leaf taken
    // with the last answer ends the call alike. A list marked for its
    // sorting has raised its tag since (it is marked before the tag is
    // raised, and the copy was taken from it unmarked).
    // The request's fields are read ahead of the atomic reads, so that what
    // the caller knows where the call is made needs no reading at all; the
    // fields of the evaluator only once it serves this thread.
    const float* const Destination = Request.Destination;
    const int First = Request.First;
    const int Count = Request.Count;
    const bool WithChanged = Request.Changed != nullptr;
    const bool Extras = (uintptr_t(Request.Targets) | uintptr_t(Request.Interactivity)) != 0;
    if (FOwner.load(std::memory_order_relaxed) == ThreadMark() && List == FList &&
        uint64_t(Position) - uint64_t(FHintFrom) < FHintWidth && Destination == FDest && First == FFitFirst &&
        Count == FFitCount && WithChanged == FFitChanged && List->Serial() == FSerial && List->LayoutTag() == FTag) {
        if (Extras) return EvaluateExtras(List, Position, Request);
        // Nothing here throws (the curve's sampling does not either).
        return FLeaf(FHint, Position, Request);
    }
    return EvaluateOther(List, Position, Request);
}

// The same for one command (null: the defaults). Channel is not used.
TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommand(TCustomCommand* Command, int64_t Position,
                                                               float* Destination, const float* Defaults, int Count,
                                                               int First, bool* Changed, float* Targets,
                                                               TQMX_InteractivityValueClass* Interactivity, int Channel,
                                                               const float* FadeFrom = nullptr);
