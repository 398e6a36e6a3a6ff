// Materials of a 3D model: the importer's material properties into material
// records, the texture files they name into material images and GPU
// textures, and the 552-byte constant records the model's shaders read.
#include "renderer_core/QMX_Renderer_3DModel.h"

#include "renderer_foundation/QMX_D3D_Renderer_DescriptorHeapManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/texture.h>

#include <QDir>

#include <cstring>
#include <stdexcept>

namespace {

// Describes one data set of a material. modelDataSetOfSemantic compares TextureType with a
// property's Semantic, Reset copies Name into the record, and SetMaterial appends Tag to the
// statistics entry. The position of a row is also its index into MaterialData, so the rows and the
// mds constants must keep the same order or values land in the wrong set.
struct TModelDataSetInfo {
    const char* Name;
    // Holds Assimp's aiTextureType numbers. They do not rise with the row position, for example
    // height is 5 but sits in row 9, so a semantic has to be looked up and can't serve as an
    // index.
    uint32_t TextureType;
    const char* Tag;
};

// Data-set order of the material record.
constexpr TModelDataSetInfo kModelDataSets[mdsCount] = {
    {"Ambient", 3, "[AMBIENT]"},
    {"Diffuse", 1, "[DIFFUSE]"},
    {"Specular", 2, "[SPECULAR]"},
    {"Emissive", 4, "[EMISSIVE]"},
    {"Shininess", 7, "[SHININESS]"},
    {"Opacity", 8, "[OPACITY]"},
    {"Displacement", 9, "[DISPLACEMENT]"},
    {"Lightmap", 10, "[LIGHTMAP]"},
    {"Reflection", 11, "[REFLECTION]"},
    {"Height", 5, "[HEIGHT]"},
    {"Normals", 6, "[NORMALS]"},
    {"PBR_BaseColor", 12, "[BASE_COLOR]"},
    {"PBR_NormalCamera", 13, "[NORMAL_CAMERA]"},
    {"PBR_EmissionColor", 14, "[EMISSION_COLOR]"},
    {"PBR_Metalness", 15, "[METALNESS]"},
    {"PBR_DiffuseRoughness", 16, "[DIFFUSE_ROUGHNESS]"},
    {"PBR_AmbientOcclusion", 17, "[AMBIENT_OCCLUSION]"},
};

// Searches the table for the row whose texture type equals Semantic and returns its position: 3
// gives 0 (Ambient), 1 gives 1 (Diffuse), 5 gives 9 (Height). A semantic of 0, which Assimp gives
// to properties that belong to no texture, matches no row and yields -1, and so does 18 or above.
int modelDataSetOfSemantic(uint32_t Semantic) {
    for (int i = 0; i < mdsCount; ++i)
        if (kModelDataSets[i].TextureType == Semantic) return i;
    // SetMaterial takes -1 as the sign to look the property up by its key instead.
    return -1;
}

// The targets one entry of the key table offers; null where it has none.
struct TModelKeyTargets {
    // At most one of these four pointers is set, because the lookup stops at the first matching
    // row and fills only the pointer of that row's kind.
    TD3DCOLORVALUE* Color = nullptr;
    float* Float = nullptr;
    int32_t* Int = nullptr;
    TQMX_Render_3DModel_MaterialDatSet* DataSet = nullptr;
};

// Finds the field of M that a property key stands for. Found reports whether a row matched, and
// the returned pointer leads straight into M, so it may only be used while M stays at its place in
// memory.
TModelKeyTargets modelKeyTargets(TQMX_Render_3DModel_Material& M, const QString& Key, bool& Found) {
    struct TRow {
        const char* Text;
        int Kind;  // 0 colour, 1 float, 2 integer, 3 data set
        // The type is lost here and restored by the switch on Kind below, so Kind has to agree
        // with the field's real type. A float field listed as kind 2 would be written as an
        // integer.
        void* Target;
    };
    // The table is built anew on each call because its targets are addresses inside the material
    // passed in; a static table would keep pointing into the first one.
    const TRow rows[] = {
        {"$mat.gltf.pbrMetallicRoughness.baseColorFactor", 0, &M.Material_PBR_METALLICROUGHNESS_BASE_COLOR_FACTOR},
        {"$mat.gltf.pbrMetallicRoughness.metallicFactor", 1, &M.Material_PBR_METALLICROUGHNESS_METALLIC_FACTOR},
        {"$mat.gltf.pbrMetallicRoughness.roughnessFactor", 1, &M.Material_PBR_METALLICROUGHNESS_ROUGHNESS_FACTOR},
        {"$mat.gltf.pbrMetallicRoughness.glossinessFactor", 1,
         &M.Material_GLTF_PBRSPECULARGLOSSINESS_GLOSSINESS_FACTOR},
        {"$mat.gltf.pbrSpecularGlossiness", 0, &M.Material_GLTF_PBRSPECULARGLOSSINESS},
        {"$mat.twosided", 2, &M.Material_TWOSIDED},
        {"$mat.shadingm", 2, &M.Material_SHADING_MODEL},
        {"$mat.wireframe", 2, &M.Material_ENABLE_WIREFRAME},
        {"$mat.blend", 2, &M.Material_BLEND_FUNC},
        {"$mat.opacity", 1, &M.Material_OPACITY},
        {"$mat.bumpscaling", 1, &M.Material_BUMPSCALING},
        {"$mat.shininess", 1, &M.Material_SHININESS},
        {"$mat.reflectivity", 1, &M.Material_REFLECTIVITY},
        {"$mat.shinpercent", 1, &M.Material_SHININESS_STRENGTH},
        {"$mat.refracti", 1, &M.Material_REFRACTI},
        {"$clr.diffuse", 3, &M.MaterialData[mdsDiffuse]},
        {"$clr.specular", 3, &M.MaterialData[mdsSpecular]},
        {"$clr.ambient", 3, &M.MaterialData[mdsAmbient]},
        {"$clr.emissive", 3, &M.MaterialData[mdsEmissive]},
        {"$clr.transparent", 3, &M.MaterialData[mdsOpacity]},
        {"$clr.reflective", 3, &M.MaterialData[mdsReflection]},
        {"$mat.transparencyfactor", 1, &M.Material_TRANSPARENCYFACTOR},
        {"$mat.displacementscaling", 1, &M.Material_DISPLAYCEMENTSCALING},
        {"$tex.uvwsrc", 2, &M.Material_UVWSRC},
        {"$mat.gltf.alphaMode", 2, &M.Material_GLTF_ALPHAMODE},
        {"$mat.gltf.alphaCutoff", 1, &M.Material_GLTF_ALPHACUTOFF},
        {"$mat.gltf.unlit", 2, &M.Material_GLTF_UNLIT},
    };
    TModelKeyTargets t;
    Found = false;
    for (const TRow& row : rows) {
        // A key matches when it contains the row's text, case included, and the first such row
        // ends the search. A new row whose text contains that of a shorter row must therefore
        // stand before it, or the shorter row takes its keys.
        if (!Key.contains(QLatin1String(row.Text), Qt::CaseSensitive)) continue;
        Found = true;
        switch (row.Kind) {
            case 0:
                t.Color = static_cast<TD3DCOLORVALUE*>(row.Target);
                break;
            case 1:
                t.Float = static_cast<float*>(row.Target);
                break;
            case 2:
                t.Int = static_cast<int32_t*>(row.Target);
                break;
            default:
                t.DataSet = static_cast<TQMX_Render_3DModel_MaterialDatSet*>(row.Target);
                break;
        }
        break;
    }
    return t;
}

}  // namespace

