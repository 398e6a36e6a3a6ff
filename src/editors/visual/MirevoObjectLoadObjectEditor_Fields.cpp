// The load-object editor's fields, each described once: the box that says
// whether it applies to the other selected commands, its undo text, how the
// command and the form's working copy compare, and how either takes the
// other's. The form copy and the write-back both run over these lists.

#include "editors/visual/MirevoObjectLoadObjectEditor_Internal.h"

namespace {

using TForm = TForm_MirevoObjectLoadObjectCommandEditor;
using TCommand = TMirevoObjectLoadObjectCommand;
using TLevel = TMirevoObjectLoadObject_ImageLevelData;
using TMask = TMirevoObjectLoadObject_ShaderMask_ImageData;
using TMedia = TQMX_StreamingMediaDataObject;
using TSection = TLoadObjectSection;

// Both pointers deduce the same T, so a command member and its form copy must have exactly the
// same type. Pairing an int member with an int64_t copy doesn't compile, where a hand-written
// assignment would convert silently. Naming the two classes here lets a table row give just the
// two members.
template <typename T>
TLoadObjectValue<TCommand, TForm> loMember(T TCommand::*C, T TForm::*F) {
    return loadObjectMember<TCommand, TForm>(C, F);
}

// For command values that are reached through a getter and a setter instead of a plain member. Get
// and Set are types of their own, so T comes from the form member alone. The preload row, for
// example, works in whatever type New_PreloadTime has, and what the two lambdas return or accept
// has to convert to and from it.
template <typename T, typename Get, typename Set>
TLoadObjectValue<TCommand, TForm> loAccessed(Get G, Set P, T TForm::*F) {
    // T is spelled out so that the form member's type is the one used, whatever the getter
    // returns. The getter goes before the setter, here as in every row that calls this helper.
    return loadObjectAccessed<TCommand, TForm, T>(G, P, F);
}

// For text members whose comparison should not be the plain one. The value is built as for any
// other member first, then handed on with a way to read the command's text and the form member to
// compare it with.
TLoadObjectValue<TCommand, TForm> loCaseless(QString TCommand::*C, QString TForm::*F) {
    // The lambda's T is the command object, not a template type as in the helpers above. It
    // captures the member pointer by value, because the finished value sits in a static table long
    // after this call has returned and its parameter C is gone.
    return loadObjectCaseless(
        loMember(C, F), [C](TCommand& T) { return T.*C; }, F);
}

// Render target settings travel as one whole structure: equality is decided by the structure's own
// Compare, and either direction copies it by assignment. A member added to that structure
// therefore needs no new row here, but it does need to be covered by Compare, or a change to it
// alone would not be seen as a difference.
TLoadObjectValue<TCommand, TForm> loTargetData(TQMX_RendertargettextureData TCommand::*C,
                                               TQMX_RendertargettextureData TForm::*F) {
    // The order inside the braces is the contract: first the comparison, then the command taking
    // the form's value, then the form taking the command's. The last two lambdas have the same
    // signature, so swapping them would still compile and would make a write-back overwrite the
    // form instead of the command.
    return {[C, F](TCommand& T, TForm& S) { return TQMX_RendertargettextureData::Compare(T.*C, S.*F); },
            [C, F](TCommand& T, TForm& S) { T.*C = S.*F; }, [C, F](TCommand& T, TForm& S) { S.*F = T.*C; }};
}

// The counterpart of loCaseless for data where both sides have the same type, as with two shader
// masks. One accessor serves both sides, so it has to return a reference. That is why the lambdas
// in the tables below spell out "-> auto&": a plain lambda would return a copy, and nothing could
// be stored through it.
template <typename Data, typename Access>
TLoadObjectValue<Data, Data> loCaselessPart(Access A) {
    // This supplies all three operations for the part, of which the two copying ones are kept
    // unchanged. Text is therefore taken over exactly as it stands, whatever the replaced
    // comparison regards as equal.
    TLoadObjectValue<Data, Data> value = loadObjectPart<Data>(A);
    // Only the comparison is exchanged, so that both texts go through loadObjectSameText. The
    // accessor is captured by copy, since the value outlives this function's argument.
    value.Same = [A](Data& T, Data& S) { return loadObjectSameText(A(T), A(S)); };
    return value;
}

// A media value read and set through the media data's accessors.
template <typename Get, typename Set>
TLoadObjectValue<TMedia, TMedia> loMediaAccessed(Get G, Set P) {
    // Same order as in loTargetData: compare, T takes from S, S takes from T. Both copies go
    // through the setter, so whatever a setter does besides storing happens in either direction.
    // The comparison is an exact ==, also for the double values: a playback rate of 1.0 and one of
    // 1.0000001 count as different, with no tolerance.
    return {[G](TMedia& T, TMedia& S) { return G(T) == G(S); }, [G, P](TMedia& T, TMedia& S) { P(T, G(S)); },
            [G, P](TMedia& T, TMedia& S) { P(S, G(T)); }};
}

}  // namespace

