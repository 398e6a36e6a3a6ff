/*
 * Turns the annotation and compile lines of one technique in an effect file's text into its
 * settings: format, scale and size of render targets, and the kind, slots and flags of its passes.
 * GetD3D12ShaderTechnique_Settings runs one parser object, which walks the lines in order: those
 * before the first pass line set technique values, later ones go to the pass opened last. The
 * passes are then worked through as a whole, because automatic slots and the release of targets
 * depend on neighbouring passes. A faulty annotation does not stop the reading; errors are counted
 * and gathered with the other messages in Parser_ErrorString.
 */
#include "renderer_shaders/QMX_D3D12_Shader_Settings.h"

#include "foundation/QMX_ValueFormatting.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"

#include <algorithm>
#include <exception>

namespace {

bool isBlankOrTab(QChar C) { return C == u' ' || C == u'\t'; }

// The keyword stands at the start of the line or right after a blank or tab
// (its first occurrence decides).
bool keywordAt(const QString& Line, const QString& Keyword, int* Position = nullptr) {
    const int p = Line.indexOf(Keyword);
    if (p < 0) return false;
    if (p > 0 && !isBlankOrTab(Line[p - 1])) return false;
    if (Position) *Position = p;
    return true;
}

// keyword-at, then the value: the text after the keyword, cut at "\\", with
// leading blanks, tabs and "[" and trailing blanks, tabs, ";" and "]" removed.
bool keywordValue(const QString& Line, const QString& Keyword, QString& Value) {
    int p = 0;
    if (!keywordAt(Line, Keyword, &p)) return false;
    QString v = Line.mid(p + Keyword.size());
    // Two backslashes in a row end the value; the rest of the line is ignored.
    const int cut = v.indexOf(QStringLiteral("\\\\"));
    if (cut >= 0) v.truncate(cut);
    // For example " [1920, 1080];" becomes "1920, 1080". The second loop stops at b, so a value
    // made of separators alone ends up empty.
    int b = 0, e = v.size();
    while (b < e && (isBlankOrTab(v[b]) || v[b] == u'[')) ++b;
    while (e > b && (isBlankOrTab(v[e - 1]) || v[e - 1] == u';' || v[e - 1] == u']')) --e;
    // Value is overwritten even when the answer is false. The callers pass the same string through
    // a chain of keyword tests, so it may be used only in the branch that matched.
    Value = v.mid(b, e - b);
    return !Value.isEmpty();
}

void skipChars(const QString& S, int& P, const QString& Chars) {
    while (P < S.size() && Chars.contains(S[P])) ++P;
}

// A slot number below 34 at P; P moves behind it and its separators.
bool readSlotNumber(const QString& S, int& P, int& Slot) {
    skipChars(S, P, QStringLiteral(" \t,:"));
    const int start = P;
    while (P < S.size() && S[P].isDigit()) ++P;
    // A sign is no digit, so "-1" is refused here.
    if (P == start) return false;
    bool ok = false;
    // Slot is written before the range test: for "40" the answer is false although Slot holds 40.
    // Callers must not use it after a failure.
    Slot = S.mid(start, P - start).toInt(&ok);
    if (!ok || Slot >= SRT_SlotCount_User) return false;
    // Unlike before the number, "=" counts as a separator here: "3 = R16_FLOAT" gives slot 3 and
    // leaves P at the "R".
    skipChars(S, P, QStringLiteral(" \t,:="));
    return true;
}

// The next run of digits and points as a float (0 when there is none).
float readNumberToken(const QString& S, int& P) {
    skipChars(S, P, QStringLiteral(" \t,:"));
    // P stays behind the token, so repeated calls read a list: in "1920, 1080" the first call
    // stops at the comma, the second skips ", " and reads 1080. In "1920x1080" the second call
    // stands at the "x" and gives 0.
    const int start = P;
    while (P < S.size() && (S[P].isDigit() || S[P] == u'.')) ++P;
    double value = 0;
    if (P > start && !StoredTextToFloat(S.mid(start, P - start), value, false)) value = 0;
    return float(value);
}

// The whole text must be one decimal number; "8 bytes" or a number too large for int gives
// Default.
int readIntegerValue(const QString& Value, int Default) {
    bool ok = false;
    const int v = Value.toInt(&ok, 10);
    return ok ? v : Default;
}

// Named special slots anywhere in the value, else a decimal integer.
int readSlotValue(const QString& Value, int Default) {
    static const struct {
        const char* Name;
        int Slot;
    } cNames[] = {{"SRT_SlotIndex_FinalRT", SRT_SlotIndex_FinalRT},
                  {"SRT_SlotIndex_MotionVectors", SRT_SlotIndex_MotionVectors},
                  {"SRT_SlotIndex_ImageRT", SRT_SlotIndex_ImageRT},
                  {"SRT_SlotIndex_Mask1RT", SRT_SlotIndex_Mask1RT},
                  {"SRT_SlotIndex_Mask2RT", SRT_SlotIndex_Mask2RT}};
    // The names are searched first and may stand anywhere in the text. A name that is not in the
    // table falls through to the number reader and so ends as Default.
    for (const auto& n : cNames)
        if (Value.contains(QLatin1String(n.Name))) return n.Slot;
    return readIntegerValue(Value, Default);
}

// Looks a format name up with or without its DXGI prefix. With AllowD3D9 the result is never 0, as
// an unknown name ends at the fallback; without it an unknown name gives 0.
DXGI_FORMAT formatFromAnnotation(const QString& Name, bool AllowD3D9) {
    QString name = Name.trimmed();
    // 12 is the length of the prefix: "DXGI_FORMAT_R16_FLOAT" is looked up as "R16_FLOAT".
    if (name.startsWith(QStringLiteral("DXGI_FORMAT_"), Qt::CaseInsensitive)) name = name.mid(12);
    DXGI_FORMAT format = DXGI_FormatFromString(name);
    if (format != 0 || !AllowD3D9) return format;
    // The Direct3D 9 look-up takes the name as it was written, not the shortened one.
    const D3DFORMAT d3d9 = D3DFormatFromString(Name.trimmed());
    if (d3d9 != 0) format = D3D9FormatToDXGI(d3d9);
    return format != 0 ? format : 28;  // R8G8B8A8_UNORM
}

// Reads one technique into the caller's settings object. It keeps a reference to that object,
// which must outlive the parser.
class TTechniqueSettingsParser {
public:
    TTechniqueSettingsParser(const QString& FileName, const QString& TechniqueName,
                             TQMX_D3D12_Shader_Technique_Settings& Settings)
        : FFileName(FileName), FTechniqueName(TechniqueName), S(Settings) {}