void TQMX_Render_3DModel_Material::Reset() {
    *this = TQMX_Render_3DModel_Material{};
    // The assignment above also wiped the data-set names, so they are entered again after it.
    for (int i = 0; i < mdsCount; ++i) MaterialData[i].DataSetName = QString::fromLatin1(kModelDataSets[i].Name);
}

// ---------------------------------------------------------------------------
// Reading the materials

bool TQMX_Renderer_3DModel::Read_Material(uint32_t m) {
    // Reads material m in one pass: each property is copied into M.MaterialPropertys, decoded by
    // its stored type and size, and handed to SetMaterial, which finds the field it belongs to.
    // The caller must keep m within both the material array and the scene's materials. Resetting
    // first keeps values of an earlier read from surviving.
    TQMX_Render_3DModel_Material& M = F3DModel_MaterialsArray[m];
    M.Reset();
    const aiMaterial* src = F3DModel_aiSceneData->mMaterials[m];
    // The record stays at its defaults, with the data-set names filled in.
    if (!src) return false;
    // This points into the imported scene and does not own it, so it is only good as long as the
    // scene lives.
    M.aiMaterialPTR = src;
    M.NumMaterialProperties = src->mNumProperties;
    // One slot per importer property, skipped ones included, so that slot i corresponds to
    // mProperties[i].
    M.MaterialPropertys.assign(src->mNumProperties, {});
    // Declared outside the try block so that the handler can still name the property that was
    // being read.
    QString key;
    try {
        for (uint32_t i = 0; i < src->mNumProperties; ++i) {
            const aiMaterialProperty* ap = src->mProperties[i];
            TQMX_Render_3DModel_MaterialPROPERTY& P = M.MaterialPropertys[i];
            if (!ap) continue;
            P.aiMaterialPropertysPtr = ap;
            // The key buffer of an aiString holds 1024 bytes; the bound stops the scan there even
            // if no terminator is found.
            P.Key = key = QString::fromUtf8(ap->mKey.data, qsizetype(::strnlen(ap->mKey.data, 1024)));
            P.Semantic = ap->mSemantic;
            P.TexIndex = ap->mIndex;
            P.PropertyType = ap->mType;
            P.DataLength = ap->mDataLength;
            // Stays at unknown until a branch below has decoded the value; the check after the
            // switch reports those that none did.
            P.Data.DataType = mdtUnknown;
            // The bracket before the key is left open on purpose: each message appended to this
            // prefix, also in SetMaterial, starts with the closing one.
            const QString warn = FHintOutName + QStringLiteral(".Read_Material[") + QString::number(m) +
                                 QStringLiteral("].Property[") + key;
            const uint32_t len = ap->mDataLength;
            const char* data = ap->mData;
            // A length without a data pointer can't be read. Null data of length 0 may pass, since
            // the branches below touch the bytes only from a length of 4 upwards.
            if (!data && len > 0) continue;
            // Every value is read with the size the importer stored for it.
            auto floatAt = [&](uint32_t k) {
                // Copied bytewise because the property data is a plain char buffer with no promise
                // of float alignment.
                float f;
                std::memcpy(&f, data + 4 * k, 4);
                return f;
            };
            auto setFactor = [&](float f) {
                P.Data.DataType = mdtFloat;
                P.Data.Value.x = f;
                SetMaterial(M, P, skFactor, P.Data.Value, 0, QString(), warn);
            };
            auto setInteger = [&] {
                int32_t v;
                std::memcpy(&v, data, 4);
                P.Data.DataType = mdtInt;
                P.Data.Value.Int[0] = v;
                SetMaterial(M, P, skInteger, P.Data.Value, v, QString(), warn);
            };
            const QString sizeText = QString::number(len);
            switch (ap->mType) {
                case aiPTI_Float:
                    if (len == 4) {
                        setFactor(floatAt(0));
                    } else if (len == 12 || len == 16) {
                        P.Data.DataType = mdtColor;
                        // Three floats give a colour whose fourth component is 0: 12 bytes holding
                        // 0.5, 0.25, 1 become (0.5, 0.25, 1, 0). With 16 bytes the fourth float is
                        // taken from the data.
                        P.Data.Value = TQMX_Value4(floatAt(0), floatAt(1), floatAt(2), len == 16 ? floatAt(3) : 0.0f);
                        SetMaterial(M, P, skColor, P.Data.Value, 0, QString(), warn);
                    } else {
                        // Other sizes, such as 8 or 20 bytes, are not stored. The type stays
                        // unknown, so the general warning after the switch follows this one.
                        Log(warn + QStringLiteral("] warning: Property[float] with size(") + sizeText + ") unknown");
                    }
                    break;
                case aiPTI_Double:
                    if (len == 8) {
                        double d;
                        std::memcpy(&d, data, 8);
                        setFactor(float(d));
                    } else if (len == 4) {
                        // Four bytes hold no double: they are taken as the 32-bit
                        // float they can only be, never read past as eight bytes.
                        setFactor(floatAt(0));
                    } else {
                        Log(warn + QStringLiteral("] warning: Property[double] with size(") + sizeText + ") unknown");
                    }
                    break;
                case aiPTI_String: {
                    QString text;
                    // A stored string is a 4-byte length followed by the text and a terminator.
                    // The length is capped by the bytes really present: "wood.png" takes 13 bytes,
                    // so a stored 8 stays min(8, 9) = 8, while a stored 50 is cut to 9 and strnlen
                    // then stops at the terminator after 8.
                    if (len >= 4) {
                        uint32_t n;
                        std::memcpy(&n, data, 4);
                        n = std::min(n, len - 4);
                        text = QString::fromUtf8(data + 4, qsizetype(::strnlen(data + 4, n)));
                    }
                    // Set for an empty string too, so an empty name or file is skipped silently
                    // instead of being reported as an unknown type.
                    P.Data.DataType = mdtText;
                    P.Data.Text = text;
                    if (!text.isEmpty()) {
                        // The material name goes straight into the record and bypasses
                        // SetMaterial, so it does not show up in the statistics.
                        if (key.contains(QLatin1String("?mat.name")))
                            M.MaterialName = text;
                        else if (key.contains(QLatin1String("$tex.file")))
                            SetMaterial(M, P, skTextureFilename, P.Data.Value, 0, text, warn);
                        else
                            Log(warn + QStringLiteral("] warning: Property[string] with size(") + sizeText +
                                ") unknown");
                    }
                    break;
                }
                case aiPTI_Integer:
                    if (len == 4) {
                        setInteger();
                    } else {
                        Log(warn + QStringLiteral("] warning: Property[integer] with size(") + sizeText + ") unknown");
                    }
                    break;
                case aiPTI_Buffer:
                    Log(warn + QStringLiteral("] warning: Property[buffer] with size(") + sizeText + ") unknown");
                    // Four bytes are the one buffer size that is still used, read as a 32-bit
                    // integer although the warning has been logged.
                    if (len == 4) {
                        setInteger();
                    }
                    break;
                default:
                    break;
            }
            if (P.Data.DataType == mdtUnknown) Log(warn + QStringLiteral("] warning(error): DataType unknown"));
        }
    } catch (const std::exception& E) {
        Log(FHintOutName + QStringLiteral(".Read_Material[") + QString::number(m) + QStringLiteral("].Property[") +
            key + QStringLiteral("] exception: ") + QString::fromUtf8(E.what()));
        // Properties handled before the exception keep their effect on M, so a false result may
        // leave a partly filled record.
        return false;
    }
    return true;
}