// Each row names its section, its box, its undo label, an optional function for the value's text,
// and one or more values. Rows with several values, such as the font's name, type and size, share
// one box and one label and are meant to be handled together. Here a label ending in "[..]" goes
// with nullptr for the text function, as there is no single value to show. Shader source and
// shader technique are separate rows with separate undo texts, yet both hang on
// CheckBox_Selected_ShaderRendering, so that one box governs both.
const std::vector<TLoadObjectCommandFieldIn>& loadObjectCommandFields() {
    // Built once, on the first call, and shared from then on. The rows hold member pointers and
    // lambdas without captures, never a form or a command, so one table serves any number of open
    // editors. LoadOnHeads and Shader.Source carry an extra last function that reads the command's
    // getter back into the form, leaving the form with the text the command reports and not the
    // one it was given. Their loeNone must be written out because that function comes after it in
    // the braces; rows that end earlier leave both to their defaults.
    static const std::vector<TLoadObjectCommandFieldIn> fields = {
        // Heads, fades, preload and visibility.
        {TSection::Common,
         {&TForm::CheckBox_Selected_HeadsToLoadList,
          "LoadOnHeads",
          [](TForm& F) { return F.New_HeadsToLoadList; },
          {loAccessed([](TCommand& C) { return C.LoadOnHeadsString(); },
                      [](TCommand& C, const QString& V) { C.SetLoadOnHeadsString(V); }, &TForm::New_HeadsToLoadList)},
          loeNone,
          [](TCommand& C, TForm& F) { F.New_HeadsToLoadList = C.LoadOnHeadsString(); }}},
        {TSection::Common,
         {&TForm::CheckBox_Selected_Audio_FadeIn,
          "Audio Fade-in",
          [](TForm& F) { return loadObjectTime(F.New_Audio_FadeInTime); },
          {loAccessed([](TCommand& C) { return C.Audio_FadeInTime(); },
                      [](TCommand& C, int64_t V) { C.SetAudio_FadeInTime(V); }, &TForm::New_Audio_FadeInTime)}}},
        {TSection::Common,
         {&TForm::CheckBox_Selected_Audio_FadeOut,
          "Audio Fade-out",
          [](TForm& F) { return loadObjectTime(F.New_Audio_FadeOutTime); },
          {loAccessed([](TCommand& C) { return C.Audio_FadeOutTime(); },
                      [](TCommand& C, int64_t V) { C.SetAudio_FadeOutTime(V); }, &TForm::New_Audio_FadeOutTime)}}},
        // The wanted preload, all 64 bits of it: the possible one is limited
        // by the neighbours, and comparing with it would write on every pass.
        {TSection::Common,
         {&TForm::CheckBox_Selected_PreloadTime,
          "Preload",
          [](TForm& F) { return loadObjectTime(F.New_PreloadTime); },
          {loAccessed([](TCommand& C) { return C.WantedPreloadTime(); },
                      [](TCommand& C, int64_t V) { C.SetPreloadTime(V); }, &TForm::New_PreloadTime)}}},
        {TSection::Common,
         {&TForm::CheckBox_Selected_MultiheadVisibility,
          "MultiheadVisibility",
          [](TForm& F) { return loadObjectMultiheadNames().value(F.New_MultiheadVisibility); },
          {loMember(&TCommand::FMultiheadVisibility, &TForm::New_MultiheadVisibility)}}},

        // The Z image and the layout.
        {TSection::Model,
         {&TForm::CheckBox_Selected_ZImage,
          "Z-Image",
          [](TForm& F) { return GetFileNameOnly(F.New_ZImageFileName); },
          {loAccessed([](TCommand& C) { return C.ZImageFile(); },
                      [](TCommand& C, const QString& V) { C.SetZImageFile(V); }, &TForm::New_ZImageFileName)}}},
        {TSection::Model,
         {&TForm::CheckBox_Selected_LayoutType,
          "Type",
          [](TForm& F) { return QString::number(F.New_LayoutType); },
          {loMember(&TCommand::FLayoutType, &TForm::New_LayoutType)}}},

        // The 3D model's file, its mesh processing and its options.
        {TSection::ModelFile,
         {&TForm::CheckBox_Selected_3DModel_File,
          "3D-Model.Source",
          [](TForm& F) { return GetFileNameOnly(F.New_ThreeDeeModelFile); },
          {loAccessed([](TCommand& C) { return C.ThreeDeeModelFile(); },
                      [](TCommand& C, const QString& V) { C.SetThreeDeeModelFile(V); },
                      &TForm::New_ThreeDeeModelFile)}}},
        {TSection::ModelFile,
         {&TForm::CheckBox_Selected_ThreedeeModel_Normals,
          "3D-Mesh.Processing[..]",
          nullptr,
          {loMember(&TCommand::FMesh_PostProcessing_Enable_Tangents_BiTangents,
                    &TForm::New_Mesh_PostProcessing_Enable_Tangents_BiTangents),
           loMember(&TCommand::FMesh_PostProcessing_Compute, &TForm::New_Mesh_PostProcessing_Compute),
           loMember(&TCommand::FMesh_PostProcessing_Optimize, &TForm::New_Mesh_PostProcessing_Optimize),
           loMember(&TCommand::FMesh_PostProcessing_PartialEdgeThreshold,
                    &TForm::New_Mesh_PostProcessing_PartialEdgeThreshold),
           loMember(&TCommand::FMesh_PostProcessing_SingularPointThreshold,
                    &TForm::New_Mesh_PostProcessing_SingularPointThreshold),
           loMember(&TCommand::FMesh_PostProcessing_NormalEdgeThreshold,
                    &TForm::New_Mesh_PostProcessing_NormalEdgeThreshold),
           loMember(&TCommand::FMesh_PostProcessing_LengthFactor, &TForm::New_Mesh_PostProcessing_LengthFactor),
           loMember(&TCommand::FMesh_PostProcessing_AdjacencyEpsilon,
                    &TForm::New_Mesh_PostProcessing_AdjacencyEpsilon)}}},
        {TSection::ModelFile,
         {&TForm::CheckBox_Selected_ThreedeeModel_Options,
          "3D-Model.Scale/TexCalc[..]",
          nullptr,
          {loMember(&TCommand::FThreeDeeModelLoadOwnTextures, &TForm::New_ThreeDeeModelLoadOwnTextures),
           loMember(&TCommand::FThreeDeeModelAutoScale, &TForm::New_ThreeDeeModelAutoScale),
           loMember(&TCommand::FThreeDeeModelTexCalcOp, &TForm::New_ThreeDeeModelTexCalcOp),
           loMember(&TCommand::FThreeDeeModelAutoCorrectTexCoords, &TForm::New_ThreeDeeModelAutoCorrectTexCoords)}}},

        // The surface-font text. The font type is the command's own: forcing
        // it would rewrite every command the dialog merely showed.
        {TSection::Text,
         {&TForm::CheckBox_Selected_Text_Font,
          "Font.Name/Type/Size/Style[..]",
          nullptr,
          {loMember(&TCommand::FSurfaceFontType, &TForm::New_SurfaceFontType),
           loMember(&TCommand::FSurfaceFontName, &TForm::New_SurfaceFontName),
           loMember(&TCommand::FSurfaceFontHeight, &TForm::New_SurfaceFontHeight),
           loMember(&TCommand::FSurfaceFontPitch, &TForm::New_SurfaceFontPitch),
           loMember(&TCommand::FSurfaceFontStyle, &TForm::New_SurfaceFontStyle)}}},
        {TSection::Text,
         {&TForm::CheckBox_Selected_Text_Type,
          "Font.Settings[..]",
          nullptr,
          {loMember(&TCommand::FSurfaceFontScalingType, &TForm::New_SurfaceFontScalingType),
           loMember(&TCommand::FSurfaceFontTextAlignment_X, &TForm::New_SurfaceFontTextAlignment_X),
           loMember(&TCommand::FSurfaceFontTextAlignment_Y, &TForm::New_SurfaceFontTextAlignment_Y),
           loMember(&TCommand::FSurfaceFont_MaxLineWidth, &TForm::New_SurfaceFont_MaxLineWidth),
           loMember(&TCommand::FSurfaceFont_LineSpacing, &TForm::New_SurfaceFont_LineSpacing),
           loMember(&TCommand::FSurfaceFont_CharacterSpacing, &TForm::New_SurfaceFont_CharacterSpacing),
           loMember(&TCommand::FSurfaceFont_BlankSpacing, &TForm::New_SurfaceFont_BlankSpacing),
           loMember(&TCommand::FSurfaceFont3DDepth, &TForm::New_SurfaceFont3DDepth),
           loMember(&TCommand::FSurfaceFontDeviation, &TForm::New_SurfaceFontDeviation),
           loMember(&TCommand::FSurfaceFontCharactersOnly, &TForm::New_SurfaceFontCharactersOnly)}}},
        {TSection::Text,
         {&TForm::CheckBox_Selected_Text_Content,
          "Font.Content[..]",
          nullptr,
          {loMember(&TCommand::FSurfaceFont_Text, &TForm::New_SurfaceFont_Text)}}},
        {TSection::Text,
         {&TForm::CheckBox_Selected_Text_FilenameURLXML,
          "Font.File/URL",
          [](TForm& F) {
              // A reference to the form's text, which is shortened for display only. The
              // comparison and the copy in this row use the full name.
              const QString& url = F.New_SurfaceFont_TextSourceFileNameURL;
              // Up to 10 characters are shown whole; anything longer becomes its first 7
              // characters plus three dots, so the result never exceeds 10. "scores.xml" has 10
              // and stays as it is, "headlines.xml" has 13 and becomes "headlin...". An empty name
              // gives an empty text.
              return url.size() < 11 ? url : url.left(7) + QStringLiteral("...");
          },
          {loCaseless(&TCommand::FSurfaceFont_TextSourceFileNameURL, &TForm::New_SurfaceFont_TextSourceFileNameURL)}}},
        {TSection::Text,
         {&TForm::CheckBox_Selected_Text_Parsing,
          "Font.Parsing[..]",
          nullptr,
          {loCaseless(&TCommand::FSurfaceFont_XMLTagList, &TForm::New_SurfaceFont_XMLTagList),
           loMember(&TCommand::FSurfaceFont_ParserEnabled, &TForm::New_SurfaceFont_ParserEnabled),
           loMember(&TCommand::FSurfaceFont_XMLParserEnabled, &TForm::New_SurfaceFont_XMLParserEnabled)}}},

        // The shader. Its file stays as the command holds it (an empty name
        // means the default technique file), so an untouched command is never
        // rewritten.
        {TSection::Shader,
         {&TForm::CheckBox_Selected_ShaderRendering,
          "Shader.Source",
          [](TForm& F) { return GetFileNameOnly(F.New_ShaderFile); },
          {loadObjectCaseless(
              loAccessed([](TCommand& C) { return C.ShaderFile(); },
                         [](TCommand& C, const QString& V) { C.SetShaderFile(V); }, &TForm::New_ShaderFile),
              [](TCommand& C) { return C.ShaderFile(); }, &TForm::New_ShaderFile)},
          loeNone,
          [](TCommand& C, TForm& F) { F.New_ShaderFile = C.ShaderFile(); }}},
        {TSection::Shader,
         {&TForm::CheckBox_Selected_ShaderRendering,
          "Shader.Technique",
          [](TForm& F) { return F.New_ShaderTechnique; },
          {loMember(&TCommand::FShaderTechniqueToUse, &TForm::New_ShaderTechnique)}}},
        {TSection::Shader,
         {&TForm::CheckBox_Selected_SRT,
          "Shader.Rendertargetdata[..]",
          nullptr,
          {loTargetData(&TCommand::FShaderRendertargetData, &TForm::New_ShaderRendertargetData)}}},
        {TSection::Shader,
         {&TForm::CheckBox_Selected_ShaderlightShadowmap,
          "Shaderlight.Data[..]",
          nullptr,
          {loMember(&TCommand::FShaderLightShadowMap_Load2DMap, &TForm::New_ShaderLightShadowMap_Load2DMap),
           loMember(&TCommand::FShaderLightShadowMap_LoadCubeMap, &TForm::New_ShaderLightShadowMap_LoadCubeMap),
           loTargetData(&TCommand::FShaderLightShadowMap_Data, &TForm::New_ShaderLightShadowMap_Data)}}},
        {TSection::Shader,
         {&TForm::CheckBox_Selected_ShaderMasksCount,
          "Shader.MaskCount",
          [](TForm& F) { return QString::number(F.New_ShaderMaskCount); },
          {loAccessed([](TCommand& C) { return C.ShaderMaskCount(); },
                      [](TCommand& C, int V) { C.SetShaderMaskCount(V); }, &TForm::New_ShaderMaskCount)}}},
    };
    // The reference stays valid until the program shuts down, so callers can loop over the table
    // without copying it. It is const because all callers share the one table.
    return fields;
}

