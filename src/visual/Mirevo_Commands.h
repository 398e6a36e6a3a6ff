#pragma once
// The visual value commands: TMirevoCustomFadeValuesCommand, the base of
// every command of the visual tracks, its six family bases (colour, position,
// scale, rotation, set-parameters, load-object) and the 38 concrete classes
// with their fixed class ids. The render devices pull their values from the
// command lists of these classes each frame.

#include "timeline/CustomSubTrack_FadeValues.h"

#include <QString>

#include <vector>

class TSectionItemDatei;
class IRenderDevice;

// The two visual track classes.
extern const TClassRef TMirevoGlobalSpurControl_ClassRef;
extern const TClassRef TMirevoObjectSpurControl_ClassRef;
// Object track addresses 0..299.
constexpr int MirevoObject_MAXAddress = 299;
// The default camera Z: -0.5 / tan(14 degrees).
constexpr float MirevoDefaultCameraZ = -2.0053904f;

// The log routine of the visual tracks and their commands.
void TrackHintText(const QString& Text);

// --- class objects -------------------------------------------------------------------

class TMirevoCustomFadeValuesCommandClass : public TCustomSubTrackFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomFadeValuesCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    TCustomCommand* Create(TCustomCommandListmanager*) const override { return nullptr; }
    const TCustomCommandClass& CommandClass() const override;
    const TCustomCommandClass& MoveDauerAndStartZeitCommandClass() const override;
    const TClassRef& SpurControlClass() const override { return TMirevoObjectSpurControl_ClassRef; }
    const TClassRef& DeviceControlClass() const override;
    int CommandClass_GUID() const override { return -1; }
    int MINAddress() const override { return 0; }
    int MAXAddress() const override { return MirevoObject_MAXAddress; }
    QString CommandSpurTypInfo() const override { return QStringLiteral("mirevo-Object track"); }
};

// The family bases' value contracts.
class TMirevoCustomFadeColorValueCommandClass : public TMirevoCustomFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomFadeColorValueCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    int Num_Values() const override { return 3; }
    QString Value_Names(int Index) const override;
    float DefaultValue(int) const override { return 0.0f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

class TMirevoCustomFadePositionCommandClass : public TMirevoCustomFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomFadePositionCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    int Num_Values() const override { return 3; }
    QString Value_Names(int Index) const override;
    float DefaultValue(int) const override { return 0.0f; }
    float MinValue(int) const override { return -3.4E38f; }
    float MaxValue(int) const override { return 3.4E38f; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

class TMirevoCustomFadeScaleCommandClass : public TMirevoCustomFadePositionCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomFadeScaleCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    float DefaultValue(int) const override { return 1.0f; }
};

class TMirevoCustomFadeRotationCommandClass : public TMirevoCustomFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomFadeRotationCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    int Num_Values() const override { return 3; }
    QString Value_Names(int Index) const override;
    float DefaultValue(int) const override { return 0.0f; }
    float MinValue(int) const override { return -36000.0f; }
    float MaxValue(int) const override { return 36000.0f; }
    double AddValue() const override { return 1.0; }
    int Mul100Modulo() const override { return 36000; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

class TMirevoCustomSetParametersCommandClass : public TMirevoCustomFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomSetParametersCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    bool Dauer_IsFixed() const override { return true; }
    const TCustomCommandClass* CompatibleParamsCommandClass() const override;
};

class TMirevoCustomLoadObjectCommandClass : public TMirevoCustomFadeValuesCommandClass {
public:
    QString ClassName() const override { return QStringLiteral("TMirevoCustomLoadObjectCommand"); }
    const TCustomCommandClass* ClassParent() const override;
    // Load-object commands keep their fade areas and preload while scaled
    // (Mirevo_LoadObjectEditing.cpp).
    TCommandScalerDataClass CommandScalerDataClass() const override;
};

// --- commands --------------------------------------------------------------------------

class TMirevoCustomFadeValuesCommand : public TCustomSubTrackFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();
    // The render device of the command's address (the global device for the
    // global track's classes); none without a visual output manager.
    IRenderDevice* Device() const;
    // Reads the command, then brings values of older project versions to the
    // current meaning. A file whose version could not be read (0) gets no
    // fix-up and a log line.
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    // The version fix-ups alone (Version: the file's version).
    void ApplyVersionFixUps(double Version);
    // The load-object command of the object tracks that spans this command
    // without overlapping a neighbour (Mirevo_ReferenceSearch.cpp):
    // SearchAddress -1 is the own address; AllowSearch tries the addresses
    // around the start address (AddressDiff 0) or the one at AddressDiff;
    // CheckForHasVisibleDataToDraw takes only a command that shows
    // something. BaseCommand is set only when one is found.
    bool FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int SearchAddress, bool AllowSearch,
                                        bool CheckForHasVisibleDataToDraw, int& AddressDiff, int& ConnectionDiff,
                                        bool& FoundDirect) override;
    // The address clamp, then: where a load-object command would take the
    // command at its new address, the move is refused (DeltaY 0) unless that
    // load-object command moves along (in progress and allowed to change its
    // address) or, for a move of the selected commands, is selected.
    void CheckMoveAddressDeltaY(int& DeltaY, bool TrueCommandsInProgress_FalseSelected) override;

