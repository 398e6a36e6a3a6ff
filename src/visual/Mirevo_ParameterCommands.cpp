/*
 * Holds the stored draw settings of objects and lights, with their value tables, text and binary
 * persistence, descriptions and links to other commands. Table-backed settings such as filter or
 * blend factor are kept as row numbers, and the descriptions turn them back into text through the
 * same tables. One shared default record feeds construction, the fallback for missing keys, the
 * test for unchanged settings and the choice of description lines. Links are offsets from the
 * command's own address: UpdateConnections remembers the targets before addresses change, and
 * CheckConnections then derives the new offsets. The last classes add a fade command with fixed
 * interpolation and a command confined to a band at the bottom of its row.
 */
#include "visual/Mirevo_ParameterCommands.h"

#include "project/CustomCommand.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "visual/Mirevo_ImageFiles.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <string>

// --- the renderer tables -------------------------------------------------------------------

const std::vector<TMirevoParameterRow>& MirevoParameterRows(TMirevoParameterTable Table) {
    // The settings store the position in such a table, not the number beside the text. The two
    // differ here: row 1 is ALWAYS and carries 8, while the number 1 belongs to NEVER in row 0.
    // Inserting or reordering rows would therefore change the meaning of saved projects.
    static const std::vector<TMirevoParameterRow> Comparison = {
        {"  NEVER", 1},      {"  ALWAYS", 8},        {"  LESS", 2},  {"  GREATER", 5},
        {"  LESS_EQUAL", 4}, {"  GREATER_EQUAL", 7}, {"  EQUAL", 3}, {"  NOT_EQUAL", 6}};
    // The numbers skip 12 and 13, so a row can't be turned into its number by adding one: row 10
    // carries 11, but row 11 (BLEND_FACTOR) carries 14.
    static const std::vector<TMirevoParameterRow> BlendRGB = {{"  ZERO", 1},
                                                              {"  ONE", 2},
                                                              {"  SRC_COLOR", 3},
                                                              {"  INV_SRC_COLOR", 4},
                                                              {"  SRC_ALPHA", 5},
                                                              {"  INV_SRC_ALPHA", 6},
                                                              {"  DEST_ALPHA", 7},
                                                              {"  INV_DEST_ALPHA", 8},
                                                              {"  DEST_COLOR", 9},
                                                              {"  INV_DEST_COLOR", 10},
                                                              {"  SRC_ALPHA_SATURATE", 11},
                                                              {"  BLEND_FACTOR", 14},
                                                              {"  INV_BLEND_FACTOR", 15},
                                                              {"  SRC1_COLOR", 16},
                                                              {"  INV_SRC1_COLOR", 17},
                                                              {"  SRC1_ALPHA", 18},
                                                              {"  INV_SRC1_ALPHA", 19}};
    // Without the colour factors the rows shift against the RGB table, so a row number is valid
    // for its own table alone. Row 5 is INV_DEST_ALPHA here and INV_SRC_ALPHA in the RGB table.
    static const std::vector<TMirevoParameterRow> BlendAlpha = {{"  ZERO", 1},
                                                                {"  ONE", 2},
                                                                {"  SRC_ALPHA", 5},
                                                                {"  INV_SRC_ALPHA", 6},
                                                                {"  DEST_ALPHA", 7},
                                                                {"  INV_DEST_ALPHA", 8},
                                                                {"  SRC_ALPHA_SATURATE", 11},
                                                                {"  BLEND_FACTOR", 14},
                                                                {"  INV_BLEND_FACTOR", 15},
                                                                {"  SRC1_ALPHA", 18},
                                                                {"  INV_SRC1_ALPHA", 19}};
    static const std::vector<TMirevoParameterRow> Op = {
        {"  ADD", 1}, {"  SUBTRACT", 2}, {"  REV_SUBTRACT", 3}, {"  MIN", 4}, {"  MAX", 5}};
    // The number is a sum of channel bits, with R = 1, G = 2, B = 4 and A = 8, as the four
    // single-channel rows show. R_BA is 1 + 4 + 8 = 13. The rows follow no numeric order; row 0 is
    // the full mask.
    static const std::vector<TMirevoParameterRow> WriteMask = {
        {"  RGBA", 15}, {"  RGB_", 7}, {"  R_BA", 13}, {"  RG_A", 11}, {"  _GBA", 14},
        {"  RG__", 3},  {"  R_B_", 5}, {"  R__A", 9},  {"  _GB_", 6},  {"  _G_A", 10},
        {"  __BA", 12}, {"  R___", 1}, {"  _G__", 2},  {"  __B_", 4},  {"  ___A", 8}};
    // Builds 27 rows once, on first use: nine base filters, then the same nine as MINIMUM_ and as
    // MAXIMUM_ variants. The row of filter i under prefix p is p * 9 + i.
    static const std::vector<TMirevoParameterRow> Filter = [] {
        static const char* const Names[] = {
            "MIN_MAG_MIP_POINT",        "MIN_MAG_POINT_MIP_LINEAR", "MIN_POINT_MAG_LINEAR_MIP_POINT",
            "MIN_POINT_MAG_MIP_LINEAR", "MIN_LINEAR_MAG_MIP_POINT", "MIN_LINEAR_MAG_POINT_MIP_LINEAR",
            "MIN_MAG_LINEAR_MIP_POINT", "MIN_MAG_MIP_LINEAR",       "ANISOTROPIC"};
        // Names and Values are parallel, as are Prefixes and Offsets; an entry added to one needs
        // its partner in the other, and the loop limits 9 and 3 and the reserve below have to
        // follow.
        static const int32_t Values[] = {0, 1, 4, 5, 16, 17, 20, 21, 85};
        static const char* const Prefixes[] = {"", "MINIMUM_", "MAXIMUM_"};
        static const int32_t Offsets[] = {0, 256, 384};
        // The texts live as long as the table.
        static std::vector<std::string> Texts;
        // The rows keep raw pointers from c_str(). Room for all 3 * 9 = 27 strings is made first,
        // because a reallocation while the vector grows would move the strings and leave the
        // earlier rows with dangling pointers.
        Texts.reserve(27);
        std::vector<TMirevoParameterRow> Rows;
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 9; ++i) {
                // Row 3 has always been shown without its first letter.
                Texts.push_back(p == 0 && i == 3 ? std::string("  IN_POINT_MAG_MIP_LINEAR")
                                                 : std::string("  ") + Prefixes[p] + Names[i]);
                // The number is the base value plus the prefix's offset. For p = 1 and i = 8 this
                // gives row 17, "  MINIMUM_ANISOTROPIC", with 85 + 256 = 341.
                Rows.push_back({Texts.back().c_str(), Values[i] + Offsets[p]});
            }
        // Rows may leave the lambda because its text pointers refer to the static Texts, not to
        // anything local to the call.
        return Rows;
    }();
    static const std::vector<TMirevoParameterRow> Addressing = {
        {"  WRAP", 1}, {"  MIRROR", 2}, {"  CLAMP", 3}, {"  BORDER", 4}, {"  MIRRORonce", 5}};
    static const std::vector<TMirevoParameterRow> ColorOp = {
        {"  MUL (RGBA) (default)", 0}, {"  ADD (RGBA)", 1}, {"  MIN (RGBA)", 2}, {"  MAX (RGBA)", 3}};
    static const std::vector<TMirevoParameterRow> CoordOp = {{"  Software (standard)", 0},
                                                             {"  Direct3D (faster, but no modifiers)", 1},
                                                             {"  CAMERASPACENORMAL (no modifiers)", 2},
                                                             {"  CAMERASPACEPOSITION (no modifiers)", 3},
                                                             {"  CAMERASPACEREFLECTIONVECTOR (no modifiers)", 4},
                                                             {"  SPHEREMAP (no modifiers)", 5}};
    switch (Table) {
        case TMirevoParameterTable::ComparisonFunc:
            return Comparison;
        case TMirevoParameterTable::BlendFactorRGB:
            return BlendRGB;
        case TMirevoParameterTable::BlendFactorAlpha:
            return BlendAlpha;
        case TMirevoParameterTable::BlendOp:
            return Op;
        case TMirevoParameterTable::WriteMask:
            return WriteMask;
        case TMirevoParameterTable::Filter:
            return Filter;
        case TMirevoParameterTable::Addressing:
            return Addressing;
        case TMirevoParameterTable::ColorOp:
            return ColorOp;
        case TMirevoParameterTable::CoordOp:
            // Leaves the switch for the shared return below, which also gives a Table value
            // outside the enumeration a valid reference.
            break;
    }
    return CoordOp;
}