    void Parse(const QStringList& Lines, int FirstLine, int EndLine);

private:
    // Parser_ErrorString gathers plain reports as well as errors, so a text in it does not mean
    // that the parsing failed; Parser_NumErrors tells that. Every message also goes out as a hint
    // text that names file and technique.
    void addMessage(const QString& Text, bool Prepend = false) {
        if (Prepend)
            S.Parser_ErrorString = Text + QStringLiteral("\r\n") + S.Parser_ErrorString;
        else
            S.Parser_ErrorString += QStringLiteral("\r\n") + Text;
        RendererHintText(QStringLiteral("Parse_ShaderFile[") + FFileName + QStringLiteral(", ") + FTechniqueName +
                         QStringLiteral("] ") + Text);
    }
    void addError(const QString& Text) {
        ++S.Parser_NumErrors;
        addMessage(Text);
    }
    // LineNr is the index into the line list, counted from 0. Blank merely adds a space before the
    // quoted line.
    QString place(int LineNr, const QString& AsRead, bool Blank) const {
        return QStringLiteral("@Line[") + QString::number(LineNr) +
               (Blank ? QStringLiteral("] (= ") : QStringLiteral("] (=")) + AsRead + QStringLiteral(") ERROR: ");
    }
    void techniqueAnnotation(const QString& Line);
    void passAnnotation(TQMX_D3D12_Shader_Technique_Pass_Settings& P, const QString& Line, int LineNr,
                        const QString& AsRead);
    bool reserveSlot(TQMX_D3D12_Shader_Technique_Pass_Settings& P, int Slot, int LineNr, const QString& AsRead);
    void assignSlotsAndReport();