// Here both sides of a value are a TLevel, so these rows compare and copy between two image levels
// and don't know the command or the form, except for the box. The labels start with a dot because
// they continue a text that the caller puts in front. Size index, width and height form one row,
// so that a chosen index can't be taken over without the dimensions that go with it.
const std::vector<TLoadObjectLevelField>& loadObjectMaskLevelFields() {
    // Seven rows share five boxes: the aspect ratio's type and value hang on one box, the alpha
    // method and the zero-neighbour option on another. They stay separate rows so that each is
    // compared on its own and has its own undo label. If only the ratio differs, just the
    // ".Aspectratio[..]" row finds a difference.
    static const std::vector<TLoadObjectLevelField> fields = {
        {&TForm::CheckBox_Selected_MaskTexture,
         ".Size[..]",
         nullptr,
         {loadObjectPart<TLevel>([](auto& L) -> auto& { return L.ImageTextureSize_Index; }),
          loadObjectPart<TLevel>([](auto& L) -> auto& { return L.ImageTextureSizeX; }),
          loadObjectPart<TLevel>([](auto& L) -> auto& { return L.ImageTextureSizeY; })}},
        {&TForm::CheckBox_Selected_MaskMipmapCount,
         ".Mipmaps",
         [](TLevel& L) { return QString::number(L.ImageMipmapCount); },
         {loadObjectPart<TLevel>([](auto& L) -> auto& { return L.ImageMipmapCount; })}},
        {&TForm::CheckBox_Selected_MaskAspectRatio, ".AspectratioType[..]", nullptr, {loadObjectPart<TLevel>([
         ](auto& L) -> auto& { return L.ImageAspectRatioType; })}},
        {&TForm::CheckBox_Selected_MaskAspectRatio, ".Aspectratio[..]", nullptr, {loadObjectPart<TLevel>([
         ](auto& L) -> auto& { return L.ImageAspectRatio; })}},
        {&TForm::CheckBox_Selected_MaskAlphaChannel, ".AlphaCalcMethod[..]", nullptr, {loadObjectPart<TLevel>([
         ](auto& L) -> auto& { return L.ImageInfos.ImageAlphaCalcMethod; })}},
        {&TForm::CheckBox_Selected_MaskAlphaChannel,
         ".AlphaZeroIfNeighborPixelZero[..]",
         nullptr,
         {loadObjectPart<TLevel>([](auto& L) -> auto& { return L.ImageInfos.ImageAlphaZeroIfNeighborPixelZero; })}},
        {&TForm::CheckBox_Selected_MaskCompressed,
         ".UseCompression",
         [](TLevel& L) { return loadObjectOnOff(L.UseTextureCompression); },
         {loadObjectPart<TLevel>([](auto& L) -> auto& { return L.UseTextureCompression; })}},
    };
    // A further level setting is added as a row above, with an accessor that returns a reference
    // to the part.
    return fields;
}