// Row is a position in the table, as the settings store it. A negative or too large row, which a
// loaded file can contain, becomes a visible placeholder instead of an access past the end: row 30
// of the filter table, which has 27 rows, gives "  ?30". Valid texts bring their own two leading
// blanks.
QString MirevoParameterRowText(TMirevoParameterTable Table, int32_t Row) {
    const std::vector<TMirevoParameterRow>& Rows = MirevoParameterRows(Table);
    if (Row < 0 || Row >= int32_t(Rows.size())) return QStringLiteral("  ?") + QString::number(Row);
    return QLatin1String(Rows[size_t(Row)].Text);
}

// Offset is relative to Address, the way the commands store their links; callers pass their own
// Address() with the stored offset.
QString MirevoConnectionText(int Address, int32_t Offset) { return DeviceConnectionToString(Address, Offset, 0); }

// Built once and handed out by reference for the life of the program. LoadData falls back on these
// values for most missing keys, so changing one also changes how a file without that key is read,
// and which lines GetModeDescription shows.
const TQMX_SetParametersStatus& MirevoDefaultSetParametersStatus() {
    static const TQMX_SetParametersStatus Default = [] {
        TQMX_SetParametersStatus S;
        // Every byte defined, so records compare byte for byte.
        std::memset(&S, 0, sizeof(S));
        // This flag takes part in the byte comparison of AllParametersAreDefault, so a record with
        // the flag false does not count as default.
        S.SetParametersStatusChanged = true;
        S.DrawMethod = dmQuick;
        S.DrawFillMode = dfmSolid;
        S.FrontCounterClockwise = false;
        S.DepthTestEnabled = true;
        S.ClearRendertargetEnabled = true;
        S.ZBufferReadOnly = false;
        S.ZBufferClearbefore = false;
        S.ZBufferClearValue = 1.0f;
        // A row of the comparison table, not the renderer's number: row 1 is ALWAYS, which carries
        // 8.
        S.DepthFunc = 1;
        S.DrawOrder = 0;
        S.ConnectedShaderUsesScene = 0;
        S.ConnectedShaderUsesScene_Nr = -1;
        S.ConnectedToScene = 0;
        S.ConnectedToScene_Nr = -1;
        // Two values mean that there is nothing to look up: 0, used for the scene and shader links
        // above, and MirevoNoConnection, used here. UpdateConnections and CheckConnections skip
        // the search for both.
        S.ConnectedToObject = MirevoNoConnection;
        S.ConnectedToObject_Nr = -1;
        S.RotationOrder = roZYX;
        S.BS_AlphaToCoverage = false;
        S.BS_IndependantBlend = false;
        S.BS_RT_BlendEnable = true;
        S.BS_RT_LogicOpEnable = false;
        // Row 0 of the write mask table is RGBA with the number 15, so 0 here means that all four
        // channels are written.
        S.BS_RT_WriteMask = 0;
        // With the next two lines this is row 1 (ONE) for the source, row 5 (INV_SRC_ALPHA) for
        // the destination and row 0 (ADD) for the operation.
        S.BS_RT_BlendSourceFunc_RGB = 1;
        S.BS_RT_BlendDestFunc_RGB = 5;
        S.BS_RT_BlendOp_RGB = 0;
        S.BS_RT_BlendSourceFunc_Alpha = 1;
        S.BS_RT_BlendDestFunc_Alpha = 5;
        S.BS_RT_BlendOp_Alpha = 0;
        for (int i = 0; i < QMX_TextureSlots; ++i) {
            S.TexComparisonFunc[i] = 1;
            // Row 8 of the filter table is ANISOTROPIC with the number 85. The address modes below
            // are rows as well: row 2 is CLAMP with the number 3.
            S.TexFilter[i] = 8;
            S.MaxAnisotropy[i] = 16;
            S.TexAddressU[i] = 2;
            S.TexAddressV[i] = 2;
            S.TexCoordOp[i] = 0;
            S.TexColorOp[i] = 0;
        }
        for (int i = 0; i < QMX_MaskSlots; ++i) {
            // Slot 1 starts with offset 0, the other slots start unconnected. The description
            // compares slot by slot with these values, so 0 in slot 1 adds no line, while 0 in
            // another slot does.
            S.UsedMaskCoords[i] = i == 1 ? 0 : MirevoNoConnection;
            S.UsedMaskCoords_Nr[i] = MirevoNoConnection;
        }
        S.UsedModifiers.ModifiersCount = 0;
        for (auto& M : S.UsedModifiers.Modifiers) M = {0, -1};
        S.UsedLights.FlatLights = false;
        S.UsedLights.InvertNormalVectors = false;
        S.UsedLights.LightsCount = 0;
        // These are the shadow flags inside the record. The ones the object command saves, loads
        // and copies by itself are its own arrays LightCastsShadows and LightReceivesShadows.
        for (int k = 0; k < QMX_MaxLights; ++k) {
            S.UsedLights.Lights[k] = 0;
            S.UsedLights.ObjectCastsShadows[k] = S.UsedLights.ObjectReceivesShadows[k] = false;
        }
        S.Rendertarget_RelativeDevice = 0;
        S.Rendertarget_RelativeDevice_Nr = -1;
        S.Rendertarget_TextureLevel = 0;
        return S;
    }();
    return Default;
}

namespace {

QString mirevoOnOff(bool Value) { return Value ? QStringLiteral("Enabled") : QStringLiteral("Disabled"); }

// The position of a text is the number of the enumeration value it describes, in this and the next
// three tables. A new or moved enumeration value needs the same change here, or the descriptions
// name the wrong setting.
const char* const cMirevoDrawMethodNames[] = {
    "Quick-draw: Fastest, but many drawing-errors at non-flat objects",
    "Sorted-draw (Behind to front): Slow, but nearly no drawing-errors for any objects"};
const char* const cMirevoFillModeNames[] = {"Solid (Ridiraro)", "Wireframe smooth", "Wireframe aliased", "Points"};
const char* const cMirevoRotationOrderNames[] = {"Z Y X", "Z X Y", "Y X Z", "Y Z X", "X Z Y", "X Y Z"};
const char* const cMirevoLightTypeNames[] = {"Point-light", "Spot-light", "Directional-light"};

// N is deduced from the table, so the range check follows when a text is added. A value without a
// text is shown as its number: light type 3 gives "3", as that table ends at 2.
template <size_t N>
QString mirevoEnumName(const char* const (&Names)[N], int32_t Value) {
    return Value >= 0 && Value < int32_t(N) ? QLatin1String(Names[Value]) : QString::number(Value);
}

// The base's text of one level bit.
QString mirevoBaseLevelText(TCustomSubTrackFadeValuesCommand& C, TMehrSpurmodus Mode, TGetModeDescriptionLevels Level,
                            TGetModeDescriptionLevel Bit) {
    // A level bit that was not asked for gives an empty text, so callers can pass their whole
    // Level mask on unchanged.
    if (!(Level & ModeDescriptionLevel(Bit))) return {};
    // The qualified name calls the base's version directly. A plain virtual call would come back
    // to the override that is asking for this text, and recurse without end.
    return C.TCustomSubTrackFadeValuesCommand::GetModeDescription(Mode, ModeDescriptionLevel(Bit));
}

// The break goes in front of a line and only when there is text already, so the result neither
// starts nor ends with a stray one: "A" then "B" gives "A\r\nB". An empty Line added to existing
// text still yields a blank line; added to empty text it changes nothing.
void mirevoAppendLine(QString& Text, const QString& Line) {
    if (!Text.isEmpty()) Text += QStringLiteral("\r\n");
    Text += Line;
}

}  // namespace

// --- TMirevoObjectSetParametersCommand --------------------------------------------------------

TMirevoObjectSetParametersCommand::TMirevoObjectSetParametersCommand(TCustomCommandListmanager* AOwner)
    : TMirevoObjectSetParametersCommand(AOwner, Class()) {}

// The constructor without a class delegates here with Class(). The command gets its own copy of
// the default record, so later edits don't reach the shared one.
TMirevoObjectSetParametersCommand::TMirevoObjectSetParametersCommand(TCustomCommandListmanager* AOwner,
                                                                     const TCustomCommandClass& AClass)
    : TMirevoCustomSetParametersCommand(AOwner, AClass), SetParametersStatus(MirevoDefaultSetParametersStatus()) {}

