// The object and light set-parameters commands: both stored forms of a
// command away from every default, the keyed reader's defaults, cut counts
// and the old fill-mode numbering, a damaged binary record whose modifier or
// light count does not fit the record, and the mode descriptions.
#include "VisualTestSupport.h"

#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include <cstring>

using namespace visualtest;

namespace {

class ParameterCommandsTest : public CommandModelTest {
protected:
    TTestCommandListmanager Source;
    TTestCommandListmanager Target;
    zeltest::ScopedDataRoot Root;

    QString RecordFile() const { return Root.filePath(QStringLiteral("record.bin")); }

    QByteArray BinaryOf(TCustomCommand& C) {
        {
            TQMXFileStream s(RecordFile(), fmCreate);
            C.BinaryWriteData(s);
        }
        QFile f(RecordFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void ReadBinary(TCustomCommand& C, const QByteArray& Bytes) {
        {
            QFile f(RecordFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(Bytes);
        }
        TQMXFileStream s(RecordFile(), fmOpenRead);
        C.BinaryReadData(s);
    }
    // The keys of C, read back into R (file version Version).
    void RoundTripKeys(TCustomCommand& C, TCustomCommand& R, double Version = 6.0) {
        const QString file = Root.filePath(QStringLiteral("keys.ini"));
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            ASSERT_TRUE(w.PrepareWriting());
            C.WriteData(w, QStringLiteral("Command_0"));
            ASSERT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = Version;
        R.LoadData(r, QStringLiteral("Command_0"));
    }
    // A section of the given lines read into C.
    void FromLines(TCustomCommand& C, const QStringList& Lines, double Version) {
        const QString file = Root.filePath(QStringLiteral("lines.ini"));
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            EXPECT_TRUE(w.PrepareWriting());
            w.WriteString(QStringLiteral("Command_0"), QStringLiteral("Type"), QStringLiteral("27"));
            for (const QString& line : Lines)
                w.WriteItemLine(QStringLiteral("Command_0"), line.section(QLatin1Char('='), 0, 0),
                                line.section(QLatin1Char('='), 1));
            EXPECT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = Version;
        C.LoadData(r, QStringLiteral("Command_0"));
    }

    static void FillEveryField(TQMX_SetParametersStatus& P) {
        P.DrawMethod = dmSorted;
        P.DrawFillMode = dfmWireframe;
        P.FrontCounterClockwise = true;
        P.DepthTestEnabled = false;
        P.ClearRendertargetEnabled = false;
        P.ZBufferReadOnly = true;
        P.ZBufferClearbefore = true;
        P.ZBufferClearValue = 0.25f;
        P.DepthFunc = 4;
        P.DrawOrder = -3;
        P.ConnectedShaderUsesScene = 2;
        P.ConnectedToScene = -1;
        P.ConnectedToObject = 5;
        P.RotationOrder = roXYZ;
        P.BS_AlphaToCoverage = true;
        P.BS_IndependantBlend = true;
        P.BS_RT_BlendEnable = false;
        P.BS_RT_LogicOpEnable = true;
        P.BS_RT_WriteMask = 3;
        P.BS_RT_BlendSourceFunc_RGB = 4;
        P.BS_RT_BlendDestFunc_RGB = 7;
        P.BS_RT_BlendOp_RGB = 2;
        P.BS_RT_BlendSourceFunc_Alpha = 6;
        P.BS_RT_BlendDestFunc_Alpha = 9;
        P.BS_RT_BlendOp_Alpha = 4;
        for (int i = 0; i < QMX_TextureSlots; ++i) {
            P.UsedMaskCoords[i] = i - 4;
            P.TexFilter[i] = i + 10;
            P.TexComparisonFunc[i] = i % 8;
            P.MaxAnisotropy[i] = i + 1;
            P.TexAddressU[i] = i % 5;
            P.TexAddressV[i] = (i + 1) % 5;
            P.TexColorOp[i] = i % 4;
            P.TexCoordOp[i] = i % 6;
        }
        P.UsedModifiers.ModifiersCount = QMX_MaxModifiers;
        for (int k = 0; k < QMX_MaxModifiers; ++k) P.UsedModifiers.Modifiers[k].Device = k + 1;
        P.UsedLights.FlatLights = true;
        P.UsedLights.InvertNormalVectors = true;
        P.UsedLights.LightsCount = QMX_MaxObjectLights;
        for (int k = 0; k < QMX_MaxObjectLights; ++k) P.UsedLights.Lights[k] = -k - 1;
        P.Rendertarget_RelativeDevice = 3;
        P.Rendertarget_TextureLevel = 1;
    }
};

// Away from every default, the command comes back the same through the
// binary and the keyed form; the binary records are equal byte for byte.
TEST_F(ParameterCommandsTest, AFullObjectCommandRoundTripsThroughBothForms) {
    auto& original = *MakeCommand<TMirevoObjectSetParametersCommand>(Source, 1, 0, 0);
    EXPECT_TRUE(original.AllParametersAreDefault());
    FillEveryField(original.SetParametersStatus);
    for (size_t k = 0; k < QMX_MaxObjectLights; ++k) {
        original.LightCastsShadows[k] = k % 2 == 0;
        original.LightReceivesShadows[k] = k % 3 == 0;
    }
    EXPECT_FALSE(original.AllParametersAreDefault());
    const QByteArray expected = BinaryOf(original);

    auto& fromBinary = *MakeCommand<TMirevoObjectSetParametersCommand>(Target, 2, 0, 0);
    ReadBinary(fromBinary, expected);
    EXPECT_EQ(MirevoSetParametersBytes(fromBinary.SetParametersStatus),
              MirevoSetParametersBytes(original.SetParametersStatus));
    EXPECT_EQ(fromBinary.LightCastsShadows, original.LightCastsShadows);
    EXPECT_EQ(fromBinary.LightReceivesShadows, original.LightReceivesShadows);
    EXPECT_EQ(BinaryOf(fromBinary), expected);

    auto& fromKeys = *MakeCommand<TMirevoObjectSetParametersCommand>(Target, 3, 0, 0);
    RoundTripKeys(original, fromKeys);
    EXPECT_EQ(BinaryOf(fromKeys), expected);

    // A render-target level alone is a change.
    auto& level = *MakeCommand<TMirevoObjectSetParametersCommand>(Target, 4, 0, 0);
    level.SetParametersStatus.Rendertarget_TextureLevel = 1;
    EXPECT_FALSE(level.AllParametersAreDefault());
}

// What the track shades: any change of a command's parameters, a light's
// shadow flags included, through the set-parameters commands' common check.
TEST_F(ParameterCommandsTest, AllValuesAreDefaultSeesEveryParameter) {
    struct TCase {
        const char* Name;
        std::function<void(TMirevoObjectSetParametersCommand&)> Change;
        bool Default;
    };
    const std::vector<TCase> cases = {
        {"untouched", [](TMirevoObjectSetParametersCommand&) {}, true},
        {"render-target level", [](auto& C) { C.SetParametersStatus.Rendertarget_TextureLevel = 1; }, false},
        {"draw order", [](auto& C) { C.SetParametersStatus.DrawOrder = 3; }, false},
        {"casts shadows of light 5", [](auto& C) { C.LightCastsShadows[5] = true; }, false},
        {"receives shadows of light 0", [](auto& C) { C.LightReceivesShadows[0] = true; }, false},
    };
    int address = 0;
    for (const TCase& c : cases) {
        auto& command = *MakeCommand<TMirevoObjectSetParametersCommand>(Target, address++, 0, 0);
        c.Change(command);
        const TMirevoCustomSetParametersCommand& base = command;
        EXPECT_EQ(base.AllValuesAreDefault(), c.Default) << c.Name;
    }
    auto& light = *MakeCommand<TMirevoLightSetParametersCommand>(Target, 20, 0, 0);
    EXPECT_TRUE(static_cast<TMirevoCustomSetParametersCommand&>(light).AllValuesAreDefault());
    light.CastsShadows = true;
    EXPECT_FALSE(static_cast<TMirevoCustomSetParametersCommand&>(light).AllValuesAreDefault());
}

// The record has room for ten modifiers and eight lights: a stream that
// claims more is refused with an error and the command keeps its record;
// nothing is written past the arrays.
TEST_F(ParameterCommandsTest, ADamagedBinaryRecordIsRefusedWithinItsArrays) {
    auto& original = *MakeCommand<TMirevoObjectSetParametersCommand>(Source, 1, 0, 0);
    FillEveryField(original.SetParametersStatus);
    const QByteArray good = BinaryOf(original);
    // From the end: the render target's two integers, eight lights of an
    // integer and two Booleans, the light count; before it the two light
    // Booleans and ten modifiers after their count.
    const int lightCountAt = good.size() - 2 * 4 - 8 * 6 - 4;
    const int modifierCountAt = lightCountAt - 2 - 10 * 4 - 4;
    const auto withInt = [&](int At, int32_t Value) {
        QByteArray b = good;
        std::memcpy(b.data() + At, &Value, 4);
        return b;
    };
    int32_t storedModifiers = 0;
    std::memcpy(&storedModifiers, good.constData() + modifierCountAt, 4);
    ASSERT_EQ(storedModifiers, 10);
    int32_t storedLights = 0;
    std::memcpy(&storedLights, good.constData() + lightCountAt, 4);
    ASSERT_EQ(storedLights, 8);

    struct TCase {
        const char* What;
        int At;
        int32_t Count;
    };
    for (const TCase& c : {TCase{"modifiers 11", modifierCountAt, 11}, TCase{"modifiers -1", modifierCountAt, -1},
                           TCase{"lights 9", lightCountAt, 9}, TCase{"lights 100000", lightCountAt, 100000}}) {
        SCOPED_TRACE(c.What);
        TMirevoObjectSetParametersCommand target(&Target);
        const TQMX_SetParametersStatus before = target.SetParametersStatus;
        EXPECT_THROW(ReadBinary(target, withInt(c.At, c.Count)), ECommandReadError);
        EXPECT_EQ(MirevoSetParametersBytes(target.SetParametersStatus), MirevoSetParametersBytes(before));
    }
    // The undamaged record still reads.
    TMirevoObjectSetParametersCommand target(&Target);
    EXPECT_NO_THROW(ReadBinary(target, good));
    EXPECT_EQ(target.SetParametersStatus.UsedLights.LightsCount, 8);
}

// The keyed reader: missing keys give the defaults, counts above the room
// are cut, the blend state of the highest stored index wins, and files
// before 5.5 numbered the fill modes differently.
TEST_F(ParameterCommandsTest, TheKeyedReaderCutsCountsAndConvertsOldFiles) {
    TMirevoObjectSetParametersCommand c(&Target);
    FromLines(c,
              {"TexAddressU_0=0", "UsedModifiersCount=12", "UsedLightsCount=9", "UsedModifier_11=7", "UsedLight_8=3",
               "BS_BlendOp_RGB_0_0=1", "BS_BlendOp_RGB_4_0=3", "DrawFillMethod=2"},
              5.5);
    const TQMX_SetParametersStatus& p = c.SetParametersStatus;
    EXPECT_EQ(p.TexAddressU[0], 0);
    EXPECT_EQ(MirevoParameterRowText(TMirevoParameterTable::Addressing, p.TexAddressU[0]), QStringLiteral("  WRAP"));
    EXPECT_EQ(p.TexFilter[4], 8);
    EXPECT_EQ(MirevoParameterRowText(TMirevoParameterTable::Filter, p.TexFilter[4]), QStringLiteral("  ANISOTROPIC"));
    EXPECT_EQ(p.UsedModifiers.ModifiersCount, 10);
    EXPECT_EQ(p.UsedLights.LightsCount, 8);
    EXPECT_EQ(p.BS_RT_BlendOp_RGB, 3);
    EXPECT_EQ(p.DrawFillMode, dfmWireframe);

    struct TCase {
        double Version;
        int Stored;
        TDrawFillMode Read;
    };
    for (const TCase& k : {TCase{5.4, 2, dfmSolid}, TCase{5.4, 0, dfmPoint}, TCase{5.4, 1, dfmWireframeSmooth},
                           TCase{5.5, 0, dfmSolid}}) {
        TMirevoObjectSetParametersCommand old(&Target);
        FromLines(old, {QStringLiteral("DrawFillMethod=%1").arg(k.Stored)}, k.Version);
        EXPECT_EQ(old.SetParametersStatus.DrawFillMode, k.Read) << k.Version << " " << k.Stored;
    }
    // A negative count reads no entries and is kept as none.
    TMirevoObjectSetParametersCommand negative(&Target);
    FromLines(negative, {"UsedModifiersCount=-4", "UsedLightsCount=-1"}, 6.0);
    EXPECT_EQ(negative.SetParametersStatus.UsedModifiers.ModifiersCount, 0);
    EXPECT_EQ(negative.SetParametersStatus.UsedLights.LightsCount, 0);
}

// A new command describes only the base text and the ten stage headings; a
// draw order and a switched-off depth test add their lines.
TEST_F(ParameterCommandsTest, ModeDescriptionNamesWhatDiffers) {
    auto& c = *MakeCommand<TMirevoObjectSetParametersCommand>(Source, 10, 0, 0);
    const TGetModeDescriptionLevels middle = ModeDescriptionLevel(gmdlMiddle);
    const QString base = c.TCustomSubTrackFadeValuesCommand::GetModeDescription(msmMoveCommand, middle);
    QStringList expected;
    if (!base.isEmpty()) expected << base;
    expected << QStringLiteral("Image (stage 0) status:");
    for (int i = 1; i < 10; ++i) expected << QStringLiteral("Mask %1 status:").arg(i);
    EXPECT_EQ(c.GetModeDescription(msmMoveCommand, middle), expected.join(QStringLiteral("\r\n")));
    EXPECT_TRUE(c.GetModeDescription(msmIdle, middle).isEmpty());

    c.SetParametersStatus.DrawOrder = 3;
    c.SetParametersStatus.DepthTestEnabled = false;
    c.SetParametersStatus.ConnectedToObject = 5;
    const QStringList lines = c.GetModeDescription(msmMoveCommand, middle).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Draw order: 3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DepthTest: Disabled")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Connected to object-device[15] (relative: 5)")));
    EXPECT_FALSE(c.GetModeDescription(msmMoveCommand, middle).contains(QStringLiteral("DepthFunc")));
}

// The light mode: a directional light without shadows and connection; its
// three fields through both forms and its description.
TEST_F(ParameterCommandsTest, LightModeCommand) {
    auto& light = *MakeCommand<TMirevoLightSetParametersCommand>(Source, 4, 0, 0);
    EXPECT_EQ(light.LightType, ltDirectional);
    EXPECT_FALSE(light.CastsShadows);
    EXPECT_EQ(light.ConnectedToObject, MirevoNoConnection);
    EXPECT_TRUE(light.AllParametersAreDefault());
    light.LightType = ltSpot;
    light.CastsShadows = true;
    light.ConnectedToObject = 2;
    EXPECT_FALSE(light.AllParametersAreDefault());
    const QByteArray expected = BinaryOf(light);
    auto& fromBinary = *MakeCommand<TMirevoLightSetParametersCommand>(Target, 4, 0, 0);
    ReadBinary(fromBinary, expected);
    EXPECT_EQ(BinaryOf(fromBinary), expected);
    auto& fromKeys = *MakeCommand<TMirevoLightSetParametersCommand>(Target, 5, 0, 0);
    RoundTripKeys(light, fromKeys);
    fromKeys.SetAddress(4);
    EXPECT_EQ(fromKeys.LightType, ltSpot);
    EXPECT_TRUE(fromKeys.CastsShadows);
    EXPECT_EQ(fromKeys.ConnectedToObject, 2);
    const QString text = light.GetModeDescription(msmMoveCommand, ModeDescriptionLevel(gmdlMiddle));
    EXPECT_TRUE(text.contains(QStringLiteral("Light-type: Spot-light (casts shadows)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Connected to device[6] (relative: 2)")));
}

// The object fade-parameters fade linearly whatever is stored; a file
// before 4.98 kept the alpha-reference value as an integer in its bits.
TEST_F(ParameterCommandsTest, ObjectFadeParametersFadeLinearlyAndReadOldAlphaReferences) {
    const QString tinyFloatOf128 = QStringLiteral("AlphaRefValue=1.79366203433577e-43");
    TMirevoObjectFadeParametersCommand old(&Target);
    FromLines(old, {"Interpolation=3", tinyFloatOf128}, 4.90);
    EXPECT_EQ(old.Interpolation(), 0);
    EXPECT_EQ(old.GetValue(13), 128.0f);
    old.SetInterpolation(2);
    EXPECT_EQ(old.Interpolation(), 0);
    TMirevoObjectFadeParametersCommand current(&Target);
    FromLines(current, {tinyFloatOf128}, 5.00);
    EXPECT_LT(current.GetValue(13), 1.0e-40f);
    EXPECT_GT(current.GetValue(13), 0.0f);
}

// Moving a set-parameters command from address 5 to 7 keeps its connection
// on the load-object command it pointed at (offset 2 becomes 0); a light
// mode command moved alone keeps its light on the same object.
TEST_F(ParameterCommandsTest, ConnectionsStayWithTheirObjectsWhenACommandMoves) {
    MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 7, 10 * Sec, 10 * Sec);
    MakeCommand<TMirevoObjectLoadObjectCommand>(Source, 8, 10 * Sec, 10 * Sec);
    auto& params = *MakeCommand<TMirevoObjectSetParametersCommand>(Source, 5, 12 * Sec, 0);
    params.SetParametersStatus.ConnectedToObject = 2;
    params.SetParametersStatus.UsedModifiers.ModifiersCount = 1;
    params.SetParametersStatus.UsedModifiers.Modifiers[0].Device = 3;
    auto& light = *MakeCommand<TMirevoLightSetParametersCommand>(Source, 5, 12 * Sec, 0);
    light.ConnectedToObject = 2;
    for (TCustomCommand* C : {static_cast<TCustomCommand*>(&params), static_cast<TCustomCommand*>(&light)}) {
        C->UpdateConnections();
        C->SetAddress(6);
        C->CheckConnections(1);
    }
    EXPECT_EQ(params.SetParametersStatus.ConnectedToObject, 1);
    EXPECT_EQ(params.SetParametersStatus.UsedModifiers.Modifiers[0].Device, 2);
    EXPECT_EQ(light.ConnectedToObject, 1);
    params.UpdateConnections();
    params.SetAddress(7);
    params.CheckConnections(1);
    EXPECT_EQ(params.SetParametersStatus.ConnectedToObject, 0);
}

}  // namespace