protected:
    TMirevoCustomFadeValuesCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};

class TMirevoCustomFadeColorValueCommand : public TMirevoCustomFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();
    bool IsColorRGBa() const override { return true; }

protected:
    using TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand;
};

class TMirevoCustomFadePositionCommand : public TMirevoCustomFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();

protected:
    using TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand;
};

class TMirevoCustomFadeScaleCommand : public TMirevoCustomFadePositionCommand {
public:
    static const TCustomCommandClass& Class();

protected:
    using TMirevoCustomFadePositionCommand::TMirevoCustomFadePositionCommand;
};

class TMirevoCustomFadeRotationCommand : public TMirevoCustomFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();

protected:
    using TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand;
};

class TMirevoCustomSetParametersCommand : public TMirevoCustomFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();
    // A set-parameters command has no duration.
    void SetDauer(int64_t Value) override;
    // Whether the command sets nothing but defaults (classes with a
    // parameter record answer for it); a command that sets something is
    // shaded on the track up to the next command.
    virtual bool AllValuesAreDefault() const { return true; }
    // A block at the start, never wider than the row is high, with the
    // start marker (Mirevo_SetParametersPaint.cpp).
    void Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& SpurGraph) override;
    // The block is what the pointer hits (the row's fade-values test while
    // the row is hidden).
    bool IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos, QRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    // The marker's kind (0: the triangle at the top).
    virtual int PaintMethod() const { return 0; }
    // The pixel extent of the block: start x, right edge and the start
    // pixel of the next command (its client width without one).
    struct TBlockPixels {
        int X = 0, Right = 0, NextStart = 0;
    };
    TBlockPixels BlockPixels(TBaseCustomSubTracksSpurControl* Track, int Top, int Bottom);

protected:
    using TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand;
};

class TMirevoCustomLoadObjectCommand : public TMirevoCustomFadeValuesCommand {
public:
    static const TCustomCommandClass& Class();
    // A reload asked for while command updates were off; answers and clears it.
    bool CheckForReload_MissedInUpdateCommands_Mode_OFF();

protected:
    using TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand;
    bool FReload_CalledInUpdateCommands_Mode_OFF = false;
};

// The concrete classes (class ids in the catalogue of Mirevo_Commands.cpp).
#define ZEL_MIREVO_COMMAND(Name, Base)                                                                       \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        explicit Name(TCustomCommandListmanager* AOwner) : Base(AOwner, Name::Class()) {}                    \
        static const TCustomCommandClass& Class();                                                           \
                                                                                                             \
    protected:                                                                                               \
        Name(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass) : Base(AOwner, AClass) {} \
    };

// TMirevoObjectLoadObjectCommand: visual/Mirevo_LoadObjectCommand.h (included below).
class TMirevoObjectLoadObjectCommand;
ZEL_MIREVO_COMMAND(TMirevoObjectFadeColorRGBCommand, TMirevoCustomFadeColorValueCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectFadeColorACommand, TMirevoObjectFadeColorRGBCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectFadePositionCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectFadeRotationCommand, TMirevoCustomFadeRotationCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectFadeScaleCommand, TMirevoCustomFadeScaleCommand)
// TMirevoObjectSetParametersCommand: visual/Mirevo_ParameterCommands.h (included below).
class TMirevoObjectSetParametersCommand;
ZEL_MIREVO_COMMAND(TMirevoMaskCoordsFadePositionCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoMaskCoordsFadeScaleCommand, TMirevoCustomFadeScaleCommand)
ZEL_MIREVO_COMMAND(TMirevoMaskCoordsFadeRotationCommand, TMirevoCustomFadeRotationCommand)
// TMirevoModifierLoadObjectCommand: visual/Mirevo_ModifierLoadObjectCommand.h (included below).
class TMirevoModifierLoadObjectCommand;
ZEL_MIREVO_COMMAND(TMirevoModifierFadePositionCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoModifierFadeEffectOffsetCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoModifierFadeScaleCommand, TMirevoCustomFadeScaleCommand)
ZEL_MIREVO_COMMAND(TMirevoModifierFadeEffectFactorCommand, TMirevoCustomFadeScaleCommand)
ZEL_MIREVO_COMMAND(TMirevoModifierFadeRotationCommand, TMirevoCustomFadeRotationCommand)
ZEL_MIREVO_COMMAND(TMirevoSceneCameraFadePositionCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoSceneCameraFadeRotationCommand, TMirevoCustomFadeRotationCommand)
// TMirevoLightSetParametersCommand: visual/Mirevo_ParameterCommands.h (included below).
class TMirevoLightSetParametersCommand;
ZEL_MIREVO_COMMAND(TMirevoLightFadeColorCommand, TMirevoCustomFadeColorValueCommand)
ZEL_MIREVO_COMMAND(TMirevoLightFadePositionCommand, TMirevoCustomFadePositionCommand)
ZEL_MIREVO_COMMAND(TMirevoLightFadeRotationCommand, TMirevoCustomFadeRotationCommand)
ZEL_MIREVO_COMMAND(TMirevoLightFadeParametersCommand, TMirevoCustomFadeScaleCommand)
// TMirevoObjectFadeParametersCommand: visual/Mirevo_ParameterCommands.h (included below).
class TMirevoObjectFadeParametersCommand;
ZEL_MIREVO_COMMAND(TMirevoGlobalFadeBackgroundColorCommand, TMirevoCustomFadeColorValueCommand)
// TMirevoObjectFadeMasksCommand: visual/Mirevo_FadeMasksCommand.h (included below).
class TMirevoObjectFadeMasksCommand;
ZEL_MIREVO_COMMAND(TMirevoSceneFadeParametersCommand, TMirevoCustomFadeValuesCommand)
ZEL_MIREVO_COMMAND(TMirevoGlobalFadeBackgroundAlphaCommand, TMirevoCustomFadeColorValueCommand)
ZEL_MIREVO_COMMAND(TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand,
                   TMirevoCustomFadeColorValueCommand)
