// 3D models imported through the renderer-tools library: counts, node tree
// and bones of the fixture files (tests/data/3dmodels, written by its
// make_fixtures.py), poses at chosen animation times, material properties,
// the material constant records and damaged files.
#include "renderer_core/QMX_Renderer_3DModel.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

QString modelFixture(const char* Name) {
    return zeltest::testDataDir() + QStringLiteral("/3dmodels/") + QLatin1String(Name);
}

class Renderer3DModel : public ::testing::Test {
protected:
    void SetUp() override {
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override { ZEL_Renderer_Tools_Dll_Unload(); }
    QStringList LogLines() const { return zeltest::LogCapture::Texts(); }
    zeltest::LogCapture FLog;
};

// A point (row vector) through a pose matrix.
TD3DXVECTOR3 throughPose(const TD3DXMATRIX& M, float X, float Y, float Z) {
    TD3DXVECTOR3 r;
    r.x = X * M.m[0][0] + Y * M.m[1][0] + Z * M.m[2][0] + M.m[3][0];
    r.y = X * M.m[0][1] + Y * M.m[1][1] + Z * M.m[2][1] + M.m[3][1];
    r.z = X * M.m[0][2] + Y * M.m[1][2] + Z * M.m[2][2] + M.m[3][2];
    return r;
}

const TQMX_Renderer_3DModel_Node* findNode(const TQMX_Renderer_3DModel_Node& N, const QString& Name) {
    if (N.NodeName == Name) return &N;
    for (const TQMX_Renderer_3DModel_Node& c : N.Children)
        if (const TQMX_Renderer_3DModel_Node* f = findNode(c, Name)) return f;
    return nullptr;
}

TEST_F(Renderer3DModel, FixturesImportWithTheirCounts) {
    struct Row {
        const char* File;
        uint32_t Vertices, Indexes, Bones, Nodes, NodesWithMeshes, Animations, Materials, Textures, Embedded;
        bool Weights;
    };
    const Row rows[] = {
        // 6 quads with their own texture coordinates: 24 corners, 12 triangles.
        {"textured_cube.obj", 24, 36, 0, 1, 1, 0, 1, 1, 0, false},
        // 2 quads sharing an edge; two bones; the importer's root above two subtrees.
        {"skinned_strip.gltf", 6, 12, 2, 5, 1, 1, 1, 0, 0, true},
        {"embedded_texture.gltf", 4, 6, 0, 1, 1, 0, 1, 1, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.File);
        TQMX_Renderer_3DModel m(QStringLiteral("Fixture"));
        ASSERT_EQ(m.Load(modelFixture(row.File)), S_OK);
        EXPECT_TRUE(m.Loaded());
        EXPECT_EQ(m.VertexDataCount(), row.Vertices);
        EXPECT_EQ(m.VertexDataCount_Used(), row.Vertices);
        EXPECT_EQ(m.VertexDataSize(), row.Vertices * 76);
        EXPECT_EQ(m.IndexDataCount_Total(), row.Indexes);
        EXPECT_EQ(m.IndexDataCount_Used(), row.Indexes);
        EXPECT_EQ(m.BonesCount(), row.Bones);
        EXPECT_EQ(m.NumberOfChildNodes_Total(), row.Nodes);
        EXPECT_EQ(m.NumberOfChildNodes_WithMeshes(), row.NodesWithMeshes);
        EXPECT_EQ(m.AnimationsCount(), row.Animations);
        EXPECT_EQ(m.NumberOfMaterials(), row.Materials);
        EXPECT_EQ(m.NumberOfD3DTextures(), row.Textures);
        EXPECT_EQ(m.EmbeddedTextures().size(), row.Embedded);
        EXPECT_EQ(m.HasBonesAndWeights(), row.Weights);
        EXPECT_TRUE(m.VertexFormat_NTB());
        // Every index names a vertex of the block; the vertex block holds the
        // component arrays' positions at offset 0 of each 76-byte vertex.
        for (uint32_t k = 0; k < m.IndexDataCount_Used(); ++k) ASSERT_LT(m.IndexDataPtr_Initial()[k], row.Vertices);
        for (uint32_t v = 0; v < m.VertexDataCount_Used(); ++v) {
            float p[3];
            std::memcpy(p, m.VertexDataPtr_Initial() + size_t(v) * 76, 12);
            EXPECT_EQ(p[0], m.VertexPositions()[v].x);
            EXPECT_EQ(p[2], m.VertexPositions()[v].z);
        }
        // The root is the file's transformation mirrored in Z.
        EXPECT_EQ(m.RootNode().Transformation_TPose.m[2][2], -1.0f);
        EXPECT_EQ(m.RootNode().Transformation_TPose.m[0][0], 1.0f);
        EXPECT_TRUE(LogLines().last().endsWith(QStringLiteral(".Loading done: OK"))) << LogLines().last().toStdString();
    }
}

TEST_F(Renderer3DModel, TheSkinnedStripHasItsBonesWeightsAndNodeMatrices) {
    TQMX_Renderer_3DModel m(QStringLiteral("Strip"));
    ASSERT_EQ(m.Load(modelFixture("skinned_strip.gltf")), S_OK);
    ASSERT_EQ(m.BoneInfos().size(), 2u);
    const TQMX_Renderer_3DModel_Node* bone0 = findNode(m.RootNode(), QStringLiteral("Bone0"));
    const TQMX_Renderer_3DModel_Node* bone1 = findNode(m.RootNode(), QStringLiteral("Bone1"));
    ASSERT_TRUE(bone0 && bone1);
    EXPECT_EQ(bone1->Parent, bone0);
    EXPECT_GE(bone0->BonesArrayIndex, 0);
    EXPECT_GE(bone1->BonesArrayIndex, 0);
    EXPECT_NE(bone0->BonesArrayIndex, bone1->BonesArrayIndex);
    // A child's stored transformation is only transposed: translation in row 4, no mirror.
    EXPECT_EQ(bone1->Transformation_TPose.m[3][0], 1.0f);
    EXPECT_EQ(bone1->Transformation_TPose.m[2][2], 1.0f);
    // Bone1's offset is the inverse bind matrix (translation -1 in x), transposed.
    EXPECT_EQ(m.BoneInfos()[size_t(bone1->BonesArrayIndex)].BoneOffsetMatrix.m[3][0], -1.0f);
    ASSERT_EQ(bone0->NodeAnimations.size(), 1u);
    EXPECT_NE(bone0->NodeAnimations[0], nullptr);
    EXPECT_EQ(findNode(m.RootNode(), QStringLiteral("Strip"))->NodeAnimations[0], nullptr);
    // Weights: x = 0 all Bone0, x = 1 half each, x = 2 all Bone1; four slots, unused ones 0.
    for (uint32_t v = 0; v < m.VertexDataCount_Used(); ++v) {
        const float x = m.VertexPositions()[v].x;
        const TQMX_Render_3DModel_VertexWeights& w = m.VertexWeights()[v];
        const TQMX_Render_3DModel_VertexBonesIndexes& b = m.VertexBonesIndexes()[v];
        float on0 = 0, on1 = 0;
        for (int s = 0; s < 4; ++s) {
            if (b.BonesArrayIndex[s] == bone0->BonesArrayIndex) on0 += w.Weight[s];
            if (b.BonesArrayIndex[s] == bone1->BonesArrayIndex) on1 += w.Weight[s];
        }
        EXPECT_FLOAT_EQ(on0, 1.0f - x / 2.0f) << "vertex " << v;
        EXPECT_FLOAT_EQ(on1, x / 2.0f) << "vertex " << v;
        EXPECT_EQ(w.Weight[2] + w.Weight[3], 0.0f);
    }
    EXPECT_TRUE(m.NodePoses().empty()) << "skinned models have no node poses";
}

// Two meshes skinned to the same bones (the strip drawn twice, with two
// materials so that the importer keeps them apart): one bone entry per name,
// and the second mesh's weights name the same bone indexes.
TEST_F(Renderer3DModel, MeshesWhoseBonesShareANameShareTheBoneEntry) {
    QFile in(modelFixture("skinned_strip.gltf"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject mesh = doc[QStringLiteral("meshes")].toArray()[0].toObject();
    QJsonObject first = mesh[QStringLiteral("primitives")].toArray()[0].toObject();
    QJsonObject second = first;
    first[QStringLiteral("material")] = 0;
    second[QStringLiteral("material")] = 1;
    mesh[QStringLiteral("primitives")] = QJsonArray{first, second};
    doc[QStringLiteral("meshes")] = QJsonArray{mesh};
    doc[QStringLiteral("materials")] = QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}},
                                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("B")}}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("two_strips.gltf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(doc).toJson());
    f.close();

    TQMX_Renderer_3DModel m(QStringLiteral("Twice"));
    ASSERT_EQ(m.Load(f.fileName()), S_OK);
    ASSERT_EQ(m.Meshes().size(), 2u);
    ASSERT_EQ(m.VertexDataCount_Used(), 12u);
    EXPECT_EQ(m.BonesCount(), 4u) << "counted per mesh";
    EXPECT_EQ(m.BonesUsed(), 2) << "one entry per name";
    for (uint32_t v = 0; v < 6; ++v) {
        SCOPED_TRACE(v);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(m.VertexWeights()[v + 6].Weight[s], m.VertexWeights()[v].Weight[s]);
            EXPECT_EQ(m.VertexBonesIndexes()[v + 6].BonesArrayIndex[s], m.VertexBonesIndexes()[v].BonesArrayIndex[s]);
        }
    }
}