// Packs the record field by field for comparison, which keeps padding bytes between the fields out
// of the result; those could differ between two records with equal settings. A field added to the
// record has to be added here too, or AllParametersAreDefault will not notice a change to it.
QByteArray MirevoSetParametersBytes(const TQMX_SetParametersStatus& P) {
    QByteArray B;
    // V is taken by reference, so an array such as TexFilter arrives as an array and sizeof covers
    // all of its elements, not a pointer.
    const auto add = [&B](const auto& V) { B.append(reinterpret_cast<const char*>(&V), sizeof(V)); };
    add(P.SetParametersStatusChanged);
    add(P.DrawMethod);
    add(P.DrawFillMode);
    add(P.FrontCounterClockwise);
    add(P.DepthTestEnabled);
    add(P.ClearRendertargetEnabled);
    add(P.ZBufferReadOnly);
    add(P.ZBufferClearbefore);
    add(P.ZBufferClearValue);
    add(P.DepthFunc);
    add(P.DrawOrder);
    add(P.ConnectedShaderUsesScene);
    add(P.ConnectedShaderUsesScene_Nr);
    add(P.ConnectedToScene);
    add(P.ConnectedToScene_Nr);
    add(P.ConnectedToObject);
    add(P.ConnectedToObject_Nr);
    add(P.RotationOrder);
    add(P.BS_AlphaToCoverage);
    add(P.BS_IndependantBlend);
    add(P.BS_RT_BlendEnable);
    add(P.BS_RT_LogicOpEnable);
    add(P.BS_RT_WriteMask);
    add(P.BS_RT_BlendSourceFunc_RGB);
    add(P.BS_RT_BlendDestFunc_RGB);
    add(P.BS_RT_BlendOp_RGB);
    add(P.BS_RT_BlendSourceFunc_Alpha);
    add(P.BS_RT_BlendDestFunc_Alpha);
    add(P.BS_RT_BlendOp_Alpha);
    add(P.TexComparisonFunc);
    add(P.TexFilter);
    add(P.MaxAnisotropy);
    add(P.TexAddressU);
    add(P.TexAddressV);
    add(P.TexCoordOp);
    add(P.TexColorOp);
    add(P.UsedMaskCoords);
    add(P.UsedMaskCoords_Nr);
    add(P.UsedModifiers.ModifiersCount);
    // All entries of the modifier array are packed, also those past ModifiersCount, so a leftover
    // value there makes two records differ.
    for (const auto& M : P.UsedModifiers.Modifiers) {
        add(M.Device);
        add(M.Nr);
    }
    add(P.UsedLights.FlatLights);
    add(P.UsedLights.InvertNormalVectors);
    add(P.UsedLights.LightsCount);
    add(P.UsedLights.Lights);
    add(P.Rendertarget_RelativeDevice);
    add(P.Rendertarget_RelativeDevice_Nr);
    add(P.Rendertarget_TextureLevel);
    return B;
}

// The per-light shadow flags live beside the record and are not in its bytes, so they are tested
// separately; one flag set anywhere in the arrays is enough to make the result false. The default
// record is packed anew on each call that gets past the flags.
bool TMirevoObjectSetParametersCommand::AllParametersAreDefault() const {
    const auto anySet = [](const std::array<bool, QMX_MaxObjectLights>& Flags) {
        return std::any_of(Flags.begin(), Flags.end(), [](bool F) { return F; });
    };
    return !anySet(LightCastsShadows) && !anySet(LightReceivesShadows) &&
           MirevoSetParametersBytes(SetParametersStatus) ==
               MirevoSetParametersBytes(MirevoDefaultSetParametersStatus());
}

// Writes each value even when it equals the default, under a key that LoadData looks up by the
// same text. Some keys differ from the field name, such as DrawFillMethod for DrawFillMode. The
// _Nr fields and SetParametersStatusChanged are not saved.
void TMirevoObjectSetParametersCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomSetParametersCommand::WriteData(F, S);
    const TQMX_SetParametersStatus& P = SetParametersStatus;
    const auto wi = [&](const QString& K, int64_t V) { F.WriteInteger(S, K, V); };
    const auto wb = [&](const QString& K, bool V) { F.WriteBoolean(S, K, V); };
    wi(QStringLiteral("DrawOrder"), P.DrawOrder);
    wi(QStringLiteral("DrawMethod"), P.DrawMethod);
    wi(QStringLiteral("DrawFillMethod"), P.DrawFillMode);
    wi(QStringLiteral("ConnectedToObject"), P.ConnectedToObject);
    wi(QStringLiteral("ConnectedToScene"), P.ConnectedToScene);
    wi(QStringLiteral("ConnectedShaderUsesScene"), P.ConnectedShaderUsesScene);
    wi(QStringLiteral("RotationOrder"), P.RotationOrder);
    wb(QStringLiteral("DepthTestEnabled"), P.DepthTestEnabled);
    wb(QStringLiteral("ClearRendertargetEnabled"), P.ClearRendertargetEnabled);
    wb(QStringLiteral("ZBufferReadOnly"), P.ZBufferReadOnly);
    wb(QStringLiteral("ZBufferClearBefore"), P.ZBufferClearbefore);
    F.WriteFloat(S, QStringLiteral("ZBufferClearValue"), P.ZBufferClearValue);
    wi(QStringLiteral("DepthFunc"), P.DepthFunc);
    wb(QStringLiteral("FrontCounterClockwise"), P.FrontCounterClockwise);
    // The suffixes keep the indexed key layout that LoadData searches from 0 to 9. Writing uses
    // index 0 alone, as the command holds a single blend state.
    wb(QStringLiteral("BS_AlphaToCoverage_0"), P.BS_AlphaToCoverage);
    wb(QStringLiteral("BS_IndependantBlend_0"), P.BS_IndependantBlend);
    wb(QStringLiteral("BS_BlendEnable_0_0"), P.BS_RT_BlendEnable);
    wb(QStringLiteral("BS_LogicOp_0_0"), P.BS_RT_LogicOpEnable);
    wi(QStringLiteral("BS_WriteMask_0_0"), P.BS_RT_WriteMask);
    wi(QStringLiteral("BS_BlendSourceFunc_RGB_0_0"), P.BS_RT_BlendSourceFunc_RGB);
    wi(QStringLiteral("BS_BlendDestFunc_RGB_0_0"), P.BS_RT_BlendDestFunc_RGB);
    wi(QStringLiteral("BS_BlendOp_RGB_0_0"), P.BS_RT_BlendOp_RGB);
    wi(QStringLiteral("BS_BlendSourceFunc_Alpha_0_0"), P.BS_RT_BlendSourceFunc_Alpha);
    wi(QStringLiteral("BS_BlendDestFunc_Alpha_0_0"), P.BS_RT_BlendDestFunc_Alpha);
    wi(QStringLiteral("BS_BlendOp_Alpha_0_0"), P.BS_RT_BlendOp_Alpha);
    // Each slot gets its own set of keys with the slot number at the end, for example TexFilter_0
    // and TexFilter_1.
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        const QString n = QStringLiteral("_") + QString::number(i);
        wi(QStringLiteral("UsedMaskCoords") + n, P.UsedMaskCoords[i]);
        wi(QStringLiteral("TexFilter") + n, P.TexFilter[i]);
        wi(QStringLiteral("TexComparisonFunc") + n, P.TexComparisonFunc[i]);
        wi(QStringLiteral("MaxAnisotropy") + n, P.MaxAnisotropy[i]);
        wi(QStringLiteral("TexAddressU") + n, P.TexAddressU[i]);
        wi(QStringLiteral("TexAddressV") + n, P.TexAddressV[i]);
        wi(QStringLiteral("TexColorOp") + n, P.TexColorOp[i]);
        wi(QStringLiteral("TexCoordOp") + n, P.TexCoordOp[i]);
    }
    wi(QStringLiteral("UsedModifiersCount"), P.UsedModifiers.ModifiersCount);
    // The count is written as it stands, while the loop also stops at the end of the array. With a
    // count of 12 and room for ten, ten entries follow, and LoadData cuts the count to ten again.
    for (int k = 0; k < P.UsedModifiers.ModifiersCount && k < QMX_MaxModifiers; ++k)
        wi(QStringLiteral("UsedModifier_") + QString::number(k), P.UsedModifiers.Modifiers[k].Device);
    wb(QStringLiteral("InvertNormalVectors"), P.UsedLights.InvertNormalVectors);
    wb(QStringLiteral("FlatLights"), P.UsedLights.FlatLights);
    wi(QStringLiteral("UsedLightsCount"), P.UsedLights.LightsCount);
    // The light's offset comes from the record, its two shadow flags from the command's own
    // arrays. All three share the index k, so they have to stay in step when lights are inserted
    // or removed.
    for (int k = 0; k < P.UsedLights.LightsCount && k < QMX_MaxObjectLights; ++k) {
        const QString n = QString::number(k);
        wi(QStringLiteral("UsedLight_") + n, P.UsedLights.Lights[k]);
        wb(QStringLiteral("UsedLightCS_") + n, LightCastsShadows[size_t(k)]);
        wb(QStringLiteral("UsedLightRS_") + n, LightReceivesShadows[size_t(k)]);
    }
    wi(QStringLiteral("Rendertarget_RelativeDevice"), P.Rendertarget_RelativeDevice);
    wi(QStringLiteral("Rendertarget_TextureLevel"), P.Rendertarget_TextureLevel);
}

