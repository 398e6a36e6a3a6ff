#pragma once
// The set-parameters commands of the object tracks. They have no duration
// and no faded values: the one in force is the last that starts at or before
// the play position.
//
// TMirevoObjectSetParametersCommand holds the parameter record of its object
// (draw order and method, fill mode, winding, depth and clearing, rotation
// order, blend state, the sampler state of ten texture stages with their
// mask-coordinate devices, the modifiers and lights acting on the object,
// its scene and the render target it is drawn into). Blend factors and
// operations, comparison functions, filters and addressing modes are stored
// as row numbers of the tables below; the renderer maps a row to its own
// value where it draws. Connections are address offsets from the command's
// own address (0: its own, MirevoNoConnection: none).
//
// TMirevoObjectFadeParametersCommand ("Object: Fade-parameters") fades the
// object's material values always linearly.
//
// TMirevostreamingMEDIAVideoOffsetCommand ("Video: offset") occupies the
// lowest 14 pixels of its subtrack row.
//
// TMirevoLightSetParametersCommand ("Light: Mode") holds the light's type,
// whether it casts shadows, and the object it is connected to.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "visual/Mirevo_Commands.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class TMirevoObjectLoadObjectCommand;

// The offset of a connection that connects nothing.
constexpr int32_t MirevoNoConnection = -999999;
// The lights an object set-parameters command names (the record has room
// for more; the rest are not used).
constexpr int QMX_MaxObjectLights = 8;

// One row of a renderer table: the text shown and the graphics API's value.
struct TMirevoParameterRow {
    const char* Text;
    int32_t Value;
};
// The tables whose rows the record stores.
enum class TMirevoParameterTable {
    ComparisonFunc,
    BlendFactorRGB,
    BlendFactorAlpha,
    BlendOp,
    WriteMask,
    Filter,
    Addressing,
    ColorOp,
    CoordOp
};
const std::vector<TMirevoParameterRow>& MirevoParameterRows(TMirevoParameterTable Table);
// The text of a row ("?" and the number for a row outside the table).
QString MirevoParameterRowText(TMirevoParameterTable Table, int32_t Row);

// The record of a new command (and of an object without one).
const TQMX_SetParametersStatus& MirevoDefaultSetParametersStatus();
// Every field of a record, its change mark and resolved addresses
// included, one after the other (records compare by these bytes; padding
// between fields takes no part).
QByteArray MirevoSetParametersBytes(const TQMX_SetParametersStatus& Status);
// "device[" absolute "] (relative: " offset ")" for a connection of a
// command at Address.
QString MirevoConnectionText(int Address, int32_t Offset);

class TMirevoObjectSetParametersCommand : public TMirevoCustomSetParametersCommand {
public:
    explicit TMirevoObjectSetParametersCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    TQMX_SetParametersStatus SetParametersStatus;
    // Per light of UsedLights: the object casts and receives its shadows.
    std::array<bool, QMX_MaxObjectLights> LightCastsShadows{};
    std::array<bool, QMX_MaxObjectLights> LightReceivesShadows{};

    // The whole record and the shadow flags equal the defaults.
    bool AllParametersAreDefault() const;
    bool AllValuesAreDefault() const override { return AllParametersAreDefault(); }

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    // The base body, then the record. A modifier count above 10 or a light
    // count above 8 (or below 0) is a damaged record: ECommandReadError,
    // and the command keeps what it had.
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    // Around an address move every connection stays with the load-object
    // command it pointed at; one that pointed at none is looked for anew
    // from its old offset.
    void UpdateConnections() override;
    void CheckConnections(int AddressDiff) override;
    // The own object's load-object command takes the aspect ratio of the
    // render target the object is drawn into (1 for a mask level); false
    // when one of them is not found (Mirevo_SetParametersRendertargetAspect.cpp).
    bool TryAdjustLOCsImageWorldAspectRatioToReferencedRendertarget();

protected:
    TMirevoObjectSetParametersCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    // The connection fields in a fixed order (render target, shader scene,
    // scene, object, the ten masks, the modifiers, the lights) and the
    // load-object commands they pointed at before a move.
    std::vector<int32_t*> ConnectionFields();
    std::vector<TCustomCommand*> FConnectionCommandMerker;
};

class TMirevoLightSetParametersCommand : public TMirevoCustomSetParametersCommand {
public:
    explicit TMirevoLightSetParametersCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    TQMX_D3D_LightType LightType = ltDirectional;
    bool CastsShadows = false;
    int32_t ConnectedToObject = MirevoNoConnection;

    bool AllParametersAreDefault() const;
    bool AllValuesAreDefault() const override { return AllParametersAreDefault(); }

    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    // Around an address move the light stays with the object it is
    // connected to.
    void UpdateConnections() override;
    void CheckConnections(int AddressDiff) override;

protected:
    TMirevoLightSetParametersCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

private:
    TCustomCommand* FConnectionCommandMerker_Light = nullptr;
};

class TMirevoObjectFadeParametersCommand : public TMirevoCustomFadeScaleCommand {
public:
    explicit TMirevoObjectFadeParametersCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    // These values always fade linearly: any other interpolation is stored
    // as 0.
    void SetInterpolation(int Value) override;
    // Files before 4.98 kept the alpha-reference value (value 13) as an
    // integer in the value's bits.
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;

protected:
    TMirevoObjectFadeParametersCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};

class TMirevostreamingMEDIAVideoOffsetCommand : public TMirevoCustomFadeValuesCommand {
public:
    // The height of the command's band at the bottom of its row.
    static constexpr int BandHeight = 14;

    explicit TMirevostreamingMEDIAVideoOffsetCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

    void AdjustVarsAfterPrepareDrawingBasics(TBaseCustomSubTracksSpurControl* Track, int* Top, int* Bottom) override;
    bool CommandInY(TBaseCustomSpurControl* SpurControl, int Y1, int Y2) override;

protected:
    TMirevostreamingMEDIAVideoOffsetCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};

// The display names of the record's plain enumerations (the number itself
// for a value outside the list).
enum class TMirevoParameterNames { DrawMethod, FillMode, RotationOrder, LightType };
QString MirevoParameterName(TMirevoParameterNames Kind, int32_t Value);