// Stores one decoded value in M by one of two routes. A semantic known to kModelDataSets picks the
// data set; otherwise the property key picks a field through modelKeyTargets. The result is false
// only when neither route knows the property, and then M is unchanged.
bool TQMX_Renderer_3DModel::SetMaterial(TQMX_Render_3DModel_Material& M, const TQMX_Render_3DModel_MaterialPROPERTY& P,
                                        TSetKind Kind, const TQMX_Value4& Value, int32_t IntValue, const QString& Text,
                                        const QString& WarnPrefix) {
    static const char* const kindNames[] = {"Color", "Factor", "Integer", "TextureFilename"};
    static const char* const statNames[] = {" Color", " Factor", " Integer", ".Texture"};
    bool ok = false;
    QString tag;
    // Integers go by key even if they carry a texture semantic. In the branch below, whatever is
    // neither colour nor factor is taken as a file name, so an integer would overwrite the set's
    // texture name with its empty Text.
    const int ds = Kind == skInteger ? -1 : modelDataSetOfSemantic(P.Semantic);
    if (ds >= 0) {
        TQMX_Render_3DModel_MaterialDatSet& set = M.MaterialData[ds];
        if (Kind == skColor)
            set.Color = Value.Color;
        else if (Kind == skFactor)
            set.Factor = Value.x;
        else {
            set.Texture.TextureFilename = Text;
            // Registers the file on first sight and reuses its entry afterwards, so several sets
            // or materials naming one file share a single image and GPU texture.
            set.Texture.TextureListIndex = TextureListIndexOf(Text, true);
        }
        tag = QString::fromLatin1(kModelDataSets[ds].Tag);
        ok = true;
    } else {
        bool found = false;
        const TModelKeyTargets t = modelKeyTargets(M, P.Key, found);
        if (found) {
            ok = true;
            bool stored = false;
            if (t.DataSet) {
                // A data set has a place for each kind, so this route can't miss.
                stored = true;
                if (Kind == skColor)
                    t.DataSet->Color = Value.Color;
                else if (Kind == skFactor)
                    t.DataSet->Factor = Value.x;
                else if (Kind == skInteger)
                    t.DataSet->Texture.TextureListIndex = IntValue;
                else
                    t.DataSet->Texture.TextureFilename = Text;
            } else if (Kind == skColor && t.Color) {
                *t.Color = Value.Color;
                stored = true;
            } else if (Kind == skFactor && t.Float) {
                *t.Float = Value.x;
                stored = true;
            } else if (Kind == skInteger && t.Int) {
                *t.Int = IntValue;
                stored = true;
            }
            // The key is known but its field takes another kind, for example a colour arriving for
            // "$mat.opacity". Nothing is stored, yet the property still counts as recognised and
            // the method returns true.
            if (!stored) Log(WarnPrefix + QStringLiteral("].CheckSetValue error: failed"));
        }
    }
    if (ok) {
        // The entry joins key, kind and tag: a diffuse texture file is counted as
        // "$tex.file.Texture[DIFFUSE]", and a "$clr.diffuse" colour without a semantic as
        // "$clr.diffuse Color".
        CountMaterialStatistic(P.Key + QLatin1String(statNames[Kind]) + tag);
    } else {
        Log(WarnPrefix + QStringLiteral("] warning(error): SetMaterial(") + QLatin1String(kindNames[Kind]) +
            QStringLiteral(")-Type unknown/ignored"));
    }
    return ok;
}