// A missing key falls back in one of two ways. Most settings take the shared default; the blend
// state, the two light options, the shadow flags and the render target keep the value the command
// already has. On a command that still holds its initial record both come to the same for the
// record's fields.
void TMirevoObjectSetParametersCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomSetParametersCommand::LoadData(F, S);
    const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
    TQMX_SetParametersStatus& P = SetParametersStatus;
    // The section file delivers wider integers than the record holds, so the result is narrowed to
    // 32 bits. Ranges are not checked here; the text lookups cope with rows outside their table.
    const auto ri = [&](const QString& K, int64_t Def) { return int32_t(F.ReadInteger(S, K, Def)); };
    const auto rb = [&](const QString& K, bool Def) { return F.ReadBoolean(S, K, Def); };
    P.DrawOrder = ri(QStringLiteral("DrawOrder"), D.DrawOrder);
    P.DrawMethod = TDrawMethod(ri(QStringLiteral("DrawMethod"), D.DrawMethod));
    int32_t Fill = ri(QStringLiteral("DrawFillMethod"), D.DrawFillMode);
    // Before 5.5 the fill modes were numbered differently.
    if (F.Version_Merker < 5.5) {
        // Old 0 becomes 3 (Points in the name table) and old 2 becomes 0 (Solid); 1 and 3 stay.
        // The two tests form one chain so that a value is translated once: run separately in the
        // opposite order, 2 would turn into 0 and then into 3.
        if (Fill == 0)
            Fill = 3;
        else if (Fill == 2)
            Fill = 0;
    }
    P.DrawFillMode = TDrawFillMode(Fill);
    P.ConnectedToObject = ri(QStringLiteral("ConnectedToObject"), D.ConnectedToObject);
    P.ConnectedToScene = ri(QStringLiteral("ConnectedToScene"), D.ConnectedToScene);
    P.ConnectedShaderUsesScene = ri(QStringLiteral("ConnectedShaderUsesScene"), D.ConnectedShaderUsesScene);
    P.RotationOrder = TRotationOrder(ri(QStringLiteral("RotationOrder"), D.RotationOrder));
    P.DepthTestEnabled = rb(QStringLiteral("DepthTestEnabled"), D.DepthTestEnabled);
    P.ClearRendertargetEnabled = rb(QStringLiteral("ClearRendertargetEnabled"), D.ClearRendertargetEnabled);
    P.ZBufferReadOnly = rb(QStringLiteral("ZBufferReadOnly"), D.ZBufferReadOnly);
    P.ZBufferClearbefore = rb(QStringLiteral("ZBufferClearBefore"), D.ZBufferClearbefore);
    P.ZBufferClearValue = float(F.ReadFloat(S, QStringLiteral("ZBufferClearValue"), D.ZBufferClearValue));
    P.DepthFunc = ri(QStringLiteral("DepthFunc"), D.DepthFunc);
    P.FrontCounterClockwise = rb(QStringLiteral("FrontCounterClockwise"), D.FrontCounterClockwise);
    // The blend state was once stored per render target: the highest index
    // present wins.
    for (int o = 0; o < 10; ++o) {
        const QString n = QStringLiteral("_") + QString::number(o);
        const QString nn = n + QStringLiteral("_0");
        // Each read passes the current value as its default, so a missing key changes nothing and
        // a later index overwrites an earlier one. With BS_WriteMask_0_0 = 3 and BS_WriteMask_2_0
        // = 7 the result is 7. This is decided key by key, so different fields can come from
        // different indices.
        P.BS_AlphaToCoverage = rb(QStringLiteral("BS_AlphaToCoverage") + n, P.BS_AlphaToCoverage);
        P.BS_IndependantBlend = rb(QStringLiteral("BS_IndependantBlend") + n, P.BS_IndependantBlend);
        P.BS_RT_BlendEnable = rb(QStringLiteral("BS_BlendEnable") + nn, P.BS_RT_BlendEnable);
        P.BS_RT_LogicOpEnable = rb(QStringLiteral("BS_LogicOp") + nn, P.BS_RT_LogicOpEnable);
        P.BS_RT_WriteMask = ri(QStringLiteral("BS_WriteMask") + nn, P.BS_RT_WriteMask);
        P.BS_RT_BlendSourceFunc_RGB = ri(QStringLiteral("BS_BlendSourceFunc_RGB") + nn, P.BS_RT_BlendSourceFunc_RGB);
        P.BS_RT_BlendDestFunc_RGB = ri(QStringLiteral("BS_BlendDestFunc_RGB") + nn, P.BS_RT_BlendDestFunc_RGB);
        P.BS_RT_BlendOp_RGB = ri(QStringLiteral("BS_BlendOp_RGB") + nn, P.BS_RT_BlendOp_RGB);
        P.BS_RT_BlendSourceFunc_Alpha =
            ri(QStringLiteral("BS_BlendSourceFunc_Alpha") + nn, P.BS_RT_BlendSourceFunc_Alpha);
        P.BS_RT_BlendDestFunc_Alpha = ri(QStringLiteral("BS_BlendDestFunc_Alpha") + nn, P.BS_RT_BlendDestFunc_Alpha);
        P.BS_RT_BlendOp_Alpha = ri(QStringLiteral("BS_BlendOp_Alpha") + nn, P.BS_RT_BlendOp_Alpha);
    }
    // Unlike the blend state, these fall back on the default of the same slot, which matters for
    // UsedMaskCoords, where slot 1 has a different default from the others.
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        const QString n = QStringLiteral("_") + QString::number(i);
        P.UsedMaskCoords[i] = ri(QStringLiteral("UsedMaskCoords") + n, D.UsedMaskCoords[i]);
        P.TexFilter[i] = ri(QStringLiteral("TexFilter") + n, D.TexFilter[i]);
        P.TexComparisonFunc[i] = ri(QStringLiteral("TexComparisonFunc") + n, D.TexComparisonFunc[i]);
        P.MaxAnisotropy[i] = ri(QStringLiteral("MaxAnisotropy") + n, D.MaxAnisotropy[i]);
        P.TexAddressU[i] = ri(QStringLiteral("TexAddressU") + n, D.TexAddressU[i]);
        P.TexAddressV[i] = ri(QStringLiteral("TexAddressV") + n, D.TexAddressV[i]);
        P.TexColorOp[i] = ri(QStringLiteral("TexColorOp") + n, D.TexColorOp[i]);
        P.TexCoordOp[i] = ri(QStringLiteral("TexCoordOp") + n, D.TexCoordOp[i]);
    }
    // Counts are cut to the record's room; a negative count reads nothing
    // and is kept as 0.
    const int32_t Modifiers = std::clamp(ri(QStringLiteral("UsedModifiersCount"), 0), 0, QMX_MaxModifiers);
    // The limited count is stored, so the record never claims more entries than were read. Only
    // Device is restored for an entry; its Nr is not part of the file.
    P.UsedModifiers.ModifiersCount = Modifiers;
    for (int k = 0; k < Modifiers; ++k)
        P.UsedModifiers.Modifiers[k].Device = ri(QStringLiteral("UsedModifier_") + QString::number(k), 0);
    P.UsedLights.InvertNormalVectors = rb(QStringLiteral("InvertNormalVectors"), P.UsedLights.InvertNormalVectors);
    P.UsedLights.FlatLights = rb(QStringLiteral("FlatLights"), P.UsedLights.FlatLights);
    const int32_t Lights = std::clamp(ri(QStringLiteral("UsedLightsCount"), 0), 0, QMX_MaxObjectLights);
    P.UsedLights.LightsCount = Lights;
    // Entries at and beyond the count keep what they held. The shadow flags use their present
    // value as the default, so a light without those keys leaves them unchanged.
    for (int k = 0; k < Lights; ++k) {
        const QString n = QString::number(k);
        P.UsedLights.Lights[k] = ri(QStringLiteral("UsedLight_") + n, 0);
        LightCastsShadows[size_t(k)] = rb(QStringLiteral("UsedLightCS_") + n, LightCastsShadows[size_t(k)]);
        LightReceivesShadows[size_t(k)] = rb(QStringLiteral("UsedLightRS_") + n, LightReceivesShadows[size_t(k)]);
    }
    P.Rendertarget_RelativeDevice = ri(QStringLiteral("Rendertarget_RelativeDevice"), P.Rendertarget_RelativeDevice);
    P.Rendertarget_TextureLevel = ri(QStringLiteral("Rendertarget_TextureLevel"), P.Rendertarget_TextureLevel);
}

