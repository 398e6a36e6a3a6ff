// The text forms of a multi-head preset for the instance link: fields known
// by position, each followed by ";", floats with "." whatever the locale.

#include "multihead/QMX_MultiheadPreset.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "services/RendererServices.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Written directly in front of the first field, and searched for as exact text by the reader. A
// form with any other header text is not found at all, so it is refused before a field is touched.
const QString cLanMainHeader = QStringLiteral("<ZEL_NET_PresetConfig_1.007>");
// Differs from the main header, so a main form and a head form can stand in one text and each
// reader still finds its own.
const QString cLanHeadHeader = QStringLiteral("<ZEL_LAN_HeadConfig_6.00>");

// A field that does not convert stops the reader.
struct ELanFieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fifteen digits are more than the nine a float needs to come back unchanged: 0.1f becomes
// "0.100000001490116" and reads back as the same float. QString::number ignores the locale, which
// keeps "," out of the form.
QString LanFloatText(float Value) { return QString::number(double(Value), 'g', 15); }
// True goes out as "-1", but LanBool takes any non-zero number as true, so "1" is read the same
// way.
QString LanBoolText(bool Value) { return Value ? QStringLiteral("-1") : QStringLiteral("0"); }

// Numeric fields: leading characters that cannot start a number are
// skipped, then the text up to the next ";" is the field. No ";": an empty
// field, nothing removed.
QString LanNumberField(QString& Text) {
    // The ";" has to be in this set: it stops the skipping at a field without a number. With
    // "abc;5;" the result is an empty field, and 5 stays for the next call; without it the skip
    // would run on and return 5 one position too early.
    static const QString Allowed = QStringLiteral("+,-.0123456789;");
    qsizetype Skip = 0;
    while (Skip < Text.size() && !Allowed.contains(Text.at(Skip))) ++Skip;
    // Happens before the search for ";", so the skipped characters are gone from the text even
    // when no complete field follows.
    Text.remove(0, Skip);
    const qsizetype End = Text.indexOf(QLatin1Char(';'));
    // A number cut off at the end of the text, such as "12" without its ";", counts as no field.
    // The empty result then fails to convert in LanNumber or LanInt, so a truncated form is
    // reported instead of being read with a shortened value.
    if (Text.isEmpty() || End < 0) return QString();
    const QString Field = Text.left(End);
    // Removes the ";" together with the field, so the next call starts on the following field. The
    // readers depend on this: their position in the form is simply what is left of the text.
    Text.remove(0, End + 1);
    return Field;
}

// Text fields: the text up to the next ";" as it stands; a text without one
// is a truncated form.
QString LanTextField(QString& Text, const char* What) {
    // Nothing is skipped here, unlike in LanNumberField, because leading letters and blanks belong
    // to the text. A ";" at the very start is a valid empty field and gives an empty string.
    const qsizetype End = Text.indexOf(QLatin1Char(';'));
    if (End < 0) throw ELanFieldError(std::string("missing field ") + What);
    const QString Field = Text.left(End);
    Text.remove(0, End + 1);
    return Field;
}

// Takes one field off the text and converts it with "." as the decimal point, so "1,5" is refused.
// An empty field is refused too; there is no default value. What only names the field in the error
// message.
double LanNumber(QString& Text, const char* What) {
    const QString Field = LanNumberField(Text);
    bool Ok = false;
    const double Value = Field.toDouble(&Ok);
    if (!Ok) throw ELanFieldError(std::string("'") + Field.toStdString() + "' is no number (" + What + ")");
    return Value;
}

// Stricter than LanNumber: "1.5" or a value outside the range of int stops the reader instead of
// being rounded or cut.
int LanInt(QString& Text, const char* What) {
    const QString Field = LanNumberField(Text);
    bool Ok = false;
    const int Value = Field.toInt(&Ok);
    if (!Ok) throw ELanFieldError(std::string("'") + Field.toStdString() + "' is no integer (" + What + ")");
    return Value;
}

// Goes through double, matching LanFloatText, which also widens to double before writing.
float LanFloat(QString& Text, const char* What) { return float(LanNumber(Text, What)); }
// Reads the field as a number and not as an integer, so "-1", "1" and "0.5" are all true, and "0"
// and "0.0" are false. Words such as "true" are no number and stop the reader.
bool LanBool(QString& Text, const char* What) { return LanNumber(Text, What) != 0; }