// Returns the position of FileName in the texture list, ignoring case. If it is absent, Append
// decides between adding it with no image yet and returning -1. Materials keep this position as
// TextureListIndex, so entries must not be reordered or removed while material records refer to
// them.
int32_t TQMX_Renderer_3DModel::TextureListIndexOf(const QString& FileName, bool Append) {
    for (size_t i = 0; i < F3DModel_D3DTexturesArrayImagesList.size(); ++i)
        if (F3DModel_D3DTexturesArrayImagesList[i].FileName.compare(FileName, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    if (!Append) return -1;
    F3DModel_D3DTexturesArrayImagesList.push_back({FileName, nullptr});
    return int32_t(F3DModel_D3DTexturesArrayImagesList.size() - 1);
}

void TQMX_Renderer_3DModel::CountMaterialStatistic(const QString& Entry) {
    // Counting goes by the lower-case text, so spellings that differ in case share one slot; the
    // first spelling seen is kept for display. A new slot starts with a count of 0.
    auto& slot = F3DModel_MaterialsSetList[Entry.toLower()];
    if (slot.first.isEmpty()) slot.first = Entry;
    ++slot.second;
}

void TQMX_Renderer_3DModel::LogMaterialStatistics() {
    Log(FHintOutName + QStringLiteral("Materials: ") + QString::number(F3DModel_MaterialsCount));
    Log(FHintOutName + QStringLiteral(" Material-properties set: ") +
        QString::number(F3DModel_MaterialsSetList.size()));
    int position = 0;
    for (const auto& [lowered, entry] : F3DModel_MaterialsSetList)
        Log(FHintOutName + QStringLiteral("  ") + QString::number(position++) + QStringLiteral(". Material[") +
            entry.first + QStringLiteral("]: ") + QString::number(entry.second));
}

// Returns copies of the counted entries, each as its first spelling with its count; the lower-case
// lookup keys are left out.
std::vector<std::pair<QString, int>> TQMX_Renderer_3DModel::MaterialsSetList() const {
    std::vector<std::pair<QString, int>> list;
    for (const auto& [lowered, entry] : F3DModel_MaterialsSetList) list.push_back(entry);
    return list;
}

QStringList TQMX_Renderer_3DModel::TextureFiles() const {
    QStringList files;
    for (const TTextureFile& f : F3DModel_D3DTexturesArrayImagesList) files << f.FileName;
    return files;
}

// Gives null both for an index outside the list, such as the -1 of a set without texture, and for
// a file whose image has not been created yet. The list keeps ownership.
const TQMX_Render_3DModel_MaterialImage* TQMX_Renderer_3DModel::MaterialImage(int32_t Index) const {
    if (Index < 0 || Index >= int32_t(F3DModel_D3DTexturesArrayImagesList.size())) return nullptr;
    return F3DModel_D3DTexturesArrayImagesList[size_t(Index)].Image.get();
}

// The index is the same as for MaterialImage. A texture that failed to load is still returned, as
// an empty object rather than null, so callers need to check its content.
const TQMX_Renderer_Texture* TQMX_Renderer_3DModel::D3DTexture(int32_t Index) const {
    if (Index < 0 || Index >= int32_t(F3DModel_D3DTexturesArray.size())) return nullptr;
    return F3DModel_D3DTexturesArray[size_t(Index)].get();
}

// ---------------------------------------------------------------------------
// Material images and GPU textures

TQMX_Render_3DModel_MaterialImage::TQMX_Render_3DModel_MaterialImage(TQMX_Renderer_3DModel* Assigned3DModel,
                                                                     int32_t MaterialIndex, const QString& FileName)
    : FAssigned3DModel(Assigned3DModel), FMaterialIndex(MaterialIndex), FFileName(FileName) {
    // Chooses where the image comes from and creates its TQMX_TexImage; the pixels of a file or
    // stream are decoded later by Load. A bad embedded name throws, which MaterialRAMTexture_Load
    // catches and logs.
    TQMX_Renderer_3DModel& model = *Assigned3DModel;
    const QString& P = model.FHintOutName;
    const QString i = QString::number(MaterialIndex);
    const auto& embedded = model.F3DModel_EmbeddedTexturesDataArray;
    if (MaterialIndex >= 0 && MaterialIndex < int32_t(embedded.size()) && embedded[size_t(MaterialIndex)].Width != 0) {
        model.Log(P + QStringLiteral(".MaterialImage[") + i + QStringLiteral("]: Loading from embedded file-stream: ") +
                  FileName);
        int32_t E = MaterialIndex;
        // Assimp refers to embedded textures as "*N": "*2" selects entry 2, whatever the position
        // in the file list. A name without the star keeps MaterialIndex.
        if (FileName.startsWith(u'*')) {
            bool ok = false;
            E = FileName.mid(1, 100).toInt(&ok);
            if (!ok || E < 0 || E >= int32_t(embedded.size()))
                throw std::runtime_error(
                    QStringLiteral("'%1' names no embedded texture").arg(FileName).toUtf8().toStdString());
        }
        const TQMX_Render_3DModel_TextureData& t = embedded[size_t(E)];
        // Assimp's convention for embedded textures: with a height the data are raw texels of
        // Width x Height, with height 0 they are a compressed image file and Width is its size in
        // bytes.
        if (t.Height != 0) {
            model.Log(P + QStringLiteral(".MaterialImage[") + i +
                      QStringLiteral("]: Loading from embedded pixels-memory: ") + FileName);
            FImage = TQMX_TexImage::CreateFromAssimpMemoryPtr(t.pcData, t.Width, t.Height, t.achFormatHint, FileName);
        } else {
            FImage = TQMX_TexImage::CreateFromMemoryStream(t.pcData, t.Width, FileName);
        }
    } else {
        model.Log(P + QStringLiteral(".MaterialImage[") + i + QStringLiteral("]: Loading from external file: ") +
                  FileName);
        QString name = FileName;
        name.replace(u'\\', u'/');
        // A relative name is appended to FFilePath with no separator in between, so FFilePath has
        // to end with one. Backslashes are turned into slashes first so that paths written on
        // Windows resolve elsewhere too.
        FImage = std::make_unique<TQMX_TexImage>(QDir::isAbsolutePath(name) ? name : model.FFilePath + name);
    }
}

// Makes sure file i is in main memory and may be called repeatedly: a loaded image returns at
// once, and an existing but unloaded one is loaded again without being rebuilt. If the constructor
// throws, entry.Image stays null and the next call starts afresh.
bool TQMX_Renderer_3DModel::MaterialRAMTexture_Load(int32_t i) {
    if (i < 0 || i >= int32_t(F3DModel_D3DTexturesArrayImagesList.size())) return false;
    TTextureFile& entry = F3DModel_D3DTexturesArrayImagesList[size_t(i)];
    try {
        if (entry.Image && entry.Image->Loaded()) return true;
        if (!entry.Image) entry.Image = std::make_unique<TQMX_Render_3DModel_MaterialImage>(this, i, entry.FileName);
        return entry.Image->Load();
    } catch (const std::exception& E) {
        Log(FHintOutName + QStringLiteral(".MaterialRAMTexture_Load(") + entry.FileName +
            QStringLiteral(") exception: ") + QString::fromUtf8(E.what()));
        return false;
    }
}

void TQMX_Renderer_3DModel::LoadMaterialTextures() {
    using namespace zelgpu;
    F3DModel_D3DTexturesArrayCount = uint32_t(F3DModel_D3DTexturesArrayImagesList.size());
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = F3DModel_D3DTexturesArrayDescriptorHeap_CPU_SRV_UAV.get();
    // Without a renderer or an assigned descriptor heap the loop still runs, so the images are
    // loaded into main memory and only the GPU upload is left out.
    const bool gpu = FRenderer && range->FAssignedMaster && F3DModel_D3DTexturesArrayCount > 0;
    // Requests 16 descriptors per texture, so 3 files ask for 48.
    if (gpu && range->Init(16 * F3DModel_D3DTexturesArrayCount, 0) < 0)
        Log(FHintOutName + QStringLiteral(".Load error: no texture descriptors"));
    F3DModel_D3DTexturesArray.clear();
    for (uint32_t j = 0; j < F3DModel_D3DTexturesArrayCount; ++j) {
        // A texture is added for each file before anything can fail, which keeps the index into
        // this array equal to the TextureListIndex held by the materials.
        F3DModel_D3DTexturesArray.push_back(std::make_unique<TQMX_Renderer_Texture>());
        TQMX_Renderer_Texture& texture = *F3DModel_D3DTexturesArray.back();
        texture.Prepare();
        if (!MaterialRAMTexture_Load(int32_t(j)) || !gpu || range->IsNil()) continue;
        // A failure leaves this texture empty; the other textures still load.
        try {
            TQMX_TexImage* image = F3DModel_D3DTexturesArrayImagesList[j].Image->TexImage();
            // The last argument limits the texture to one mip level, so ReadToD3DTexture returns
            // before its mipmap generation.
            const HRESULT hr = image->ReadToD3DTexture(*FRenderer, texture, range, 1);
            if (Failed(hr))
                Log(FHintOutName + QStringLiteral(".Load.Texture[") + QString::number(j) +
                    "] error: " + DXResultToString(hr));
        } catch (const std::exception& E) {
            Log(FHintOutName + QStringLiteral(".Load.Texture[") + QString::number(j) +
                "] exception: " + QString::fromUtf8(E.what()));
        }
    }
}

// Lists the model's textures in file order and, if a heap is given, enters the views of the filled
// ones there. The pointers are borrowed: the model owns the textures, and the next
// LoadMaterialTextures destroys them. It fails until the model is loaded.
HRESULT TQMX_Renderer_3DModel::PrepareD3DTextureArray(
    std::vector<TQMX_Renderer_Texture*>& Textures, TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_GPU_SRV,
    uint32_t* TexturesCountPtr) {
    if (!FLoaded) return E_FAIL;
    const uint32_t count = uint32_t(F3DModel_D3DTexturesArray.size());
    if (TexturesCountPtr) *TexturesCountPtr = count;
    for (size_t k = count; k < Textures.size(); ++k) Textures[k] = nullptr;
    Textures.resize(count, nullptr);
    for (uint32_t j = 0; j < count; ++j) {
        TQMX_Renderer_Texture& texture = *F3DModel_D3DTexturesArray[j];
        // Empty textures have no view to register but still get their place in the list, so the
        // positions stay aligned with the file indices.
        if (UsedDescriptorHeap_GPU_SRV && texture.IsNotNil())
            UsedDescriptorHeap_GPU_SRV->SetDescriptorHandle_SRV(texture.SRVData);
        Textures[j] = &texture;
    }
    return S_OK;
}

// Copies the material records into the constant records, one for one in material order. An empty
// MaterialArray is refused before NumMaterials is written; any other size is adjusted to the
// number of materials.
HRESULT TQMX_Renderer_3DModel::PrepareD3DMaterialsConstantbufferData(
    int32_t& NumMaterials, TQMX_Renderer_ConstantBuffer_MaterialArray& MaterialArray) {
    if (MaterialArray.empty()) return E_FAIL;
    NumMaterials = int32_t(F3DModel_MaterialsArray.size());
    if (MaterialArray.size() != F3DModel_MaterialsArray.size()) MaterialArray.resize(F3DModel_MaterialsArray.size());
    // Turns a position in the file list into the texture index the constant record carries, with
    // -1 for "no texture". SRVTexIndexCB is read as it stands now, so records filled earlier don't
    // follow a later change of the view data.
    auto mapped = [&](const TQMX_Render_3DModel_MaterialTexture& T) {
        if (T.TextureListIndex < 0 || T.TextureListIndex >= int32_t(F3DModel_D3DTexturesArray.size())) return -1;
        return F3DModel_D3DTexturesArray[size_t(T.TextureListIndex)]->SRVData.SRVTexIndexCB;
    };
    // Any nonzero value becomes -1, which has all 32 bits set, so 1 and 2 both end up as the same
    // true value.
    auto flag = [](int32_t V) { return V != 0 ? -1 : 0; };
    for (size_t i = 0; i < F3DModel_MaterialsArray.size(); ++i) {
        const TQMX_Render_3DModel_Material& M = F3DModel_MaterialsArray[i];
        TQMX_Renderer_ConstantBuffer_Material& C = MaterialArray[i];
        for (int k = 0; k < 11; ++k) C.cMaterial_Color[k] = M.MaterialData[k].Color;
        // The 17 data sets are split over two colour arrays: 0 to 10 go above, 11 to 16 here.
        // Metalness, data set 14, thus lands in slot 3. A data set inserted before 11 would shift
        // both loops.
        for (int k = 0; k < 6; ++k) C.cMaterial_PBR_Color[k] = M.MaterialData[11 + k].Color;
        C.cMaterial_GLTF_PBRSPECULARGLOSSINESS = M.Material_GLTF_PBRSPECULARGLOSSINESS;
        C.cMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_FACTOR = M.Material_PBR_METALLICROUGHNESS_BASE_COLOR_FACTOR;
        for (int k = 0; k < mdsCount; ++k) {
            // Texture indices and factors are not split like the colours; they use the data-set
            // number directly.
            C.iMaterial_TexIndex[k] = mapped(M.MaterialData[k].Texture);
            C.fMaterial_Offset[k] = M.MaterialData[k].Factor;
        }
        C.fMaterial_PBR_METALLICROUGHNESS_METALLIC_FACTOR = M.Material_PBR_METALLICROUGHNESS_METALLIC_FACTOR;
        C.fMaterial_PBR_METALLICROUGHNESS_ROUGHNESS_FACTOR = M.Material_PBR_METALLICROUGHNESS_ROUGHNESS_FACTOR;
        C.iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE =
            mapped(M.Material_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE);
        C.iMaterial_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE =
            mapped(M.Material_PBR_METALLICROUGHNESS_METALLICROUGHNESS_TEXTURE);
        C.fMaterial_GLTF_PBRSPECULARGLOSSINESS_GLOSSINESS_FACTOR =
            M.Material_GLTF_PBRSPECULARGLOSSINESS_GLOSSINESS_FACTOR;
        C.iMaterial_GLTF_ALPHAMODE = M.Material_GLTF_ALPHAMODE;
        C.fMaterial_GLTF_ALPHACUTOFF = M.Material_GLTF_ALPHACUTOFF;
        C.iMaterial_GLTF_TEXTURE_TEXCOORD_BASE = M.Material_GLTF_TEXTURE_TEXCOORD_BASE;
        C.iMaterial_GLTF_MAPPINGNAME_BASE = M.Material_GLTF_MAPPINGNAME_BASE;
        C.iMaterial_GLTF_MAPPINGID_BASE = M.Material_GLTF_MAPPINGID_BASE;
        C.iMaterial_GLTF_MAPPINGFILTER_MAG_BASE = M.Material_GLTF_MAPPINGFILTER_MAG_BASE;
        C.iMaterial_GLTF_MAPPINGFILTER_MIN_BASE = M.Material_GLTF_MAPPINGFILTER_MIN_BASE;
        C.fMaterial_GLTF_SCALE_BASE = M.Material_GLTF_SCALE_BASE;
        C.fMaterial_GLTF_STRENGTH_BASE = M.Material_GLTF_STRENGTH_BASE;
        C.bMaterial_GLTF_UNLIT = flag(M.Material_GLTF_UNLIT);
        C.bMaterial_TWOSIDED = flag(M.Material_TWOSIDED);
        C.bMaterial_ENABLE_WIREFRAME = flag(M.Material_ENABLE_WIREFRAME);
        C.iMaterial_SHADING_MODEL = M.Material_SHADING_MODEL;
        C.iMaterial_BLEND_FUNC = M.Material_BLEND_FUNC;
        C.fMaterial_OPACITY = M.Material_OPACITY;
        C.fMaterial_BUMPSCALING = M.Material_BUMPSCALING;
        C.fMaterial_SHININESS = M.Material_SHININESS;
        C.fMaterial_REFLECTIVITY = M.Material_REFLECTIVITY;
        C.fMaterial_SHININESS_STRENGTH = M.Material_SHININESS_STRENGTH;
        C.fMaterial_REFRACTI = M.Material_REFRACTI;
    }
    return S_OK;
}