TEST_F(Renderer3DModel, AModelWithoutBonesGivesEachMeshNodeAPoseIndex) {
    TQMX_Renderer_3DModel m(QStringLiteral("Cube"));
    ASSERT_EQ(m.Load(modelFixture("textured_cube.obj")), S_OK);
    ASSERT_EQ(m.NodePoses().size(), 1u);
    EXPECT_EQ(m.RootNode().NodePoseArrayIndex, 0);
    EXPECT_EQ(m.NodePoses()[0].PoseMatrix.m[2][2], -1.0f) << "the root's pose includes the mirror";
    for (const TQMX_Render_3DModel_VertexBonesIndexes& v : m.VertexNodePoseIndexes()) EXPECT_EQ(v.NodePoseIndex(), 0);
    EXPECT_TRUE(LogLines().contains(m.HintOutName() +
                                    QStringLiteral(".Build_NodePosesIndexArray: 1 nodes with meshes (1 nodes total)")));
}

TEST_F(Renderer3DModel, PosesAtChosenTimesMatchHandComputedOnes) {
    // Bone0 moves from y 0 to 2 and Bone1 turns from 0 to 90 degrees about z
    // in 2 s (2000 ticks at 1000 per second). The far end of the strip,
    // (2, 0, 0), follows Bone1 alone: turned about x = 1 by the angle, then
    // moved up with Bone0, then mirrored in z (z stays 0).
    TQMX_Renderer_3DModel m(QStringLiteral("Strip"));
    ASSERT_EQ(m.Load(modelFixture("skinned_strip.gltf")), S_OK);
    ASSERT_EQ(m.Animations()[0].Duration, 2000.0);
    const int32_t b0 = findNode(m.RootNode(), QStringLiteral("Bone0"))->BonesArrayIndex;
    const int32_t b1 = findNode(m.RootNode(), QStringLiteral("Bone1"))->BonesArrayIndex;
    const double d = M_PI / 180.0;
    struct Row {
        double Seconds;
        int32_t Animation;
        double Ticks;  // expected animation time
        double Angle;  // of Bone1, degrees
        double Lift;   // of Bone0
    };
    const Row rows[] = {
        {0.0, 0, 0, 0, 0},     {0.5, 0, 500, 22.5, 0.5},  // a quarter of the way: lerp and slerp
        {1.0, 0, 1000, 45, 1}, {2.5, 0, 500, 22.5, 0.5},  // wraps after the duration
        {2.0, 0, 0, 0, 0},     {-0.5, 0, -500, 0, 0},     // before the first key: the first key's values
        {1.0, -1, 0, 0, 0},                               // no animation: the file's (bind) pose
        {1.0, 7, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Seconds << " s, animation " << row.Animation);
        ASSERT_TRUE(m.Animate(row.Seconds, row.Animation, true));
        EXPECT_DOUBLE_EQ(m.AnimationTime_Set(), row.Ticks);
        const TD3DXVECTOR3 end = throughPose(m.BonePoses()[size_t(b1)].PoseMatrix, 2, 0, 0);
        EXPECT_NEAR(end.x, 1 + std::cos(row.Angle * d), 1e-5);
        EXPECT_NEAR(end.y, std::sin(row.Angle * d) + row.Lift, 1e-5);
        EXPECT_NEAR(end.z, 0, 1e-6);
        const TD3DXVECTOR3 start = throughPose(m.BonePoses()[size_t(b0)].PoseMatrix, 0, 1, 0);
        EXPECT_NEAR(start.x, 0, 1e-6);
        EXPECT_NEAR(start.y, 1 + row.Lift, 1e-5);
        // The node's own transformation of the pass: Bone0's translation.
        EXPECT_NEAR(findNode(m.RootNode(), QStringLiteral("Bone0"))->Transformation_Current.m[3][1], row.Lift, 1e-5);
    }
}