// The stream has no keys: a value is known by its position alone. Order and type of the writes
// therefore have to match BinaryReadData exactly, and a field added or moved in one method needs
// the same change in the other, or the values behind it are misread.
void TMirevoObjectSetParametersCommand::BinaryWriteData(TQMXFileStream& D) {
    TMirevoCustomSetParametersCommand::BinaryWriteData(D);
    const TQMX_SetParametersStatus& P = SetParametersStatus;
    // The enumeration values are cast because a braced list in a range loop needs one common
    // element type. The list is run from left to right, which fixes the order in the stream.
    for (const int32_t V : {P.DrawOrder, int32_t(P.DrawMethod), int32_t(P.DrawFillMode), P.ConnectedToObject,
                            P.ConnectedToScene, P.ConnectedShaderUsesScene, int32_t(P.RotationOrder)})
        D.WriteInteger(V);
    for (const bool B : {P.DepthTestEnabled, P.ClearRendertargetEnabled, P.ZBufferReadOnly, P.ZBufferClearbefore})
        D.WriteBoolean(B);
    D.WriteFloat(P.ZBufferClearValue);
    D.WriteInteger(P.DepthFunc);
    for (const bool B : {P.FrontCounterClockwise, P.BS_AlphaToCoverage, P.BS_IndependantBlend, P.BS_RT_BlendEnable,
                         P.BS_RT_LogicOpEnable})
        D.WriteBoolean(B);
    for (const int32_t V :
         {P.BS_RT_WriteMask, P.BS_RT_BlendSourceFunc_RGB, P.BS_RT_BlendDestFunc_RGB, P.BS_RT_BlendOp_RGB,
          P.BS_RT_BlendSourceFunc_Alpha, P.BS_RT_BlendDestFunc_Alpha, P.BS_RT_BlendOp_Alpha})
        D.WriteInteger(V);
    // Goes slot by slot, with eight integers for slot 0, then eight for slot 1, and so on, not
    // array by array.
    for (int i = 0; i < QMX_TextureSlots; ++i)
        for (const int32_t V : {P.UsedMaskCoords[i], P.TexFilter[i], P.TexComparisonFunc[i], P.MaxAnisotropy[i],
                                P.TexAddressU[i], P.TexAddressV[i], P.TexColorOp[i], P.TexCoordOp[i]})
            D.WriteInteger(V);
    // The written count has to equal the number of entries behind it and pass the reader's range
    // check, so it is limited before it is written. A count of 12 is stored as 10 with ten
    // entries, and a negative one as 0 with none.
    const int32_t Modifiers = std::clamp(P.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers);
    D.WriteInteger(Modifiers);
    for (int k = 0; k < Modifiers; ++k) D.WriteInteger(P.UsedModifiers.Modifiers[k].Device);
    D.WriteBoolean(P.UsedLights.InvertNormalVectors);
    D.WriteBoolean(P.UsedLights.FlatLights);
    const int32_t Lights = std::clamp(P.UsedLights.LightsCount, 0, QMX_MaxObjectLights);
    D.WriteInteger(Lights);
    for (int k = 0; k < Lights; ++k) {
        D.WriteInteger(P.UsedLights.Lights[k]);
        D.WriteBoolean(LightCastsShadows[size_t(k)]);
        D.WriteBoolean(LightReceivesShadows[size_t(k)]);
    }
    D.WriteInteger(P.Rendertarget_RelativeDevice);
    D.WriteInteger(P.Rendertarget_TextureLevel);
}

void TMirevoObjectSetParametersCommand::BinaryReadData(TQMXFileStream& D) {
    // The record is read whole before it is taken over: a damaged record
    // leaves the parameters as they were.
    TMirevoCustomSetParametersCommand::BinaryReadData(D);
    // Reading starts from a copy of the present record, so fields the stream does not carry, such
    // as the _Nr values, survive the takeover at the end.
    TQMX_SetParametersStatus P = SetParametersStatus;
    P.DrawOrder = D.ReadInteger();
    P.DrawMethod = TDrawMethod(D.ReadInteger());
    P.DrawFillMode = TDrawFillMode(D.ReadInteger());
    P.ConnectedToObject = D.ReadInteger();
    P.ConnectedToScene = D.ReadInteger();
    P.ConnectedShaderUsesScene = D.ReadInteger();
    P.RotationOrder = TRotationOrder(D.ReadInteger());
    P.DepthTestEnabled = D.ReadBoolean();
    P.ClearRendertargetEnabled = D.ReadBoolean();
    P.ZBufferReadOnly = D.ReadBoolean();
    P.ZBufferClearbefore = D.ReadBoolean();
    P.ZBufferClearValue = float(D.ReadFloat());
    P.DepthFunc = D.ReadInteger();
    P.FrontCounterClockwise = D.ReadBoolean();
    P.BS_AlphaToCoverage = D.ReadBoolean();
    P.BS_IndependantBlend = D.ReadBoolean();
    P.BS_RT_BlendEnable = D.ReadBoolean();
    P.BS_RT_LogicOpEnable = D.ReadBoolean();
    P.BS_RT_WriteMask = D.ReadInteger();
    P.BS_RT_BlendSourceFunc_RGB = D.ReadInteger();
    P.BS_RT_BlendDestFunc_RGB = D.ReadInteger();
    P.BS_RT_BlendOp_RGB = D.ReadInteger();
    P.BS_RT_BlendSourceFunc_Alpha = D.ReadInteger();
    P.BS_RT_BlendDestFunc_Alpha = D.ReadInteger();
    P.BS_RT_BlendOp_Alpha = D.ReadInteger();
    // The inner order has to repeat the list in BinaryWriteData: mask coordinates, filter,
    // comparison, anisotropy, address U, address V, colour operation, coordinate operation. All
    // eight are integers, so a swap would go unnoticed by the stream.
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        P.UsedMaskCoords[i] = D.ReadInteger();
        P.TexFilter[i] = D.ReadInteger();
        P.TexComparisonFunc[i] = D.ReadInteger();
        P.MaxAnisotropy[i] = D.ReadInteger();
        P.TexAddressU[i] = D.ReadInteger();
        P.TexAddressV[i] = D.ReadInteger();
        P.TexColorOp[i] = D.ReadInteger();
        P.TexCoordOp[i] = D.ReadInteger();
    }
    // The record has room for ten modifiers and eight lights: a larger
    // count is a damaged stream, and nothing is written past the arrays.
    const int32_t Modifiers = D.ReadInteger();
    // LoadData cuts a count that is too large, but here that would not help: the count says how
    // many integers follow, and reading fewer would shift all later values. With room for ten, 11
    // throws, while SetParametersStatus is still untouched.
    if (Modifiers < 0 || Modifiers > QMX_MaxModifiers)
        throw ECommandReadError("set-parameters modifier count " + std::to_string(Modifiers) + " is out of range");
    P.UsedModifiers.ModifiersCount = Modifiers;
    for (int k = 0; k < Modifiers; ++k) P.UsedModifiers.Modifiers[k].Device = D.ReadInteger();
    P.UsedLights.InvertNormalVectors = D.ReadBoolean();
    P.UsedLights.FlatLights = D.ReadBoolean();
    const int32_t Lights = D.ReadInteger();
    if (Lights < 0 || Lights > QMX_MaxObjectLights)
        throw ECommandReadError("set-parameters light count " + std::to_string(Lights) + " is out of range");
    P.UsedLights.LightsCount = Lights;
    // The shadow flags are read into copies for the same reason as the record: an exception
    // further down must not leave half of them changed.
    std::array<bool, QMX_MaxObjectLights> Casts = LightCastsShadows;
    std::array<bool, QMX_MaxObjectLights> Receives = LightReceivesShadows;
    for (int k = 0; k < Lights; ++k) {
        P.UsedLights.Lights[k] = D.ReadInteger();
        Casts[size_t(k)] = D.ReadBoolean();
        Receives[size_t(k)] = D.ReadBoolean();
    }
    P.Rendertarget_RelativeDevice = D.ReadInteger();
    P.Rendertarget_TextureLevel = D.ReadInteger();
    // The single reads are not checked one by one; the stream's error state is asked once, after
    // the last read and before anything is taken over. The assignments below therefore have to
    // stay behind this line.
    if (D.ReadError()) throw ECommandReadError("set-parameters record is cut short");
    SetParametersStatus = P;
    LightCastsShadows = Casts;
    LightReceivesShadows = Receives;
    // The request for an update comes after the new values are in place. A command without a
    // device is accepted and skips it.
    if (IRenderDevice* Dev = Device()) Dev->SetNeedsUpdate_Object(true);
}

// Copies the settings from another command. A null pointer or a command of another kind fails the
// cast, and then only the base's part is done. Links are copied as offsets, so they point relative
// to the new place: offset 2 copied from address 10 to address 20 means 22 instead of 12.
// Remembered link targets are not copied.
void TMirevoObjectSetParametersCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TMirevoCustomSetParametersCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    if (auto* O = dynamic_cast<TMirevoObjectSetParametersCommand*>(ACommand)) {
        SetParametersStatus = O->SetParametersStatus;
        LightCastsShadows = O->LightCastsShadows;
        LightReceivesShadows = O->LightReceivesShadows;
    }
}