// The boxes belong to the frame that edits a single mask, not to the form. Several have the same
// names as the form's boxes in the level list, such as CheckBox_Selected_MaskTexture, so mind the
// class in front when moving a row from one list to the other. The labels begin with "]." and
// therefore only read properly behind a text that has opened the bracket, as in "[2" followed by
// "].Filename".
const std::vector<TLoadObjectMaskField>& loadObjectShaderMaskFields() {
    using TFrame = TFrame_SingleShaderMaskEditor;
    // Unlike in the level list, each row has a box of its own here, and related parts are values
    // of one row: aspect ratio type and value share one label, and so do the two alpha calculation
    // settings. The two file names use loCaselessPart, while the other parts keep the comparison
    // that loadObjectPart gives them. The alpha file name sits in the same row as the flag for
    // modulating it with the RGB image, so a difference in either one concerns both.
    static const std::vector<TLoadObjectMaskField> fields = {
        {&TFrame::CheckBox_Selected_Mask_Filename,
         "].Filename",
         [](TMask& M) { return GetFileNameOnly(M.ImageInfos.RGBFileName); },
         {loCaselessPart<TMask>([](auto& M) -> auto& { return M.ImageInfos.RGBFileName; })}},
        {&TFrame::CheckBox_Selected_MaskAlphaSourcefile,
         "].Alpha config[..]",
         nullptr,
         {loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageInfos.ModulateAlphaImageWithRGB; }),
          loCaselessPart<TMask>([](auto& M) -> auto& { return M.ImageInfos.AlphaFileName; })}},
        {&TFrame::CheckBox_Selected_MaskAspectRatio,
         "].Aspectratio[..]",
         nullptr,
         {loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageAspectRatioType; }),
          loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageAspectRatio; })}},
        {&TFrame::CheckBox_Selected_MaskTexture,
         "].Size[..]",
         nullptr,
         {loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageTextureSize_Index; }),
          loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageTextureSizeX; }),
          loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageTextureSizeY; })}},
        {&TFrame::CheckBox_Selected_MaskMipmapCount, "].Mipmaps[..]", nullptr, {loadObjectPart<TMask>([
         ](auto& M) -> auto& { return M.ImageMipmapCount; })}},
        {&TFrame::CheckBox_Selected_MaskAlphaChannel,
         "].AlphaCalc[..]",
         nullptr,
         {loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageInfos.ImageAlphaCalcMethod; }),
          loadObjectPart<TMask>([](auto& M) -> auto& { return M.ImageInfos.ImageAlphaZeroIfNeighborPixelZero; })}},
        {&TFrame::CheckBox_Selected_MaskCompressed, "].UseTextureCompression[..]", nullptr, {loadObjectPart<TMask>([
         ](auto& M) -> auto& { return M.UseTextureCompression; })}},
        {&TFrame::CheckBox_Selected_Mask_Rendertarget, "].Format[..]", nullptr, {loadObjectPart<TMask>([
         ](auto& M) -> auto& { return M.ImageInfos.Format; })}},
    };
    // The rows work on whichever two masks they are given; no row holds a mask index. Walking the
    // masks and matching them up is the caller's part.
    return fields;
}