// Colours as text: the name of a standard colour where the value is one,
// otherwise "$" and eight hexadecimal digits.
const std::vector<std::pair<const char*, uint32_t>>& LanColorNames() {
    // Red is in the lowest byte: clRed is 0x0000FF and clBlue is 0xFF0000. The values are all
    // different, so the order of the entries does not affect which name LanColorText finds.
    static const std::vector<std::pair<const char*, uint32_t>> Names = {
        {"clBlack", 0x000000},      {"clMaroon", 0x000080},   {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},       {"clPurple", 0x800080},   {"clTeal", 0x808000},  {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},      {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},  {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},  {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
        {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000}};
    return Names;
}

// Compares all 32 bits, so 0x000000FF is written as "clRed" but 0xFF0000FF as "$FF0000FF". The
// cast to unsigned lets negative values through as hexadecimal too: -1 becomes "$FFFFFFFF".
QString LanColorText(int32_t Color) {
    for (const auto& [Name, Value] : LanColorNames())
        if (uint32_t(Color) == Value) return QString::fromLatin1(Name);
    return QStringLiteral("$") + QStringLiteral("%1").arg(uint32_t(Color), 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts three spellings, tried in this order: a standard name in upper or lower case, "$" with
// hexadecimal digits, and a plain decimal number. "clRed", "$000000FF" and "255" all give 255.
int32_t LanColor(QString& Text) {
    // Has to be read as a text field: LanNumberField would skip the letters of "clRed" and the "$"
    // of a hexadecimal value.
    const QString Field = LanTextField(Text, "head colour").trimmed();
    for (const auto& [Name, Value] : LanColorNames())
        if (Field.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0) return int32_t(Value);
    bool Ok = false;
    // Converted as unsigned, because "$FFFFFFFF" does not fit a signed int; the cast afterwards
    // turns it back into -1. Without a "$", Ok stays false and the decimal attempt below decides.
    const uint32_t Value = Field.startsWith(QLatin1Char('$')) ? Field.mid(1).toUInt(&Ok, 16) : 0;
    if (Ok) return int32_t(Value);
    const int32_t Decimal = Field.toInt(&Ok);
    if (!Ok) throw ELanFieldError("'" + Field.toStdString() + "' is no colour");
    return Decimal;
}

// The colour-management record: its calculation mode and 23 floats, each
// followed by ";".
std::vector<float*> LanColorManagementFloats(TQMX_ColormanagementShaderStatus& C) {
    // This order is the order of the floats in the form, for writing and reading alike, so moving
    // an entry changes the form for both sides. The pointers lead into C and are valid only as
    // long as C lives.
    return {&C.Brightness_Master,
            &C.Brightness_R,
            &C.Brightness_G,
            &C.Brightness_B,
            &C.Contrast_Master,
            &C.Contrast_R,
            &C.Contrast_G,
            &C.Contrast_B,
            &C.ContrastKnee_Master,
            &C.ContrastKnee_R,
            &C.ContrastKnee_G,
            &C.ContrastKnee_B,
            &C.Inversion_Master,
            &C.Inversion_R,
            &C.Inversion_G,
            &C.Inversion_B,
            &C.GammaCorrectionFactor_Master,
            &C.GammaCorrectionFactor_R,
            &C.GammaCorrectionFactor_G,
            &C.GammaCorrectionFactor_B,
            &C.SoftEdgeColorCorrection_EffectFactor[0],
            &C.SoftEdgeColorCorrection_EffectFactor[1],
            &C.SoftEdgeColorCorrection_EffectFactor[2]};
}

// Takes the record by value because the list of floats needs a record it may point into for
// writing; the caller's record stays const.
QString LanColorManagementText(TQMX_ColormanagementShaderStatus C) {
    QString Text = QString::number(int(C.CalculationMode)) + QLatin1Char(';');
    for (float* F : LanColorManagementFloats(C)) Text += LanFloatText(*F) + QLatin1Char(';');
    return Text;
}

// Works on its own copy of the text, so the caller's text is not shortened by the fields read
// here.
TQMX_ColormanagementShaderStatus LanColorManagement(QString Text) {
    TQMX_ColormanagementShaderStatus C{};
    const int Mode = LanInt(Text, "colour calculation mode");
    // Tested before the cast, so no value outside the enumeration gets into the record. A mode of
    // 4 ends the reading before the first float.
    if (Mode < cmssOFF || Mode > cmssMixed)
        throw ELanFieldError("colour calculation mode " + std::to_string(Mode) + " is not 0..3");
    C.CalculationMode = TQMX_ColormanagementCalculationMode(Mode);
    // Walks the same list as LanColorManagementText, which is what keeps each float in its own
    // member.
    for (float* F : LanColorManagementFloats(C)) *F = LanFloat(Text, "colour management");
    return C;
}

// Called from the catch blocks of both readers, which then return false. A head form with an empty
// BlackHead field gives "StringToAdapterConfig exception: '' is no number (BlackHead)".
void LanReaderFailed(const char* Reader, const std::exception& E) {
    const QString Text = QString::fromLatin1(Reader) + QStringLiteral(" exception: ") + QString::fromUtf8(E.what());
    // The renderer's own hint function takes the message if one is set; otherwise it goes to the
    // application's general hint text.
    if (RendererServices().RendererHintText)
        RendererServices().RendererHintText(Text);
    else
        GlobalApplicationHintText(Text, true, QStringLiteral("Renderer"), false);
}

}  // namespace

using TLanPreset = TQMX_MultiAdapterPresentationConfiguration_Preset;
using TLanHead = TQMX_SingleAdapterPresentationConfiguration;

QString TLanPreset::PresetMainConfigToString() {
    const auto F = LanFloatText;
    const auto B = LanBoolText;
    const auto I = [](int V) { return QString::number(V); };
    // The order is the contract with StringToPresetMainConfig, which reads the same members one
    // after the other. Fields carry no names, so an entry added or moved on one side only shifts
    // all later values, and they may well convert without an error.
    const QStringList Fields = {I(FMode),
                                B(FDrawSoftedgeMasks),
                                B(FAutomatic_SoftedgeMaskCalculation),
                                B(FFitAspectRatioCF),
                                B(FAspectratio_Preset_From_Project),
                                B(FAspectratio_Head_From_Project),
                                F(FAspectratio_Resulting),
                                F(FAspectratio_Preset),
                                F(FAspectratio_Head),
                                F(FAspectratio_CorrectionFactor),
                                F(FViewportZoomCorrectionFactor),
                                F(FResulting_SoftedgeOverlapping.x),
                                F(FResulting_SoftedgeOverlapping.y),
                                F(FSoftedgeCorrectionOffset),
                                F(FSoftedgeCorrectionOffsetY),
                                I(FSoftedgeCorrectionOffsetCenterBrightness),
                                B(FExpandView),
                                B(FExpandView_From_Project),
                                B(FEnable_UserViewportZoomFactor),
                                F(FUserViewportZoomFactor.x),
                                F(FUserViewportZoomFactor.y),
                                B(FEnable_UserViewportPositionOffset),
                                F(FUserViewportPositionOffset.x),
                                F(FUserViewportPositionOffset.y),
                                B(FEnable_UserPerHeadZoomFactor),
                                F(FUserPerHeadZoomFactor.x),
                                F(FUserPerHeadZoomFactor.y),
                                B(FEnable_UserCameraViewingAngle),
                                F(FUserCameraViewingAngle),
                                B(FEnable_UserWorldScaling),
                                F(FUserWorldScaling),
                                F(FViewPortScalingFactorMerker),
                                B(FStereo3D_Enable),
                                B(FStereo3D_Mode_NVidia3DVisionDirectMode),
                                F(FStereo3D_Convergence_NvAPI),
                                F(FStereo3D_SeparationPercentage_NvAPI),
                                F(FStereo3D_EyeSeparation_NvAPI),
                                B(FStereo3D_Use_NVidia3DVision_EyeSettings),
                                F(FStereo3D_Convergence),
                                F(FStereo3D_SeparationPercentage),
                                F(FStereo3D_EyeSeparation),
                                B(FVR_Enabled),
                                B(FVR_UseEyeProjectionFromHMD),
                                I(FVR_Type),
                                I(FNumHeads_Y)};
    // join puts ";" only between the fields. The last one needs its own, because LanNumberField
    // treats a number without a closing ";" as missing.
    return cLanMainHeader + Fields.join(QLatin1Char(';')) + QLatin1Char(';');
}

// Returns true and shortens Text to what follows the form only when every field was read. On a bad
// field Text stays whole, but the members read before that field already hold the new values.
bool TLanPreset::StringToPresetMainConfig(QString& Text) {
    const qsizetype Start = Text.indexOf(cLanMainHeader);
    // A text without the header is not reported as an error; the caller just gets false.
    if (Start < 0) return false;
    // Anything in front of the header is ignored. The cut must come after the header, since the
    // digits in "1.007>" would otherwise be taken as the start of the first number.
    QString W = Text.mid(Start + cLanMainHeader.size());
    try {
        // Each field is stored as soon as it is read.
        FMode = TQMX_MultiAdapterPresentationConfiguration_Preset_Mode(LanInt(W, "Mode"));
        FDrawSoftedgeMasks = LanBool(W, "DrawSoftedgeMasks");
        FAutomatic_SoftedgeMaskCalculation = LanBool(W, "Automatic_SoftedgeMaskCalculation");
        FFitAspectRatioCF = LanBool(W, "FitAspectRatioCF");
        FAspectratio_Preset_From_Project = LanBool(W, "Aspectratio_Preset_From_Project");
        FAspectratio_Head_From_Project = LanBool(W, "Aspectratio_Head_From_Project");
        FAspectratio_Resulting = LanFloat(W, "Aspectratio_Resulting");
        FAspectratio_Preset = LanFloat(W, "Aspectratio_Preset");
        FAspectratio_Head = LanFloat(W, "Aspectratio_Head");
        FAspectratio_CorrectionFactor = LanFloat(W, "Aspectratio_CorrectionFactor");
        FViewportZoomCorrectionFactor = LanFloat(W, "ViewportZoomCorrectionFactor");
        // Both components carry the same name in an error message, so the message does not tell x
        // from y. The other vector fields work the same way.
        FResulting_SoftedgeOverlapping.x = LanFloat(W, "Resulting_SoftedgeOverlapping");
        FResulting_SoftedgeOverlapping.y = LanFloat(W, "Resulting_SoftedgeOverlapping");
        FSoftedgeCorrectionOffset = LanFloat(W, "SoftedgeCorrectionOffset");
        FSoftedgeCorrectionOffsetY = LanFloat(W, "SoftedgeCorrectionOffsetY");
        FSoftedgeCorrectionOffsetCenterBrightness = LanInt(W, "SoftedgeCorrectionOffsetCenterBrightness");
        FExpandView = LanBool(W, "ExpandView");
        FExpandView_From_Project = LanBool(W, "ExpandView_From_Project");
        FEnable_UserViewportZoomFactor = LanBool(W, "Enable_UserViewportZoomFactor");
        FUserViewportZoomFactor.x = LanFloat(W, "UserViewportZoomFactor");
        FUserViewportZoomFactor.y = LanFloat(W, "UserViewportZoomFactor");
        FEnable_UserViewportPositionOffset = LanBool(W, "Enable_UserViewportPositionOffset");
        FUserViewportPositionOffset.x = LanFloat(W, "UserViewportPositionOffset");
        FUserViewportPositionOffset.y = LanFloat(W, "UserViewportPositionOffset");
        FEnable_UserPerHeadZoomFactor = LanBool(W, "Enable_UserPerHeadZoomFactor");
        FUserPerHeadZoomFactor.x = LanFloat(W, "UserPerHeadZoomFactor");
        FUserPerHeadZoomFactor.y = LanFloat(W, "UserPerHeadZoomFactor");
        FEnable_UserCameraViewingAngle = LanBool(W, "Enable_UserCameraViewingAngle");
        FUserCameraViewingAngle = LanFloat(W, "UserCameraViewingAngle");
        FEnable_UserWorldScaling = LanBool(W, "Enable_UserWorldScaling");
        FUserWorldScaling = LanFloat(W, "UserWorldScaling");
        FViewPortScalingFactorMerker = LanFloat(W, "ViewPortScalingFactorMerker");
        FStereo3D_Enable = LanBool(W, "Stereo3D_Enable");
        FStereo3D_Mode_NVidia3DVisionDirectMode = LanBool(W, "Stereo3D_Mode_NVidia3DVisionDirectMode");
        FStereo3D_Convergence_NvAPI = LanFloat(W, "Stereo3D_Convergence_NvAPI");
        FStereo3D_SeparationPercentage_NvAPI = LanFloat(W, "Stereo3D_SeparationPercentage_NvAPI");
        FStereo3D_EyeSeparation_NvAPI = LanFloat(W, "Stereo3D_EyeSeparation_NvAPI");
        FStereo3D_Use_NVidia3DVision_EyeSettings = LanBool(W, "Stereo3D_Use_NVidia3DVision_EyeSettings");
        FStereo3D_Convergence = LanFloat(W, "Stereo3D_Convergence");
        FStereo3D_SeparationPercentage = LanFloat(W, "Stereo3D_SeparationPercentage");
        FStereo3D_EyeSeparation = LanFloat(W, "Stereo3D_EyeSeparation");
        FVR_Enabled = LanBool(W, "VR_Enabled");
        FVR_UseEyeProjectionFromHMD = LanBool(W, "VR_UseEyeProjectionFromHMD");
        FVR_Type = TZEL_VR_Type(LanInt(W, "VR_Type"));
        FNumHeads_Y = LanInt(W, "NumHeads_Y");
    } catch (const std::exception& E) {
        LanReaderFailed("StringToPresetMainConfig", E);
        return false;
    }
    // Reached only after the last field, so a failed read leaves the caller's text as it was.
    Text = W;
    return true;
}

QString TLanPreset::AdapterConfigToString(int Index) {
    // A preset without heads gives an empty string. This test also protects the clamp below, whose
    // upper bound would be -1 for a count of 0.
    const int Count = GetAdaptersCount();
    if (Count <= 0) return QString();
    // An index out of range selects the nearest head: with 3 heads, 7 gives head 2 and -1 gives
    // head 0. StringToAdapterConfig does not clamp.
    const TLanHead* H = GetAdapterConfig(std::clamp(Index, 0, Count - 1));
    if (!H) return QString();
    const auto F = LanFloatText;
    const auto B = LanBoolText;
    // Same contract as in the main form: StringToAdapterConfig reads in exactly this order. The
    // description loses its semicolons because the reader ends it at the first one; "Left; top" is
    // sent as "Left top".
    QStringList Fields = {QString::number(H->HeadID),
                          QString(H->HeadDescription).remove(QLatin1Char(';')),
                          LanColorText(H->HeadColor),
                          B(H->ShowHeadDescription),
                          QString::number(int(H->ViewportAdjustment)),
                          QString::number(int(H->EyeType)),
                          B(H->BlackHead),
                          F(H->Offset_ViewPlanePosition.x),
                          F(H->Offset_ViewPlanePosition.y),
                          F(H->Offset_ViewZoom.x),
                          F(H->Offset_ViewZoom.y),
                          F(H->Offset_CamDirection.x),
                          F(H->Offset_CamDirection.y),
                          F(H->Offset_CamDirection.z),
                          F(H->Offset_CamPosition.x),
                          F(H->Offset_CamPosition.y),
                          F(H->Offset_CamPosition.z),
                          F(H->Offset_CamViewingAngle)};
    // The arrays are written without a count, so their sizes are part of the form and must be the
    // same on both sides.
    for (bool V : H->ActuallyUsingSoftedgeArea) Fields << B(V);
    for (float V : H->SoftedgeCorrection) Fields << F(V);
    for (float V : H->SoftedgeManualOffset) Fields << F(V);
    Fields << B(H->WarpEnabled) << H->WarpName;
    for (const QString& V : H->SoftedgeMaskName) Fields << V;
    // Element 0 of the mask warp arrays is not sent, while the mask names above go out in full.
    // The reader's loops start at 1 for the same reason.
    for (size_t a = 1; a < 5; ++a) Fields << B(H->SoftedgeMaskWarpEnabled[a]);
    for (size_t a = 1; a < 5; ++a) Fields << H->SoftedgeMaskWarpName[a];
    // The ";" closes the last mask warp name. The colour record needs none added, as it ends each
    // of its own fields with one.
    return cLanHeadHeader + Fields.join(QLatin1Char(';')) + QLatin1Char(';') +
           LanColorManagementText(H->ColorManagement);
}

// Fills a copy of the head and stores it only at the end, so a bad field halfway leaves both the
// head and Text unchanged. This differs from the main form, where members change during reading.
bool TLanPreset::StringToAdapterConfig(int Index, QString& Text) {
    const qsizetype Start = Text.indexOf(cLanHeadHeader);
    if (Start < 0) return false;
    QString W = Text.mid(Start + cLanHeadHeader.size());
    // Fields the form does not carry keep the head's values; the resolved
    // mask and warp references are looked up again on use.
    const TLanHead* Old = GetAdapterConfig(Index);
    // Starting from the existing head is what preserves, for example, element 0 of the mask warp
    // arrays. Without a head at Index the form is still parsed, into an empty one, and refused
    // afterwards.
    TLanHead H = Old ? *Old : TLanHead{};
    try {
        H.HeadID = LanInt(W, "HeadID");
        // Read as text, so a description may start with letters or be empty.
        H.HeadDescription = LanTextField(W, "HeadDescription");
        H.HeadColor = LanColor(W);
        H.ShowHeadDescription = LanBool(W, "ShowHeadDescription");
        H.ViewportAdjustment =
            TQMX_SingleAdapterPresentationConfiguration_ViewportAdjustment(LanInt(W, "ViewportAdjustment"));
        H.EyeType = TQMX_Renderer_HeadEyeType(LanInt(W, "EyeType"));
        H.BlackHead = LanBool(W, "BlackHead");
        H.Offset_ViewPlanePosition.x = LanFloat(W, "Offset_ViewPlanePosition");
        H.Offset_ViewPlanePosition.y = LanFloat(W, "Offset_ViewPlanePosition");
        H.Offset_ViewZoom.x = LanFloat(W, "Offset_ViewZoom");
        H.Offset_ViewZoom.y = LanFloat(W, "Offset_ViewZoom");
        H.Offset_CamDirection.x = LanFloat(W, "Offset_CamDirection");
        H.Offset_CamDirection.y = LanFloat(W, "Offset_CamDirection");
        H.Offset_CamDirection.z = LanFloat(W, "Offset_CamDirection");
        H.Offset_CamPosition.x = LanFloat(W, "Offset_CamPosition");
        H.Offset_CamPosition.y = LanFloat(W, "Offset_CamPosition");
        H.Offset_CamPosition.z = LanFloat(W, "Offset_CamPosition");
        H.Offset_CamViewingAngle = LanFloat(W, "Offset_CamViewingAngle");
        for (bool& V : H.ActuallyUsingSoftedgeArea) V = LanBool(W, "ActuallyUsingSoftedgeArea");
        for (float& V : H.SoftedgeCorrection) V = LanFloat(W, "SoftedgeCorrection");
        for (float& V : H.SoftedgeManualOffset) V = LanFloat(W, "SoftedgeManualOffset");
        H.WarpEnabled = LanBool(W, "WarpEnabled");
        H.WarpName = LanTextField(W, "WarpName");
        for (QString& V : H.SoftedgeMaskName) V = LanTextField(W, "SoftedgeMaskName");
        for (size_t a = 1; a < 5; ++a) H.SoftedgeMaskWarpEnabled[a] = LanBool(W, "SoftedgeMaskWarpEnabled");
        for (size_t a = 1; a < 5; ++a) H.SoftedgeMaskWarpName[a] = LanTextField(W, "SoftedgeMaskWarpName");
        // Must stay last, since the record stands at the end of the form. W still begins with this
        // record afterwards.
        H.ColorManagement = LanColorManagement(W);
    } catch (const std::exception& E) {
        LanReaderFailed("StringToAdapterConfig", E);
        return false;
    }
    // Fetched again because Old is a pointer to const. A null here means there is no head to write
    // to, and false is returned without a message.
    TLanHead* Target = GetAdapterConfig(Index);
    if (!Target) return false;
    // The head has to refer to the preset it is stored in, whatever the copy held before.
    H.AssignedConfiguration = this;
    // The copy still carries the references that belonged to the old mask and warp names. Clearing
    // them keeps the head from using the old masks under the new names.
    H.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
    H.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
    // The link reads into a preset of its own that no other thread sees.
    *Target = H;
    // What remains starts with the colour record. The next reader searches for its header and so
    // passes over it.
    Text = W;
    return true;
}