TEST_F(Renderer3DModel, AnimateSkipsAnUnchangedTimeAndTheBufferPairSwapsFromTheThirdFrame) {
    TQMX_Renderer_3DModel m(QStringLiteral("Strip"));
    ASSERT_EQ(m.Load(modelFixture("skinned_strip.gltf")), S_OK);
    EXPECT_TRUE(std::isnan(m.AnimationTime_Set()));
    EXPECT_EQ(m.Render(nullptr), E_FAIL) << "not prepared";
    TQMX_Renderer_VertexBuffer* const first = m.VertexBuffer();
    EXPECT_EQ(m.VertexBuffer_Prev(), first);
    EXPECT_FALSE(m.PrepareForNextFrame());
    EXPECT_TRUE(m.Animate(0.25, 0, false));
    EXPECT_FALSE(m.Animate(0.25, 0, false));
    EXPECT_TRUE(m.Animate(0.25, 0, true));
    EXPECT_EQ(m.AnimatedCounter(), 2u);
    EXPECT_TRUE(m.PrepareForNextFrame());
    EXPECT_EQ(m.VertexBuffer(), m.VertexBuffer_MotionVectors());
    EXPECT_EQ(m.VertexBuffer_Prev(), first);
    EXPECT_TRUE(m.PrepareForNextFrame());
    EXPECT_EQ(m.VertexBuffer(), first);
    EXPECT_EQ(m.VertexBuffer_Prev(), m.VertexBuffer_MotionVectors());
}