// These rows reach plain public members of the media data, so one reference accessor does for
// reading and writing. The last entry of a row is the effect a change asks for: the video engine
// asks for loeRestart, while the stereo technique and the frame blending ask for loeMedia. A new
// row needs this choice made deliberately, since leaving it out compiles too.
const std::vector<TLoadObjectMediaField>& loadObjectEngineMediaFields() {
    static const std::vector<TLoadObjectMediaField> fields = {
        {&TForm::CheckBox_Selected_streamingMEDIA_Video_Engine,
         "Video Engine",
         nullptr,
         {loadObjectPart<TMedia>([](auto& M) -> auto& { return M.FVideoUseMediaFoundationEngine; })},
         loeRestart},
        {&TForm::CheckBox_Selected_streamingMEDIA_Video_3DStereo,
         "Video 3D-Stereo Technique",
         nullptr,
         {loadObjectPart<TMedia>([](auto& M) -> auto& { return M.FVideo_3DStereoTechnique; })},
         loeMedia},
        {&TForm::CheckBox_Selected_streamingMEDIA_Video_FrameBlending,
         "Video Frameblending",
         nullptr,
         {loadObjectPart<TMedia>([](auto& M) -> auto& { return M.FVideo_FrameBlendingTechnique; })},
         loeMedia},
    };
    // Kept apart from the file-related media rows below, although both lists have the same row
    // type and either could be run by the same loop.
    return fields;
}