    QString FFileName, FTechniqueName;
    TQMX_D3D12_Shader_Technique_Settings& S;
};

// Takes a line that stands before the first pass. The tests form one chain, so a line sets one
// annotation, and the colon in each keyword keeps "ZEL_SRT_Format:" apart from
// "ZEL_SRT_Format_Default:".
void TTechniqueSettingsParser::techniqueAnnotation(const QString& Line) {
    QString v;
    int p = 0, slot = 0;
    if (keywordValue(Line, QStringLiteral("ZEL_SRT_Format_Default:"), v)) {
        S.SRTs_Format = formatFromAnnotation(v, true);
    } else if (keywordValue(Line, QStringLiteral("ZEL_SRT_Scale_Default:"), v)) {
        S.SRTs_Scale = readNumberToken(v, p);
    } else if (keywordValue(Line, QStringLiteral("ZEL_SRT_Size_Default:"), v)) {
        // Both reads share p, so the width must be read before the height. A missing height
        // becomes 0.
        S.SRTs_Width = int32_t(readNumberToken(v, p));
        S.SRTs_Height = int32_t(readNumberToken(v, p));
    } else if (keywordValue(Line, QStringLiteral("ZEL_SRT_Format:"), v)) {
        if (readSlotNumber(v, p, slot)) {
            // The slot is marked as set once its number was readable, even if the format name is
            // unknown and gives 0. Format, scale and size lines for the same slot add up, since
            // each writes its own fields.
            S.SRT_SlotsConfig[slot].IsSet = true;
            S.SRT_SlotsConfig[slot].Format = formatFromAnnotation(v.mid(p), false);
        }
    } else if (keywordValue(Line, QStringLiteral("ZEL_SRT_Scale:"), v)) {
        if (readSlotNumber(v, p, slot)) {
            S.SRT_SlotsConfig[slot].IsSet = true;
            S.SRT_SlotsConfig[slot].Scale = readNumberToken(v, p);
        }
    } else if (keywordValue(Line, QStringLiteral("ZEL_SRT_Size:"), v)) {
        if (readSlotNumber(v, p, slot)) {
            S.SRT_SlotsConfig[slot].IsSet = true;
            S.SRT_SlotsConfig[slot].Width = int32_t(readNumberToken(v, p));
            S.SRT_SlotsConfig[slot].Height = int32_t(readNumberToken(v, p));
        }
    } else if (keywordValue(Line, QStringLiteral("ZEL_ShaderNeedsDepthTexture:"), v)) {
        // These tests are independent: "Actual, Mask1" sets two flags, and a later line can add
        // flags but not take any back.
        if (v.contains(QStringLiteral("Actual"))) S.ShaderNeedsDepthTexture_Actual = true;
        if (v.contains(QStringLiteral("Image"))) S.ShaderNeedsDepthTexture_RT[0] = true;
        if (v.contains(QStringLiteral("Mask1"))) S.ShaderNeedsDepthTexture_RT[1] = true;
        if (v.contains(QStringLiteral("Mask2"))) S.ShaderNeedsDepthTexture_RT[2] = true;
    } else if (keywordValue(Line, QStringLiteral("ZEL_ShaderAntiAliasing:"), v)) {
        // The first word found in this order wins, so a value with both "MSAA" and "OFF" means
        // none. Without a known word the mode stays as it was.
        if (v.contains(QStringLiteral("OFF")))
            S.AntiAliasingMode = amt_None;
        else if (v.contains(QStringLiteral("MSAA")))
            S.AntiAliasingMode = amt_MSAA;
        else if (v.contains(QStringLiteral("DLSS")))
            S.AntiAliasingMode = amt_DLSS;
    } else if (keywordValue(Line, QStringLiteral("ZEL_ShaderCullMode:"), v)) {
        // A later cull-mode line replaces an earlier one.
        if (v.contains(QStringLiteral("Front")))
            S.CullMode = {true, D3D12_CULL_MODE_FRONT};
        else if (v.contains(QStringLiteral("Back")))
            S.CullMode = {true, D3D12_CULL_MODE_BACK};
        else if (v.contains(QStringLiteral("None")))
            S.CullMode = {true, D3D12_CULL_MODE_NONE};
    }
}

// Books a slot for one pass and refuses it with an error when the pass already has it as RT or
// UAV. The check is per pass, so several passes may use the same slot. The caller stores the slot
// in RT or UAV after a true answer.
bool TTechniqueSettingsParser::reserveSlot(TQMX_D3D12_Shader_Technique_Pass_Settings& P, int Slot, int LineNr,
                                           const QString& AsRead) {
    for (int e = 0; e < QMX_Shader_MaxRTs; ++e)
        if (P.RT[e] > SRT_SlotIndex_None && P.RT[e] == Slot) {
            addError(place(LineNr, AsRead, true) + QStringLiteral("SlotNr(") + QString::number(Slot) +
                     QStringLiteral(") already in use as RT[") + QString::number(e) + u']');
            return false;
        }
    for (int e = 0; e < SRT_SlotCount_User; ++e)
        if (P.UAV[e] > SRT_SlotIndex_None && P.UAV[e] == Slot) {
            addError(place(LineNr, AsRead, true) + QStringLiteral("SlotNr(") + QString::number(Slot) +
                     QStringLiteral(") already in use as UAV[") + QString::number(e) + u']');
            return false;
        }
    // Special slots can lie below zero; those cannot index SRT_SlotsUsed and are not counted, but
    // they still enter the pass's combined list below.
    if (Slot >= 0 && Slot < SRT_SlotCount_All) ++S.SRT_SlotsUsed[Slot];
    if (P.NumRTsUAVs < SRT_SlotCount_All) P.RTsUAVs[P.NumRTsUAVs++] = Slot;
    return true;
}

// Takes a line that belongs to the pass P. It fills in what the line says; entries left open and
// the final RT and UAV counts are settled in assignSlotsAndReport, when all passes are known.
void TTechniqueSettingsParser::passAnnotation(TQMX_D3D12_Shader_Technique_Pass_Settings& P, const QString& Line,
                                              int LineNr, const QString& AsRead) {
    QString v;
    if (keywordAt(Line, QStringLiteral("ZEL_Pass_2D"))) {
        P.Render3D = false;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_3D"))) {
        P.Render3D = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_RenderToFinalTarget"))) {
        P.RenderToFinalTarget = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_ShadowmapPostprocessing"))) {
        // This keyword must be tested before ZEL_Pass_Shadowmap, which is its beginning and would
        // match the same line.
        P.IsShadowMapPostprocessingPass = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_Shadowmap"))) {
        P.IsShadowMapPass = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_MotionVectors"))) {
        P.IsMotionVectorsPass = true;
        // Sets the pass to 3D without a line of its own; a ZEL_Pass_2D line further down in the
        // pass would turn that back.
        P.Render3D = true;
        S.ShaderHasMotionVectorPass = true;
        S.ShaderIsDXR_Exclusive = false;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_Multisampling_OFF"))) {
        P.MultisamplingOFF = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_DepthBuffer_OFF"))) {
        P.DepthBufferOFF = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_DepthBufferClearingOFF"))) {
        P.DepthBufferClearingOFF = true;
    } else if (keywordAt(Line, QStringLiteral("ZEL_Pass_DepthBufferClearingON"))) {
        P.DepthBufferClearingON = true;
    } else if (keywordAt(Line, QStringLiteral("VertexShader = compile ")) ||
               keywordAt(Line, QStringLiteral("PixelShader = compile "))) {
        P.IsRasterizerPass = true;
        // Parse starts with the exclusive flag set; one vertex or pixel shader line in any pass
        // clears it for the whole technique. The keyword has fixed spacing, so "VertexShader  =
        // compile" with two blanks is not recognised.
        S.ShaderIsDXR_Exclusive = false;
    } else if (keywordAt(Line, QStringLiteral("RayGenShader = compile "))) {
        P.IsRaytracingPass = true;
        P.Render3D = true;
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_DXR_MaxPayLoadSizeInBytes:"), v)) {
        // An unreadable number gives 32 here, and likewise 8 and 10 for the attribute size and
        // recursion depth below.
        P.DXR_MaxPayLoadSizeInBytes = uint32_t(readIntegerValue(v, 32));
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_DXR_MaxAttributeSizeInBytes:"), v)) {
        P.DXR_MaxAttributeSizeInBytes = uint32_t(readIntegerValue(v, 8));
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_DXR_MaxRecursionDepth:"), v)) {
        P.DXR_MaxRecursionDepth = uint32_t(readIntegerValue(v, 10));
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_SetAdditionalUAV:"), v)) {
        // Additional UAVs leave entry 0 to the main one: in a pass without UAVs the first goes to
        // UAV[1] and NumUAVs becomes 1. For a ray tracing pass whose UAV[0] is still open,
        // assignSlotsAndReport adds the one for entry 0.
        const int slot = readSlotValue(v, SRT_SlotIndex_None);
        if (slot < SRT_SlotIndex_Mask2RT || slot >= SRT_SlotCount_User)
            addError(place(LineNr, AsRead, false) + QStringLiteral("UAV-SlotNr out of range (") +
                     QString::number(slot) + u')');
        else if (P.NumUAVs + 1 >= SRT_SlotCount_User)
            addError(place(LineNr, AsRead, true) + QStringLiteral("NumUAVs >= ") + QString::number(SRT_SlotCount_User));
        else if (reserveSlot(P, slot, LineNr, AsRead))
            P.UAV[++P.NumUAVs] = slot;
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_SetUAV:"), v)) {
        // Special slots below zero are not accepted here, and -1 stands for an unreadable value.
        const int slot = readSlotValue(v, -1);
        if (slot < 0 || slot >= SRT_SlotCount_User)
            addError(place(LineNr, AsRead, false) + QStringLiteral("UAV-SlotNr >= ") +
                     QString::number(SRT_SlotCount_User));
        else if (P.NumUAVs >= SRT_SlotCount_User)
            addError(place(LineNr, AsRead, true) + QStringLiteral("NumUAVs >= ") + QString::number(SRT_SlotCount_User));
        else if (reserveSlot(P, slot, LineNr, AsRead))
            P.UAV[P.NumUAVs++] = slot;
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_SetAdditionalRT:"), v)) {
        // NumRTs does not count RT[0] while the lines are read. SetRT 3 and SetAdditionalRT 5 give
        // RT[0] = 3, RT[1] = 5 and NumRTs = 1, which becomes 2 in assignSlotsAndReport. Hence the
        // limit is one below QMX_Shader_MaxRTs.
        const int slot = readSlotValue(v, -1);
        if (slot < SRT_SlotIndex_Mask2RT || slot >= SRT_SlotCount_User)
            addError(place(LineNr, AsRead, false) + QStringLiteral("RT-SlotNr out of range (") + QString::number(slot) +
                     u')');
        else if (P.NumRTs >= QMX_Shader_MaxRTs - 1)
            addError(place(LineNr, AsRead, true) + QStringLiteral("NumRTs >= ") + QString::number(QMX_Shader_MaxRTs));
        else if (reserveSlot(P, slot, LineNr, AsRead))
            P.RT[++P.NumRTs] = slot;
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_SetRT:"), v)) {
        // The first valid main target stays; a second ZEL_Pass_SetRT line in the pass is reported
        // and changes nothing.
        if (P.RT[0] >= SRT_SlotIndex_Mask2RT) {
            addError(place(LineNr, AsRead, false) + QStringLiteral("Main-RT already set (to  ") +
                     QString::number(P.RT[0]) + u')');
        } else {
            const int slot = readSlotValue(v, -1);
            if (slot < SRT_SlotIndex_Mask2RT || slot >= SRT_SlotCount_User)
                addError(place(LineNr, AsRead, false) + QStringLiteral("Main-RT-SlotNr out of range (") +
                         QString::number(slot) + u')');
            else if (reserveSlot(P, slot, LineNr, AsRead))
                P.RT[0] = slot;
        }
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_KeepDepthBufferAtSlot:"), v)) {
        P.KeepDepthBufferTexAtSlot = readIntegerValue(v, -1);
    } else if (keywordValue(Line, QStringLiteral("ZEL_Pass_CullMode:"), v)) {
        // Without one of these words the pass keeps the cull mode it had; with several, the first
        // in this order wins.
        if (v.contains(QStringLiteral("Front")))
            P.CullMode = {true, D3D12_CULL_MODE_FRONT};
        else if (v.contains(QStringLiteral("Back")))
            P.CullMode = {true, D3D12_CULL_MODE_BACK};
        else if (v.contains(QStringLiteral("None")))
            P.CullMode = {true, D3D12_CULL_MODE_NONE};
    }
}

// Runs once after all lines are read, in this order: fill open targets, count the slots, list what
// each pass releases, check for duplicates, write the report. The later steps rely on the slots
// and counts set by the first.
void TTechniqueSettingsParser::assignSlotsAndReport() {
    auto& passes = S.ShaderPassSettings;
    const int n = int(passes.size());
    bool chain = false;
    int a = 0;
    auto takeAutoSlot = [&](TQMX_D3D12_Shader_Technique_Pass_Settings& P, int32_t& Entry) {
        // The two slots behind the user slots are taken in turn, so a pass does not write the one
        // its predecessor has just written. With 34 user slots, four raster passes without targets
        // get 34, 35, 34 and the final target.
        a = chain ? (a + 1) % 2 : 0;
        const int slot = SRT_SlotCount_User + a;
        Entry = slot;
        // The index is not checked: SRT_SlotsUsed needs at least two entries behind the user
        // slots.
        ++S.SRT_SlotsUsed[slot];
        if (P.NumRTsUAVs < SRT_SlotCount_All) P.RTsUAVs[P.NumRTsUAVs++] = slot;
        chain = true;
    };
    for (int i = 0; i < n; ++i) {
        auto& p = passes[i];
        const bool last = i == n - 1;
        bool took = false;
        if (p.IsRaytracingPass) {
            // A ray tracing pass writes through UAVs, so render targets set by its annotations are
            // dropped.
            std::fill(std::begin(p.RT), std::end(p.RT), SRT_SlotIndex_None);
            p.NumRTs = 0;
            if (p.UAV[0] < SRT_SlotIndex_Mask2RT) {
                // Counts the open main entry UAV[0]. In the last pass it gets no automatic slot
                // and keeps its value.
                ++p.NumUAVs;
                if (!last) {
                    takeAutoSlot(p, p.UAV[0]);
                    took = true;
                }
            }
        } else {
            // From here on NumRTs includes RT[0], whether it was set by a line or is filled in
            // below.
            ++p.NumRTs;
            if (p.RT[0] < SRT_SlotIndex_Mask2RT) {
                if (last) {
                    // The last pass draws to the final target. This entry is written directly, so
                    // it appears neither in RTsUAVs nor in SRT_SlotsUsed.
                    p.RT[0] = SRT_SlotIndex_FinalRT;
                } else {
                    takeAutoSlot(p, p.RT[0]);
                    took = true;
                }
            }
        }
        // A pass that took no automatic slot breaks the chain, and the next one to need a slot
        // starts again with the first of the two.
        if (!took) {
            chain = false;
            a = 0;
        }
    }
    // Counts distinct slots, not uses: a slot written by three passes counts once.
    S.NumRTsUAVs = int32_t(
        std::count_if(std::begin(S.SRT_SlotsUsed), std::end(S.SRT_SlotsUsed), [](int32_t Used) { return Used > 0; }));
    for (int i = 0; i < n; ++i) {
        auto& p = passes[i];
        for (int j = 0; j < p.NumRTsUAVs; ++j) {
            const int slot = p.RTsUAVs[j];
            // Special slots below zero are left out of the release list.
            if (slot < 0) continue;
            bool keptByNext = false;
            // A slot that the next pass writes too is not listed, so it is not switched to reading
            // in between. If pass 0 uses 3 and 5 and pass 1 uses 5, pass 0 releases 3 alone. After
            // the last pass everything it used is released.
            if (i + 1 < n) {
                const auto& next = passes[i + 1];
                keptByNext =
                    std::find(next.RTsUAVs, next.RTsUAVs + next.NumRTsUAVs, slot) != next.RTsUAVs + next.NumRTsUAVs;
            }
            if (!keptByNext && p.NumRTsUAVsToSetToSRVAfterThisPass < SRT_SlotCount_All)
                p.RTsUAVsToSetToSRVAfterThisPass[p.NumRTsUAVsToSetToSRVAfterThisPass++] = slot;
        }
    }
    for (int i = 0; i < n; ++i) {
        const auto& p = passes[i];
        // RTs and UAVs of a pass share this list, so a slot that is both is reported as well.
        // Entries below zero are ignored, as they mean open or special targets.
        std::vector<int> seen;
        auto check = [&](int Slot) {
            if (Slot < 0) return;
            if (std::find(seen.begin(), seen.end(), Slot) != seen.end())
                addError(QStringLiteral("ERROR in pass[") + QString::number(i) +
                         QStringLiteral("]: Duplicate RT-/UAV-index[") + QString::number(Slot) + u']');
            else
                seen.push_back(Slot);
        };
        for (int e = 0; e < std::min(p.NumRTs, QMX_Shader_MaxRTs); ++e) check(p.RT[e]);
        for (int e = 0; e < std::min(p.NumUAVs, SRT_SlotCount_User); ++e) check(p.UAV[e]);
    }
    QStringList used;
    // Covers the automatic slots too, since the loop runs to SRT_SlotCount_All.
    for (int slot = 0; slot < SRT_SlotCount_All; ++slot)
        if (S.SRT_SlotsUsed[slot] > 0) used << QString::number(slot);
    if (!used.isEmpty())
        addMessage(QStringLiteral("Used Shader-RT/UAV Slots: ") + QString::number(used.size()) + QStringLiteral(" [") +
                   used.join(u' ') + u']');
    auto entries = [](const int32_t* Values, int Count) {
        QStringList list;
        for (int e = 0; e < Count; ++e) list << QString::number(Values[e]);
        return list.join(QStringLiteral(", "));
    };
    QString summary = QStringLiteral("Passes: ") + QString::number(S.NumPasses) +
                      QStringLiteral(",   Shader RTs/UAVs: ") + QString::number(S.NumRTsUAVs);
    for (int i = 0; i < n; ++i) {
        const auto& p = passes[i];
        summary += QStringLiteral("\r\n Pass[") + QString::number(i) + QStringLiteral(", ") +
                   ShaderPassDimensionName(p.Render3D) + QStringLiteral("]  RTs: ") + QString::number(p.NumRTs) +
                   QStringLiteral(" [") + entries(p.RT, std::min(p.NumRTs, QMX_Shader_MaxRTs)) + QStringLiteral("] ");
        if (p.NumUAVs > 0)
            summary += QStringLiteral(";  UAVs: ") + QString::number(p.NumUAVs) + QStringLiteral(" [") +
                       entries(p.UAV, std::min(p.NumUAVs, SRT_SlotCount_User)) + QStringLiteral("] ");
    }
    summary += QStringLiteral("\r\n");
    addMessage(summary);
    // Must come last: by now every error is counted. It is put in front, so the text opens with
    // the verdict.
    addMessage(S.Parser_NumErrors > 0
                   ? QStringLiteral("Parsing: ") + QString::number(S.Parser_NumErrors) + QStringLiteral(" ERRORS")
                   : QStringLiteral("Parsing: OK"),
               true);
}

void TTechniqueSettingsParser::Parse(const QStringList& Lines, int FirstLine, int EndLine) {
    // Clears whatever the caller's object held, so a settings object can be used again and nothing
    // of an earlier technique remains.
    S = TQMX_D3D12_Shader_Technique_Settings();
    S.ShaderIsDXR_Exclusive = true;
    const int techniqueLine = FindShaderTechniqueLine(Lines, FTechniqueName, FirstLine, EndLine);
    // EndLine is exclusive; zero, a negative value or one past the end means up to the last line.
    const int end = (EndLine <= 0 || EndLine > Lines.size()) ? int(Lines.size()) : EndLine;
    if (techniqueLine >= 0) {
        TShaderCommentFilter filter;
        // Reading begins behind the technique line, so an annotation on that line itself is not
        // seen.
        for (int i = techniqueLine + 1; i < end; ++i) {
            QString line = Lines[i];
            if (!filter.FilterLine(line)) continue;
            // The next technique ends this one. The word followed by a blank is enough, wherever
            // it stands in the filtered line.
            if (line.contains(QStringLiteral("technique "))) break;
            // Pass lines as the pass reader knows them, so settings and
            // passes stay in step.
            if (line.contains(QStringLiteral("pass "))) {
                // "{ pass P0" opens a pass, while a line with "pass " further in, such as "bypass
                // x", is handled as an annotation.
                int p = 0;
                while (p < line.size() && (isBlankOrTab(line[p]) || line[p] == u'{')) ++p;
                if (line.mid(p).startsWith(QStringLiteral("pass "))) {
                    TQMX_D3D12_Shader_Technique_Pass_Settings pass;
                    // Must run before push_back: the list is empty for the first pass alone, and
                    // that is what the argument tells.
                    pass.SetPassLineDefaults(S.ShaderPassSettings.empty());
                    S.ShaderPassSettings.push_back(pass);
                    // The rest of a pass line is not searched for annotations.
                    continue;
                }
            }
            if (S.ShaderPassSettings.empty())
                techniqueAnnotation(line);
            else
                passAnnotation(S.ShaderPassSettings.back(), line, i, Lines[i]);
        }
    }
    S.NumPasses = int32_t(S.ShaderPassSettings.size());
    if (S.NumPasses == 0) {
        // Also reached when the technique was not found. The text then holds this error without
        // the "Parsing:" line, and ShaderIsDXR_Exclusive is still true.
        addError(QStringLiteral("ERROR: No passes found"));
        return;
    }
    assignSlotsAndReport();
}

}  // namespace

// True means that the parser ran through, not that the annotations were right; callers have to
// look at Parser_NumErrors and NumPasses for that.
bool GetD3D12ShaderTechnique_Settings(const QStringList& Lines, const QString& FileName, const QString& TechniqueName,
                                      TQMX_D3D12_Shader_Technique_Settings& Settings, int FirstLine, int EndLine) {
    // Settings is left untouched in this case.
    if (Lines.isEmpty() || TechniqueName.isEmpty()) return false;
    try {
        TTechniqueSettingsParser parser(FileName, TechniqueName, Settings);
        parser.Parse(Lines, FirstLine, EndLine);
    } catch (const std::exception&) {
        // Settings may be partly filled when an exception ends the parsing.
        return false;
    }
    return true;
}