TEST_F(Renderer3DModel, AnAnimationWithoutDurationShowsItsPoseAtTimeZero) {
    // One key at time 0: the time computation must not divide by the
    // duration; the pose is the key's, and an unchanged frame is skipped.
    TQMX_Renderer_3DModel m(QStringLiteral("Still"));
    ASSERT_EQ(m.Load(modelFixture("still_strip.gltf")), S_OK);
    ASSERT_EQ(m.Animations().size(), 1u);
    ASSERT_EQ(m.Animations()[0].Duration, 0.0);
    const int32_t b0 = findNode(m.RootNode(), QStringLiteral("Bone0"))->BonesArrayIndex;
    for (double seconds : {0.0, 1.5, 1e9}) {
        SCOPED_TRACE(seconds);
        m.Animate(seconds, 0, true);
        EXPECT_EQ(m.AnimationTime_Set(), 0.0);
        EXPECT_NEAR(throughPose(m.BonePoses()[size_t(b0)].PoseMatrix, 0, 0, 0).y, 1.0, 1e-6);
        EXPECT_FALSE(m.Animate(seconds + 1, 0, false)) << "the time stays 0";
    }
}

// Material properties built here stand in for those of a file: the model
// reads them in place of material 0 of a loaded scene.
class Renderer3DModelMaterials : public Renderer3DModel {
protected:
    static aiMaterialProperty* Property(const char* Key, aiPropertyTypeInfo Type, uint32_t Semantic, const void* Data,
                                        uint32_t Length) {
        auto* p = new aiMaterialProperty;
        p->mKey.Set(Key);
        p->mType = Type;
        p->mSemantic = Semantic;
        p->mDataLength = Length;
        p->mData = new char[Length];
        std::memcpy(p->mData, Data, Length);
        return p;
    }
    static aiMaterialProperty* Text(const char* Key, uint32_t Semantic, const char* Value) {
        aiString s(Value);
        std::vector<char> bytes(4 + s.length + 1);
        std::memcpy(bytes.data(), &s.length, 4);
        std::memcpy(bytes.data() + 4, s.data, s.length + 1);
        return Property(Key, aiPTI_String, Semantic, bytes.data(), uint32_t(bytes.size()));
    }
    // Reads Props as material 0 of the model, then gives the scene its own back.
    void ReadAsMaterial0(TQMX_Renderer_3DModel& M, std::vector<aiMaterialProperty*> Props) {
        aiMaterial* mat = const_cast<aiScene*>(M.aiSceneData())->mMaterials[0];
        aiMaterialProperty** saved = mat->mProperties;
        const unsigned savedCount = mat->mNumProperties;
        mat->mProperties = Props.data();
        mat->mNumProperties = unsigned(Props.size());
        M.Read_Material(0);
        mat->mProperties = saved;
        mat->mNumProperties = savedCount;
        for (aiMaterialProperty* p : Props) delete p;
    }
};