// These values go through the media data's accessors. For the three times, comparison and copy use
// the accessors ending in MS, while the undo text is made from the ones without it, so the two
// must not be mixed up when a row is copied. The rate and volume texts are narrowed to float for
// display only; the values themselves are compared and copied as the getter returns them.
const std::vector<TLoadObjectMediaField>& loadObjectFileMediaFields() {
    // Wave player volumes and mixer factors are whole sets, so the media data compares and takes
    // them itself and the three operations are written out in the usual order. The object that
    // Take is called on is the one that changes, which is why the third lambda calls it on S. The
    // extra braces are needed: the outer pair is the list of values, the inner one the single
    // value. Effects are flags and can be joined, as VideoSourceIndex does with loeMedia and
    // loeReProbe.
    static const std::vector<TLoadObjectMediaField> fields = {
        {&TForm::CheckBox_Selected_StreamingMedia_StartOffsetTime,
         "StartOffsetTime",
         [](TMedia& M) { return loadObjectTime(M.StartOffsetTime()); },
         {loMediaAccessed([](TMedia& M) { return M.StartOffsetTimeMS(); },
                          [](TMedia& M, int64_t V) { M.SetStartOffsetTimeMS(V); })},
         loeMedia},
        {&TForm::CheckBox_Selected_StreamingMedia_PlayfromPosition,
         "PlayFromPos",
         [](TMedia& M) { return loadObjectTime(M.PlayFromPos()); },
         {loMediaAccessed([](TMedia& M) { return M.PlayFromPosMS(); },
                          [](TMedia& M, int64_t V) { M.SetPlayFromPosMS(V); })},
         loeMedia},
        {&TForm::CheckBox_Selected_StreamingMedia_PlayToPosition,
         "PlayToPos",
         [](TMedia& M) { return loadObjectTime(M.PlayToPos()); },
         {loMediaAccessed([](TMedia& M) { return M.PlayToPosMS(); },
                          [](TMedia& M, int64_t V) { M.SetPlayToPosMS(V); })},
         loeMedia},
        {&TForm::CheckBox_Selected_StreamingMedia_PlaybackRate,
         "PlaybackRate",
         [](TMedia& M) { return loadObjectFloatText(float(M.PlaybackRate()), true, 7); },
         {loMediaAccessed([](TMedia& M) { return M.PlaybackRate(); },
                          [](TMedia& M, double V) { M.SetPlaybackRate(V); })},
         loeMedia},
        {&TForm::CheckBox_Selected_StreamingMedia_AudioMasterVolume,
         "AudioMasterVolumeFactor",
         [](TMedia& M) { return loadObjectFloatText(float(M.AudioMasterVolumeFactor()), true, 7); },
         {loMediaAccessed([](TMedia& M) { return M.AudioMasterVolumeFactor(); },
                          [](TMedia& M, double V) { M.SetAudioMasterVolumeFactor(V); })},
         loeMedia},
        {&TForm::CheckBox_Selected_WaveplayerAssignment,
         "AudioMasterVolumeForWavePlayerNr[ABCD]",
         nullptr,
         {{[](TMedia& T, TMedia& S) { return T.SameWavePlayerVolumes(S); },
           [](TMedia& T, TMedia& S) { T.TakeWavePlayerVolumes(S); },
           [](TMedia& T, TMedia& S) { S.TakeWavePlayerVolumes(T); }}}},
        {&TForm::CheckBox_Selected_AudioChannelMixer,
         "AudioChannelMixer_Factors[..]",
         nullptr,
         {{[](TMedia& T, TMedia& S) { return T.SameMixerFactors(S); },
           [](TMedia& T, TMedia& S) { T.TakeMixerFactors(S); }, [](TMedia& T, TMedia& S) { S.TakeMixerFactors(T); }}},
         loeMedia},
        {&TForm::CheckBox_Selected_VideoStreamID,
         "VideoSourceIndex",
         [](TMedia& M) { return QString::number(M.VideoSourceIndex()); },
         {loMediaAccessed([](TMedia& M) { return M.VideoSourceIndex(); },
                          [](TMedia& M, int V) { M.SetVideoSourceIndex(V); })},
         loeMedia | loeReProbe},
        {&TForm::CheckBox_Selected_AudioStreamID,
         "AudioSourceIndex",
         [](TMedia& M) { return QString::number(M.AudioSourceIndex()); },
         {loMediaAccessed([](TMedia& M) { return M.AudioSourceIndex(); },
                          [](TMedia& M, int V) { M.SetAudioSourceIndex(V); })}},
    };
    return fields;
}