// TMirevoGlobalSetCaptureCommandsCommand: visual/Mirevo_CaptureCommands.h (included below).
class TMirevoGlobalSetCaptureCommandsCommand;
// TMirevostreamingMEDIAVideoOffsetCommand: visual/Mirevo_ParameterCommands.h (included below).
class TMirevostreamingMEDIAVideoOffsetCommand;
// The shader commands: visual/Mirevo_ShaderCommands.h (included below).
class TMirevoShaderFadeAllValuesCommand;
class TMirevoCustomShaderFadeValueCommand;
class TMirevoShaderFadeValueCommand;
ZEL_MIREVO_COMMAND(TMirevoObjectRenderTargetClearColorRGBCommand, TMirevoCustomFadeColorValueCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectRenderTargetClearColorACommand, TMirevoCustomFadeColorValueCommand)
ZEL_MIREVO_COMMAND(TMirevoObjectRenderTargetMotionBlurFactorCommand, TMirevoCustomFadeColorValueCommand)
// TMirevoInteractivitySettingsCommand: visual/Mirevo_InteractivityCommand.h (included below).
class TMirevoInteractivitySettingsCommand;
// "Audio: volume": the volumes of up to 20 channels of the object's media,
// one handle lane per channel of the wave mixer.
class TMirevoObjectAudioVolumeCommand : public TMirevoCustomFadeValuesCommand {
public:
    explicit TMirevoObjectAudioVolumeCommand(TCustomCommandListmanager* AOwner)
        : TMirevoCustomFadeValuesCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class();
    // The wave mixer's channels (2 without a mixer), at most 20.
    int Used_Num_Values() const override;
    // "[0] Left", "[1] Right", ... for the mixer's channels, else the base names.
    QString Used_Value_Names(int Index) const override;

protected:
    TMirevoObjectAudioVolumeCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
        : TMirevoCustomFadeValuesCommand(AOwner, AClass) {}
};

#undef ZEL_MIREVO_COMMAND

// The 38 concrete classes in class-id order.
const std::vector<const TCustomCommandClass*>& MirevoCommandClasses();
// The classes each visual track offers: the global track's four, the object
// tracks' thirty-four, in class-id order; each class's subtrack row is its
// place in its list plus one.
const std::vector<const TCustomCommandClass*>& MirevoGlobalTrackCommandClasses();
const std::vector<const TCustomCommandClass*>& MirevoObjectTrackCommandClasses();
// Announces the 38 classes to the command-class registry; the number announced.
int RegisterMirevoCommandClasses();

// The load-object command of the object tracks.
#include "visual/Mirevo_LoadObjectCommand.h"  // IWYU pragma: export
// The object and light set-parameters commands.
#include "visual/Mirevo_ParameterCommands.h"  // IWYU pragma: export
// The interactivity settings command of the object tracks.
#include "visual/Mirevo_InteractivityCommand.h"  // IWYU pragma: export
// The shader commands of the object tracks.
#include "visual/Mirevo_ShaderCommands.h"  // IWYU pragma: export
// The fade-masks command of the object tracks.
#include "visual/Mirevo_FadeMasksCommand.h"  // IWYU pragma: export
// The capture-input command of the global track.
#include "visual/Mirevo_CaptureCommands.h"  // IWYU pragma: export
// The modifier load-object command of the object tracks.
#include "visual/Mirevo_ModifierLoadObjectCommand.h"  // IWYU pragma: export