// Puts the text together from up to three parts: the base's first part, a middle part with the
// settings that differ from the default, and the base's last part. The middle part opens with the
// base's own middle text. In idle mode the result is empty whatever Level asks for.
QString TMirevoObjectSetParametersCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    QString Text = mirevoBaseLevelText(*this, AMode, Level, gmdlFirst);
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        mirevoAppendLine(Text, mirevoBaseLevelText(*this, AMode, Level, gmdlMiddle));
        const TQMX_SetParametersStatus& P = SetParametersStatus;
        const TQMX_SetParametersStatus& D = MirevoDefaultSetParametersStatus();
        const int A = Address();
        const auto line = [&Text](const QString& L) { mirevoAppendLine(Text, L); };
        if (P.DrawOrder != D.DrawOrder) line(QStringLiteral("Draw order: ") + QString::number(P.DrawOrder));
        if (P.DrawMethod != D.DrawMethod)
            line(QStringLiteral("Draw method: ") + mirevoEnumName(cMirevoDrawMethodNames, P.DrawMethod));
        if (P.DrawFillMode != D.DrawFillMode)
            line(QStringLiteral("Draw fillmethod: ") + mirevoEnumName(cMirevoFillModeNames, P.DrawFillMode));
        if (P.ConnectedToObject != D.ConnectedToObject)
            line(QStringLiteral("Connected to object-") + MirevoConnectionText(A, P.ConnectedToObject));
        if (P.ConnectedToScene != D.ConnectedToScene)
            line(QStringLiteral("Connected to scene-") + MirevoConnectionText(A, P.ConnectedToScene));
        if (P.ConnectedShaderUsesScene != D.ConnectedShaderUsesScene)
            line(QStringLiteral("Shader uses camera of-") + MirevoConnectionText(A, P.ConnectedShaderUsesScene));
        if (P.RotationOrder != D.RotationOrder)
            line(QStringLiteral("Rotation order: ") + mirevoEnumName(cMirevoRotationOrderNames, P.RotationOrder));
        if (P.FrontCounterClockwise != D.FrontCounterClockwise)
            line(QStringLiteral("Triangle FrontCounterClockwise: ") + mirevoOnOff(P.FrontCounterClockwise));
        // Three settings share one block, so a change to any of them prints the state of the depth
        // test, and the details follow if the test is on. With only DepthFunc changed to row 4,
        // the block says that the test is enabled, then shows LESS_EQUAL and the read-only state.
        if (P.DepthTestEnabled != D.DepthTestEnabled || P.DepthFunc != D.DepthFunc ||
            P.ZBufferReadOnly != D.ZBufferReadOnly) {
            line(QStringLiteral("DepthTest: ") + mirevoOnOff(P.DepthTestEnabled));
            if (P.DepthTestEnabled) {
                line(QStringLiteral("  - DepthFunc: ") +
                     MirevoParameterRowText(TMirevoParameterTable::ComparisonFunc, P.DepthFunc));
                line(QStringLiteral("  - Z-buffer read only: ") + mirevoOnOff(P.ZBufferReadOnly));
            }
        }
        // The clear value is reported together with the option that uses it, so a changed value
        // alone adds no line. 1.0 is shown as 1.0000000.
        if (P.ZBufferClearbefore != D.ZBufferClearbefore)
            line(QStringLiteral("Z-buffer is cleared before drawing with: ") +
                 QString::number(double(P.ZBufferClearValue), 'f', 7));
        // The text can be fixed because the default is true: a value that differs can only be
        // false.
        if (P.ClearRendertargetEnabled != D.ClearRendertargetEnabled)
            line(QStringLiteral("Rendertarget is NOT cleared before drawing"));
        using T = TMirevoParameterTable;
        for (int i = 0; i < QMX_TextureSlots; ++i) {
            // The heading is added for every slot, also when nothing below it differs. Slot 0 is
            // the image itself, and the masks count from 1.
            line(i == 0 ? QStringLiteral("Image (stage 0) status:")
                        : QStringLiteral("Mask ") + QString::number(i) + QStringLiteral(" status:"));
            if (P.UsedMaskCoords[i] != D.UsedMaskCoords[i])
                line(QStringLiteral(" - Used mask-coordinates-") + MirevoConnectionText(A, P.UsedMaskCoords[i]));
            // The stored rows go to the text lookup unchecked; a row outside the table shows up as
            // "?" with its number instead of failing.
            if (P.TexFilter[i] != D.TexFilter[i])
                line(QStringLiteral(" - Filter: ") + MirevoParameterRowText(T::Filter, P.TexFilter[i]));
            if (P.TexComparisonFunc[i] != D.TexComparisonFunc[i])
                line(QStringLiteral(" - Comparison Func: ") +
                     MirevoParameterRowText(T::ComparisonFunc, P.TexComparisonFunc[i]));
            if (P.MaxAnisotropy[i] != D.MaxAnisotropy[i])
                line(QStringLiteral(" - Max anisotropy: ") + QString::number(P.MaxAnisotropy[i]));
            if (P.TexAddressU[i] != D.TexAddressU[i])
                line(QStringLiteral(" - Addressing U: ") + MirevoParameterRowText(T::Addressing, P.TexAddressU[i]));
            if (P.TexAddressV[i] != D.TexAddressV[i])
                line(QStringLiteral(" - Addressing V: ") + MirevoParameterRowText(T::Addressing, P.TexAddressV[i]));
            if (P.TexColorOp[i] != D.TexColorOp[i])
                line(QStringLiteral(" - Color-operation: ") + MirevoParameterRowText(T::ColorOp, P.TexColorOp[i]));
            if (P.TexCoordOp[i] != D.TexCoordOp[i])
                line(QStringLiteral(" - Texture-coordinates calculation: ") +
                     MirevoParameterRowText(T::CoordOp, P.TexCoordOp[i]));
        }
        if (P.BS_AlphaToCoverage != D.BS_AlphaToCoverage)
            line(QStringLiteral("AlphaToCoverage: ") + mirevoOnOff(P.BS_AlphaToCoverage));
        if (P.BS_IndependantBlend != D.BS_IndependantBlend)
            line(QStringLiteral("IndependantBlend: ") + mirevoOnOff(P.BS_IndependantBlend));
        if (P.BS_RT_BlendEnable != D.BS_RT_BlendEnable)
            line(QStringLiteral("Blending: ") + mirevoOnOff(P.BS_RT_BlendEnable));
        if (P.BS_RT_LogicOpEnable != D.BS_RT_LogicOpEnable)
            line(QStringLiteral("LogicOp: ") + mirevoOnOff(P.BS_RT_LogicOpEnable));
        // RGB and alpha factors need different tables for the same row numbers, so the two RGB
        // lines use BlendFactorRGB and the alpha lines below use BlendFactorAlpha. The blend
        // operation has one table for both.
        if (P.BS_RT_BlendSourceFunc_RGB != D.BS_RT_BlendSourceFunc_RGB)
            line(QStringLiteral("BlendSourceFunc: ") +
                 MirevoParameterRowText(T::BlendFactorRGB, P.BS_RT_BlendSourceFunc_RGB));
        if (P.BS_RT_BlendDestFunc_RGB != D.BS_RT_BlendDestFunc_RGB)
            line(QStringLiteral("BlendDestFunc: ") +
                 MirevoParameterRowText(T::BlendFactorRGB, P.BS_RT_BlendDestFunc_RGB));
        if (P.BS_RT_BlendOp_RGB != D.BS_RT_BlendOp_RGB)
            line(QStringLiteral("BlendOp: ") + MirevoParameterRowText(T::BlendOp, P.BS_RT_BlendOp_RGB));
        if (P.BS_RT_BlendSourceFunc_Alpha != D.BS_RT_BlendSourceFunc_Alpha)
            line(QStringLiteral("BlendSourceFunc_Alpha: ") +
                 MirevoParameterRowText(T::BlendFactorAlpha, P.BS_RT_BlendSourceFunc_Alpha));
        if (P.BS_RT_BlendDestFunc_Alpha != D.BS_RT_BlendDestFunc_Alpha)
            line(QStringLiteral("BlendDestFunc_Alpha: ") +
                 MirevoParameterRowText(T::BlendFactorAlpha, P.BS_RT_BlendDestFunc_Alpha));
        if (P.BS_RT_BlendOp_Alpha != D.BS_RT_BlendOp_Alpha)
            line(QStringLiteral("BlendOp_Alpha: ") + MirevoParameterRowText(T::BlendOp, P.BS_RT_BlendOp_Alpha));
        // Modifiers and lights are listed whenever there are any, without a comparison with the
        // default. The loop limit guards the array against a count above its size; a negative
        // count doesn't get past this test.
        if (P.UsedModifiers.ModifiersCount > 0) {
            QStringList Parts;
            for (int k = 0; k < std::min(P.UsedModifiers.ModifiersCount, QMX_MaxModifiers); ++k)
                Parts << MirevoConnectionText(A, P.UsedModifiers.Modifiers[k].Device);
            line(QStringLiteral("Modifiers: ") + Parts.join(QStringLiteral(", ")));
        }
        if (P.UsedLights.LightsCount > 0) {
            QStringList Parts;
            for (int k = 0; k < std::min(P.UsedLights.LightsCount, QMX_MaxObjectLights); ++k)
                Parts << MirevoConnectionText(A, P.UsedLights.Lights[k]);
            line(QStringLiteral("Lights: ") + Parts.join(QStringLiteral(", ")));
            // These two options are mentioned only under a list of lights; with no lights they add
            // no line even when set.
            if (P.UsedLights.InvertNormalVectors) line(QStringLiteral("  - Light backside of object"));
            if (P.UsedLights.FlatLights) line(QStringLiteral("  - Object is flat"));
        }
    }
    if (Level & ModeDescriptionLevel(gmdlLast))
        mirevoAppendLine(Text, mirevoBaseLevelText(*this, AMode, Level, gmdlLast));
    return Text;
}