TEST_F(Renderer3DModelMaterials, PropertiesAreReadWithTheirStoredSize) {
    TQMX_Renderer_3DModel m(QStringLiteral("Mat"));
    ASSERT_EQ(m.Load(modelFixture("embedded_texture.gltf")), S_OK);
    zeltest::LogCapture::Clear();
    const float opacity = 0.75f;
    const double shininess = 12.5;
    const float diffuse[3] = {0.25f, 0.5f, 1.0f};
    const int32_t two = 1;
    const int32_t five = 5;
    ReadAsMaterial0(m, {
                           // A 4-byte value of the double type is never read as 8 bytes.
                           Property("$mat.opacity", aiPTI_Double, 0, &opacity, 4),
                           Property("$mat.shininess", aiPTI_Double, 0, &shininess, 8),
                           Property("$clr.diffuse", aiPTI_Float, 0, diffuse, 12),
                           Property("$mat.twosided", aiPTI_Integer, 0, &two, 4),
                           Property("$mat.refracti", aiPTI_Integer, 0, &five, 4),
                           Property("$mat.bumpscaling", aiPTI_Float, 0, diffuse, 8),
                           Text("$tex.file", 1, "Wood.PNG"),
                           Text("$tex.file", 2, "wood.png"),
                           Text("?mat.name", 0, "Planks"),
                       });
    const TQMX_Render_3DModel_Material& mat = m.Materials()[0];
    EXPECT_EQ(mat.MaterialName, QStringLiteral("Planks"));
    EXPECT_EQ(mat.Material_OPACITY, 0.75f);
    EXPECT_EQ(mat.Material_SHININESS, 12.5f);
    EXPECT_EQ(mat.MaterialData[mdsDiffuse].Color.r, 0.25f);
    EXPECT_EQ(mat.MaterialData[mdsDiffuse].Color.b, 1.0f);
    EXPECT_EQ(mat.MaterialData[mdsDiffuse].Color.a, 0.0f) << "three floats get alpha 0";
    EXPECT_EQ(mat.Material_TWOSIDED, 1);
    EXPECT_EQ(mat.Material_REFRACTI, 0.0f) << "an integer has no float target";
    // Files differing in case share one list entry: the embedded "*0" and wood.
    EXPECT_EQ(mat.MaterialData[mdsDiffuse].Texture.TextureListIndex,
              mat.MaterialData[mdsSpecular].Texture.TextureListIndex);
    EXPECT_EQ(m.TextureFiles().size(), 2);
    const QStringList log = LogLines();
    const QString warn = m.HintOutName() + QStringLiteral(".Read_Material[0].Property[");
    EXPECT_TRUE(log.contains(warn + QStringLiteral("$mat.refracti].CheckSetValue error: failed")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(warn + QStringLiteral("$mat.bumpscaling] warning: Property[float] with size(8) unknown")));
    bool integerEntry = false, textureEntry = false;
    m.Read_Material(0);  // the file's own material again; the statistics keep counting
    for (const auto& [entry, count] : m.MaterialsSetList()) {
        integerEntry |= entry == QStringLiteral("$mat.refracti Integer");
        textureEntry |= entry == QStringLiteral("$tex.file.Texture[DIFFUSE]");
    }
    EXPECT_TRUE(integerEntry);
    EXPECT_TRUE(textureEntry);
}

TEST_F(Renderer3DModelMaterials, ConstantRecordsMapTexturesAndFlags) {
    TQMX_Renderer_3DModel m(QStringLiteral("Mat"));
    ASSERT_EQ(m.Load(modelFixture("embedded_texture.gltf")), S_OK);
    TQMX_Renderer_ConstantBuffer_MaterialArray records;
    int32_t count = -1;
    EXPECT_EQ(m.PrepareD3DMaterialsConstantbufferData(count, records), E_FAIL) << "the caller's array is empty";
    records.resize(1);
    records[0].SetToDefault();
    ASSERT_EQ(m.PrepareD3DMaterialsConstantbufferData(count, records), S_OK);
    ASSERT_EQ(count, 1);
    const TQMX_Renderer_ConstantBuffer_Material& r = records[0];
    EXPECT_EQ(r.fMaterial_PBR_METALLICROUGHNESS_METALLIC_FACTOR, 0.0f) << "the glTF factor key has another name";
    // Without a renderer no texture has a table index: every reference is -1.
    for (int k = 0; k < mdsCount; ++k) EXPECT_EQ(r.iMaterial_TexIndex[k], -1) << k;
    EXPECT_EQ(r.iMaterial_PBR_METALLICROUGHNESS_BASE_COLOR_TEXTURE, -1);
    EXPECT_EQ(r.bMaterial_TWOSIDED, 0);
    // The embedded PNG was decoded from the scene's memory.
    ASSERT_NE(m.MaterialImage(0), nullptr);
    ASSERT_TRUE(m.MaterialImage(0)->Loaded());
    EXPECT_EQ(m.MaterialImage(0)->Image().size(), QSize(2, 1));
    EXPECT_EQ(m.MaterialImage(0)->Image().pixelColor(0, 0), QColor(0, 128, 255));
    EXPECT_TRUE(LogLines().contains(m.HintOutName() +
                                    QStringLiteral(".MaterialImage[0]: Loading from embedded file-stream: *0")));
}

// A mesh of lines among triangles: its vertices stay in the block, it gets
// no indexes, and the log names its primitive type and the dropped indexes.
TEST_F(Renderer3DModel, ALineMeshKeepsItsVerticesAndGetsNoIndexes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("quad_and_line.obj")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nf 1 2 3 4\nl 5 6\n");
    f.close();
    TQMX_Renderer_3DModel m(QStringLiteral("Lines"));
    ASSERT_EQ(m.Load(f.fileName()), S_OK);
    EXPECT_EQ(m.VertexDataCount_Used(), 6u);
    EXPECT_EQ(m.IndexDataCount_Total(), 8u);
    EXPECT_EQ(m.IndexDataCount_Used(), 6u);
    for (uint32_t k = 0; k < m.IndexDataCount_Used(); ++k)
        EXPECT_LT(m.VertexPositions()[m.IndexDataPtr_Initial()[k]].x, 1.5f) << "only the quad is indexed";
    const QString log = LogLines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Primitivetype(s): LINE -> Mesh with 2 vertices ignored")))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(m.HintOutName() + QStringLiteral(": Ignored 2 Vertice-Indexes with wrong PrimitiveType(s)")));
}

// Names are UTF-8 throughout: the file's path, its node and material names
// and the texture file a material names.
TEST_F(Renderer3DModel, NonAsciiPathsAndNamesArriveIntact) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString dir = root.filePath(QString::fromUtf8("Modelle \xC3\xA4"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto copyAs = [&](const char* Fixture, const QString& Name, QList<std::pair<QByteArray, QByteArray>> Edits) {
        QFile in(modelFixture(Fixture));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        for (const auto& [from, to] : Edits) bytes.replace(from, to);
        QFile out(dir + u'/' + Name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    const QByteArray surface =
                         "Fl\xC3\xA4"
                         "che",
                     shiny = "Gl\xC3\xA4nzend", texture = "Textur_\xC3\xBC.ppm";
    const QString gltf = copyAs("embedded_texture.gltf", QString::fromUtf8("W\xC3\xBCrfel.gltf"),
                                {{"\"Quad\"", "\"" + surface + "\""}, {"\"Embedded\"", "\"" + shiny + "\""}});
    {
        TQMX_Renderer_3DModel m(QStringLiteral("Names"));
        ASSERT_EQ(m.Load(gltf), S_OK);
        EXPECT_NE(findNode(m.RootNode(), QString::fromUtf8(surface)), nullptr);
        EXPECT_EQ(m.Materials()[0].MaterialName, QString::fromUtf8(shiny));
        EXPECT_TRUE(m.HintOutName().contains(gltf)) << m.HintOutName().toStdString();
    }
    copyAs("cube_texture.ppm", QString::fromUtf8(texture), {});
    copyAs("textured_cube.mtl", QStringLiteral("textured_cube.mtl"), {{"cube_texture.ppm", texture}});
    const QString obj = copyAs("textured_cube.obj", QString::fromUtf8("W\xC3\xBCrfel.obj"), {});
    TQMX_Renderer_3DModel m(QStringLiteral("Names"));
    ASSERT_EQ(m.Load(obj), S_OK);
    ASSERT_EQ(m.TextureFiles().size(), 1);
    EXPECT_TRUE(m.TextureFiles()[0].endsWith(QString::fromUtf8(texture))) << m.TextureFiles()[0].toStdString();
    ASSERT_NE(m.MaterialImage(0), nullptr);
    EXPECT_TRUE(m.MaterialImage(0)->Loaded()) << LogLines().join(u'\n').toStdString();
}

// Embedded raw texels (b, g, r, a bytes, as the importer keeps them) make an
// image of the texture's own width and height; a reference "*N" names the
// embedded texture N, and one that names none is refused.
TEST_F(Renderer3DModel, MaterialImagesOfEmbeddedTexelsAndReferences) {
    TQMX_Renderer_3DModel m(QStringLiteral("Texels"));
    ASSERT_EQ(m.Load(modelFixture("embedded_texture.gltf")), S_OK);
    const uint8_t texels[3 * 2 * 4] = {0,   128, 255, 255, 255, 0, 0, 255, 0,  255, 0,  255,
                                       255, 255, 255, 255, 0,   0, 0, 255, 10, 20,  30, 128};
    auto& embedded = const_cast<TQMX_Render_3DModel_TextureData&>(m.EmbeddedTextures()[0]);
    const TQMX_Render_3DModel_TextureData saved = embedded;
    embedded.Width = 3;
    embedded.Height = 2;
    embedded.pcData = texels;
    zeltest::LogCapture::Clear();
    TQMX_Render_3DModel_MaterialImage raw(&m, 0, QStringLiteral("*0"));
    ASSERT_TRUE(raw.Load());
    EXPECT_EQ(raw.Image().size(), QSize(3, 2));
    EXPECT_EQ(raw.Image().pixelColor(0, 0), QColor(255, 128, 0));
    EXPECT_EQ(raw.Image().pixelColor(1, 0), QColor(0, 0, 255));
    EXPECT_EQ(raw.Image().pixelColor(2, 1), QColor(30, 20, 10, 128));
    EXPECT_TRUE(LogLines().contains(m.HintOutName() +
                                    QStringLiteral(".MaterialImage[0]: Loading from embedded pixels-memory: *0")));
    embedded = saved;
    for (const char* bad : {"*x", "*7", "*-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TQMX_Render_3DModel_MaterialImage(&m, 0, QLatin1String(bad)), std::runtime_error);
    }
}

TEST_F(Renderer3DModel, ADamagedModelGivesALoggedFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile good(modelFixture("skinned_strip.gltf"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray text = good.readAll();
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    const Case cases[] = {
        {"cut.gltf", text.left(text.size() / 2)},
        {"noise.obj", QByteArray("f 9/9 8/8 7/7\nv nonsense\n")},
        {"zero.fbx", QByteArray(200, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(dir.filePath(QLatin1String(c.Name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        zeltest::LogCapture::Clear();
        TQMX_Renderer_3DModel m(QStringLiteral("Damaged"));
        EXPECT_EQ(m.Load(f.fileName()), E_POINTER);
        EXPECT_FALSE(m.Loaded());
        EXPECT_TRUE(LogLines().last().endsWith(QStringLiteral(".Loading done: FAILED")));
        EXPECT_EQ(m.Unload(), S_OK);
    }
    TQMX_Renderer_3DModel empty(QStringLiteral("Empty"));
    EXPECT_EQ(empty.Unload(), S_OK) << "never loaded";
    EXPECT_EQ(empty.Load(QString()), E_FAIL);
    EXPECT_FALSE(empty.Loaded());
    // A loaded model unloads to empty and can load again.
    TQMX_Renderer_3DModel again(QStringLiteral("Again"));
    ASSERT_EQ(again.Load(modelFixture("textured_cube.obj")), S_OK);
    EXPECT_EQ(again.Unload(), S_OK);
    EXPECT_EQ(again.aiSceneData(), nullptr);
    EXPECT_EQ(again.VertexDataCount(), 0u);
    EXPECT_EQ(again.Load(modelFixture("textured_cube.obj")), S_OK);
}

}  // namespace
