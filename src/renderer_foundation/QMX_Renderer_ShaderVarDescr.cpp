/*
 * Builds display text from shader-variable descriptions and puts the small renderer records into
 * their start state. Description walks the four components and falls back on ValueBaseDescription
 * for those without a text. The container Reset methods either reset fixed entries in place or
 * drop the item list.
 */
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"

#include <cstring>

void TQMX_ShaderVarDescr::Reset() {
    Name.clear();
    VarDescription.clear();
    for (QString& s : ValueDescription) s.clear();
    VarType = svtVector;
    VarID = 0;
    BaseValue = TQMX_Value4();
    BaseValueSet = false;
}

QString TQMX_ShaderVarDescr::ValueBaseDescription(int Index, bool UserSetValueDescriptionONLY,
                                                  bool BaseDescriptionONLY) const {
    if (Index < 0 || Index > 3) return QString();
    QString text = ValueDescription[Index];
    if (text.isEmpty() && !UserSetValueDescriptionONLY) {
        static const char vec[4] = {'X', 'Y', 'Z', 'W'};
        static const char col[4] = {'R', 'G', 'B', 'A'};
        // Only svtColor selects R/G/B/A; every other type gets X/Y/Z/W.
        text = QChar::fromLatin1(VarType == svtColor ? col[Index] : vec[Index]);
    }
    if (!BaseDescriptionONLY && !text.isEmpty()) text += QStringLiteral(": ");
    return text;
}

// Joins the non-empty component texts. With "Size", "", "", "Speed" and ", " between, the result
// is "Size, Speed"; with base names added for a vector it is "Size, Y: , Z: , Speed".
QString TQMX_ShaderVarDescr::Description(bool IncludeVarDescription, bool IncludeValueDescriptions,
                                         bool AddValueBaseNameIfNoValueDescription, bool OnlyAddStrIfNotEmpty,
                                         const QString& Str_Before, const QString& Str_Between,
                                         const QString& Str_Behind) const {
    // This early return gives the bare variable text, without brackets or the surrounding strings.
    if (!IncludeValueDescriptions) return IncludeVarDescription ? VarDescription : QString();
    QString text;
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        QString part = ValueDescription[i];
        if (part.isEmpty() && AddValueBaseNameIfNoValueDescription) part = ValueBaseDescription(i, false, false);
        if (part.isEmpty()) continue;
        if (!first) text += Str_Between;
        text += part;
        first = false;
    }
    // Without OnlyAddStrIfNotEmpty, four empty components still yield Str_Before + Str_Behind. The
    // bracketed variable text is put in front of Str_Before afterwards.
    if (!(OnlyAddStrIfNotEmpty && text.isEmpty())) text = Str_Before + text + Str_Behind;
    if (IncludeVarDescription && !VarDescription.isEmpty())
        text = QStringLiteral("[") + VarDescription + QStringLiteral("]  ") + text;
    return text;
}

void TQMX_ShaderVarDescriptions::Reset() {
    ShaderFile.clear();
    ShaderFileName.clear();
    ShaderTechnique.clear();
    for (int i = 0; i < QMX_ShaderVarCount; ++i) Var(TQMX_ShaderVarID(i)).Reset();
}

void TQMX_ShaderVarDescriptionsOfTechnique::Reset() {
    ShaderFile.clear();
    ShaderFileName.clear();
    ShaderTechnique.clear();
    ItemsErrors.clear();
    Items.clear();
}

QString TQMX_ShaderVarDescriptionsOfTechnique::GetItemsErrors() const {
    // Empty when there are no errors, so the result can be appended without a check.
    if (ItemsErrors.isEmpty()) return QString();
    return QStringLiteral("\r\nShader variables parsing errors:\r\n") + ItemsErrors + QStringLiteral("\r\n");
}

void TQMX_Renderer_ConstantBuffer_Material::SetToDefault() {
    // Must run before the -1 assignments, which it would otherwise wipe. Factors such as
    // fMaterial_OPACITY also become 0, not 1. The struct must stay plain data for this.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (int32_t& i : iMaterial_TexIndex) i = -1;
    iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE = -1;
    iMaterial_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE = -1;
}

bool TQMX_RendertargettextureData::Compare(const TQMX_RendertargettextureData& D1,
                                           const TQMX_RendertargettextureData& D2) {
    // Works because the five 4-byte fields leave no padding; a new field that introduces some
    // would bring indeterminate bytes into the comparison. Scales of 0.0 and -0.0 count as
    // different.
    return std::memcmp(&D1, &D2, sizeof D1) == 0;
}