// Collects pointers to the stored offsets, so that both connection methods treat all links alike
// and can change them in place. The pointers lead into SetParametersStatus and must not outlive
// the command. The order is fixed: four single links, the mask slots, then the modifiers and
// lights in use. UpdateConnections and CheckConnections pair their entries by this position, so a
// new link belongs here and nowhere else.
std::vector<int32_t*> TMirevoObjectSetParametersCommand::ConnectionFields() {
    TQMX_SetParametersStatus& P = SetParametersStatus;
    std::vector<int32_t*> Fields{&P.Rendertarget_RelativeDevice, &P.ConnectedShaderUsesScene, &P.ConnectedToScene,
                                 &P.ConnectedToObject};
    for (int i = 0; i < QMX_MaskSlots; ++i) Fields.push_back(&P.UsedMaskCoords[i]);
    for (int k = 0; k < std::clamp(P.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers); ++k)
        Fields.push_back(&P.UsedModifiers.Modifiers[k].Device);
    for (int k = 0; k < std::clamp(P.UsedLights.LightsCount, 0, QMX_MaxObjectLights); ++k)
        Fields.push_back(&P.UsedLights.Lights[k]);
    return Fields;
}

// To be called while the offsets still fit the addresses. It looks up the command behind each link
// and remembers it, so that CheckConnections can find it again after addresses have changed. The
// pointers are borrowed and must still be valid when CheckConnections runs.
void TMirevoObjectSetParametersCommand::UpdateConnections() {
    TMirevoCustomSetParametersCommand::UpdateConnections();
    FConnectionCommandMerker.clear();
    for (int32_t* Offset : ConnectionFields()) {
        // A null entry is stored for links that are unset or whose search fails. Leaving them out
        // would shift the list against ConnectionFields and give later links the wrong target.
        TCustomCommand* Found = nullptr;
        if (*Offset != 0 && *Offset != MirevoNoConnection) {
            int AddressDiff = 0;
            int ConnectionDiff = 0;
            bool Direct = false;
            if (!FindReferenceLoadObjectCommand(Found, Address() + *Offset, false, false, AddressDiff, ConnectionDiff,
                                                Direct))
                Found = nullptr;
        }
        FConnectionCommandMerker.push_back(Found);
    }
}

// Rewrites the offsets after addresses have changed. For a remembered target the new distance is
// computed directly: with this command moved from 10 to 12 and the target from 14 to 15, offset 4
// becomes 15 - 12 = 3. Links without a remembered target are searched for, with the given
// AddressDiff passed to the search.
void TMirevoObjectSetParametersCommand::CheckConnections(int AddressDiff) {
    TMirevoCustomSetParametersCommand::CheckConnections(AddressDiff);
    const std::vector<int32_t*> Fields = ConnectionFields();
    // Remembered for other counts than now: nothing was remembered.
    const bool Remembered = FConnectionCommandMerker.size() == Fields.size();
    for (size_t i = 0; i < Fields.size(); ++i) {
        int32_t& Offset = *Fields[i];
        // The size test comes first and keeps the index within the remembered list, which is empty
        // when UpdateConnections has not run since the last check.
        if (Remembered && FConnectionCommandMerker[i]) {
            Offset = FConnectionCommandMerker[i]->Address() - Address();
            continue;
        }
        // Both unset values have to be left alone here; added to the address, they would start a
        // search for a link that was never made.
        if (Offset == 0 || Offset == MirevoNoConnection) continue;
        TCustomCommand* Found = nullptr;
        // Working copies for the search, so that the call can change neither the parameter, which
        // the next links need as well, nor the stored offset.
        int Diff = AddressDiff;
        int ConnectionDiff = Offset;
        bool Direct = false;
        // When the search finds nothing, the old offset stays as it is; the link is not cleared.
        if (FindReferenceLoadObjectCommand(Found, Address() + Offset, true, false, Diff, ConnectionDiff, Direct))
            Offset = Found->Address() - Address();
    }
    // What was remembered serves for one check. Without a new UpdateConnections the next check
    // takes the search path, as the empty list no longer matches the number of fields.
    FConnectionCommandMerker.clear();
}

// --- TMirevoLightSetParametersCommand ---------------------------------------------------------

TMirevoLightSetParametersCommand::TMirevoLightSetParametersCommand(TCustomCommandListmanager* AOwner)
    : TMirevoLightSetParametersCommand(AOwner, Class()) {}

TMirevoLightSetParametersCommand::TMirevoLightSetParametersCommand(TCustomCommandListmanager* AOwner,
                                                                   const TCustomCommandClass& AClass)
    : TMirevoCustomSetParametersCommand(AOwner, AClass) {}

// The three values are the same ones LoadData uses for missing keys. Changing a default means
// changing both places, or a light loaded from an empty section would no longer count as default.
bool TMirevoLightSetParametersCommand::AllParametersAreDefault() const {
    return LightType == ltDirectional && !CastsShadows && ConnectedToObject == MirevoNoConnection;
}

// Writes all three settings, defaults included. The link is saved as an offset, so it stays right
// as long as both commands keep their distance.
void TMirevoLightSetParametersCommand::WriteData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomSetParametersCommand::WriteData(F, S);
    F.WriteInteger(S, QStringLiteral("LightType"), LightType);
    F.WriteBoolean(S, QStringLiteral("CastsShadows"), CastsShadows);
    F.WriteInteger(S, QStringLiteral("ConnectedToObject"), ConnectedToObject);
}

// Missing keys give the fixed defaults, not the present values, so a section without these keys
// resets the light's settings.
void TMirevoLightSetParametersCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomSetParametersCommand::LoadData(F, S);
    LightType = TQMX_D3D_LightType(F.ReadInteger(S, QStringLiteral("LightType"), ltDirectional));
    CastsShadows = F.ReadBoolean(S, QStringLiteral("CastsShadows"), false);
    ConnectedToObject = int32_t(F.ReadInteger(S, QStringLiteral("ConnectedToObject"), MirevoNoConnection));
}

// The order of integer, boolean, integer behind the base's part is what BinaryReadData expects;
// there are no keys to tell the values apart.
void TMirevoLightSetParametersCommand::BinaryWriteData(TQMXFileStream& D) {
    TMirevoCustomSetParametersCommand::BinaryWriteData(D);
    D.WriteInteger(LightType);
    D.WriteBoolean(CastsShadows);
    D.WriteInteger(ConnectedToObject);
}

void TMirevoLightSetParametersCommand::BinaryReadData(TQMXFileStream& D) {
    TMirevoCustomSetParametersCommand::BinaryReadData(D);
    // Reads into locals first and checks the stream once after the last read, so a record cut
    // short throws before one of the three settings has changed.
    const int32_t Type = D.ReadInteger();
    const bool Shadows = D.ReadBoolean();
    const int32_t Connected = D.ReadInteger();
    if (D.ReadError()) throw ECommandReadError("light mode record is cut short");
    LightType = TQMX_D3D_LightType(Type);
    CastsShadows = Shadows;
    ConnectedToObject = Connected;
}

void TMirevoLightSetParametersCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    TMirevoCustomSetParametersCommand::LoadReferenceDataFromCommand(ACommand, Also_Dauer);
    // As with the object command, a null pointer or another kind of command leaves the three
    // settings untouched. The link is copied as an offset and so refers to a command relative to
    // the new address.
    if (auto* L = dynamic_cast<TMirevoLightSetParametersCommand*>(ACommand)) {
        LightType = L->LightType;
        CastsShadows = L->CastsShadows;
        ConnectedToObject = L->ConnectedToObject;
    }
}

QString TMirevoLightSetParametersCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    QString Text = mirevoBaseLevelText(*this, AMode, Level, gmdlFirst);
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        mirevoAppendLine(Text, mirevoBaseLevelText(*this, AMode, Level, gmdlMiddle));
        // Unlike the object's settings, the light type is shown even when it is the default; the
        // shadow note and the link below appear only when they apply.
        QString Type = QStringLiteral("Light-type: ") + mirevoEnumName(cMirevoLightTypeNames, LightType);
        if (CastsShadows) Type += QStringLiteral(" (casts shadows)");
        mirevoAppendLine(Text, Type);
        if (ConnectedToObject != MirevoNoConnection)
            mirevoAppendLine(Text,
                             QStringLiteral("Connected to ") + MirevoConnectionText(Address(), ConnectedToObject));
    }
    if (Level & ModeDescriptionLevel(gmdlLast))
        mirevoAppendLine(Text, mirevoBaseLevelText(*this, AMode, Level, gmdlLast));
    return Text;
}

// The single-link counterpart of the object command's method. The remembered target is cleared
// first, so an unset link or a failed search can't leave a pointer from an earlier call behind.
void TMirevoLightSetParametersCommand::UpdateConnections() {
    TMirevoCustomSetParametersCommand::UpdateConnections();
    FConnectionCommandMerker_Light = nullptr;
    if (ConnectedToObject == 0 || ConnectedToObject == MirevoNoConnection) return;
    TCustomCommand* Found = nullptr;
    int AddressDiff = 0;
    int ConnectionDiff = 0;
    bool Direct = false;
    if (FindReferenceLoadObjectCommand(Found, Address() + ConnectedToObject, false, false, AddressDiff, ConnectionDiff,
                                       Direct))
        FConnectionCommandMerker_Light = Found;
}

// Takes the remembered target out and clears the member before anything else, so that each return
// path leaves nothing behind for a later check. An unset link is tested before the target is used
// and therefore stays unset even if a target was remembered earlier.
void TMirevoLightSetParametersCommand::CheckConnections(int AddressDiff) {
    TMirevoCustomSetParametersCommand::CheckConnections(AddressDiff);
    TCustomCommand* Remembered = FConnectionCommandMerker_Light;
    FConnectionCommandMerker_Light = nullptr;
    if (ConnectedToObject == 0 || ConnectedToObject == MirevoNoConnection) return;
    if (Remembered) {
        // The target's address may have changed, this command's own may have changed, or both; the
        // difference of the present addresses covers all three cases.
        ConnectedToObject = Remembered->Address() - Address();
        return;
    }
    TCustomCommand* Found = nullptr;
    int Diff = AddressDiff;
    int ConnectionDiff = ConnectedToObject;
    bool Direct = false;
    // Reached without a remembered target. The offset changes only when the search succeeds.
    if (FindReferenceLoadObjectCommand(Found, Address() + ConnectedToObject, true, false, Diff, ConnectionDiff, Direct))
        ConnectedToObject = Found->Address() - Address();
}

// --- TMirevoObjectFadeParametersCommand -------------------------------------------------------

TMirevoObjectFadeParametersCommand::TMirevoObjectFadeParametersCommand(TCustomCommandListmanager* AOwner)
    : TMirevoObjectFadeParametersCommand(AOwner, Class()) {}

TMirevoObjectFadeParametersCommand::TMirevoObjectFadeParametersCommand(TCustomCommandListmanager* AOwner,
                                                                       const TCustomCommandClass& AClass)
    : TMirevoCustomFadeScaleCommand(AOwner, AClass) {
    // Inside a constructor this call reaches the version of this class, not one from a class
    // derived from it, and sets the fixed value 0 after the base is complete.
    SetInterpolation(0);
}

// Ignores the requested value and passes 0 on, so callers of this method can't switch
// interpolation on. The base is named explicitly because an unqualified call would end in this
// same method again.
void TMirevoObjectFadeParametersCommand::SetInterpolation(int /*Value*/) {
    TMirevoCustomFadeScaleCommand::SetInterpolation(0);
}

// Repairs value 13 of files with a version above 0 and below 4.98, where it can hold the bits of
// an integer instead of a number. This has to come after the base has loaded the values.
void TMirevoObjectFadeParametersCommand::LoadData(TSectionItemDatei& F, const QString& S) {
    TMirevoCustomFadeScaleCommand::LoadData(F, S);
    if (F.Version_Merker <= 0.0 || F.Version_Merker >= 4.98) return;
    const float Stored = GetValue(13);
    int32_t Bits = 0;
    // Copying the bytes gives the bit pattern without a conversion; a cast would round the tiny
    // number to 0, and reading through a differently typed pointer is undefined in C++.
    std::memcpy(&Bits, &Stored, sizeof(Bits));
    // Bit patterns from 1 to 255 are extremely small as floats, so they are taken as integers: the
    // bits of 7 read as about 9.8e-45 and become 7.0. A real 1.0 has the pattern 1065353216 and is
    // left alone. 0 needs no repair, since its bits are the same in both forms.
    if (Bits >= 1 && Bits <= 255) SetValue(13, float(Bits));
}

// --- TMirevostreamingMEDIAVideoOffsetCommand --------------------------------------------------

TMirevostreamingMEDIAVideoOffsetCommand::TMirevostreamingMEDIAVideoOffsetCommand(TCustomCommandListmanager* AOwner)
    : TMirevostreamingMEDIAVideoOffsetCommand(AOwner, Class()) {}

TMirevostreamingMEDIAVideoOffsetCommand::TMirevostreamingMEDIAVideoOffsetCommand(TCustomCommandListmanager* AOwner,
                                                                                 const TCustomCommandClass& AClass)
    : TMirevoCustomFadeValuesCommand(AOwner, AClass) {}

// Limits the command to the lowest BandHeight pixels of its row; Y grows downwards. There are two
// ways to use it: with both Top and Bottom given, the caller's value is adjusted and Track is not
// touched; otherwise the track's drawing variables are changed, and a null Track is accepted.
void TMirevostreamingMEDIAVideoOffsetCommand::AdjustVarsAfterPrepareDrawingBasics(
    TBaseCustomSubTracksSpurControl* Track, int* Top, int* Bottom) {
    if (Top && Bottom) {
        *Top = std::max(*Top, *Bottom - BandHeight);
        return;
    }
    if (!Track) return;
    // Here the top follows from the bottom alone, without the limit to the row's top used above.
    // The inner top lies one pixel below it, so both have to be set together.
    Track->DrawVars.YTopPixel = Track->DrawVars.YBottomPixel - BandHeight;
    Track->DrawVars.YTopInnerPixel = Track->DrawVars.YBottomPixel - BandHeight + 1;
}

// Tests whether the range from Y1 to Y2 meets the band, not the whole row. Tracks without
// sub-tracks, a class without a sub-track number and hidden sub-tracks are left to the base's
// test.
bool TMirevostreamingMEDIAVideoOffsetCommand::CommandInY(TBaseCustomSpurControl* SpurControl, int Y1, int Y2) {
    TBaseCustomSubTracksSpurControl* Track = SubTracksTrackOf(SpurControl);
    const int Nr = SubTrackClass().SubTrackNr();
    if (!Track || Nr < 0 || !Track->SubTrackVisible(Nr))
        return TMirevoCustomFadeValuesCommand::CommandInY(SpurControl, Y1, Y2);
    const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(Nr, -1);
    // The same formula as in AdjustVarsAfterPrepareDrawingBasics, so that the hit area matches the
    // band; change them together. Supposing a BandHeight of 20, a row from 100 to 150 gives 130,
    // while a row from 100 to 110 keeps its top at 100 instead of 90.
    const int Top = std::max(Row.Top, Row.Bottom - BandHeight);
    // Ranges that merely touch do not count: for a band from 130 to 150, the range 120 to 130
    // misses. A single position with Y1 = Y2 = 140 hits, but one exactly on the band's top does
    // not.
    return Y1 < Row.Bottom && Top < Y2;
}

// Gives code outside this file the name tables that are private to it, so lists and descriptions
// use the same texts. A value without a text comes back as its number.
QString MirevoParameterName(TMirevoParameterNames Kind, int32_t Value) {
    switch (Kind) {
        case TMirevoParameterNames::DrawMethod:
            return mirevoEnumName(cMirevoDrawMethodNames, Value);
        case TMirevoParameterNames::FillMode:
            return mirevoEnumName(cMirevoFillModeNames, Value);
        case TMirevoParameterNames::RotationOrder:
            return mirevoEnumName(cMirevoRotationOrderNames, Value);
        case TMirevoParameterNames::LightType:
            return mirevoEnumName(cMirevoLightTypeNames, Value);
    }
    // Reached when Kind is none of the listed values. The switch has no default branch, which lets
    // compilers warn when a new kind is not handled.
    return QString::number(Value);
}
