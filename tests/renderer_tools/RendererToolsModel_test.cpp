// The library's model importer through the program's binding: a small model
// file imports into a scene that the program reads and releases through the
// library; a file the importer cannot read leaves the caller's scene empty.
#include "renderer/core/QMX_D3D_Renderer_ToolsBinding.h"

#include "support/TestSupport.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class RendererToolsModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override { ZEL_Renderer_Tools_Dll_Unload(); }

    QByteArray WriteFile(const QString& Name, const QByteArray& Text) {
        QFile f(FDir.filePath(Name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        return QFile::encodeName(f.fileName());
    }

    QTemporaryDir FDir;
};

TEST_F(RendererToolsModel, AQuadImportsTriangulatedAndIsReleasedThroughTheLibrary) {
    // One quad with texture coordinates: the import triangulates it and adds
    // normals and tangents.
    const QByteArray path = WriteFile(QStringLiteral("quad.obj"),
                                      "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                      "f 1/1 2/2 3/3 4/4\n");
    aiScene* scene = reinterpret_cast<aiScene*>(0x1);  // the import clears it first
    ASSERT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(path.constData(), &scene), ZEL_RT_S_OK);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_EQ(mesh->mNumFaces, 2u);
    EXPECT_EQ(mesh->mNumVertices, 4u) << "identical vertices joined";
    EXPECT_TRUE(mesh->HasNormals());
    EXPECT_TRUE(mesh->HasTangentsAndBitangents());
    ASSERT_TRUE(mesh->HasTextureCoords(0));
    // Texture coordinates are flipped for the renderer: v = 1 - v.
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const aiVector3D& p = mesh->mVertices[i];
        const aiVector3D& t = mesh->mTextureCoords[0][i];
        EXPECT_FLOAT_EQ(t.y, p.y < 0 ? 1.0f : 0.0f) << i;
    }

    EXPECT_EQ(ZEL_Renderer_Tools_3DModel_Release(&scene), ZEL_RT_S_OK);
    EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(ZEL_Renderer_Tools_3DModel_Release(nullptr), ZEL_RT_E_POINTER);
}

TEST_F(RendererToolsModel, AnUnreadableFileLeavesTheSceneEmpty) {
    const QByteArray garbage = WriteFile(QStringLiteral("garbage.obj"), "f 7/7 8/8 9/9\nthis is no model\n");
    const QByteArray unknown = WriteFile(QStringLiteral("model.unknownformat"), QByteArray(64, '\x01'));
    for (const QByteArray& path :
         {garbage, unknown, QFile::encodeName(FDir.filePath(QStringLiteral("missing.obj"))), QByteArray()}) {
        aiScene* scene = reinterpret_cast<aiScene*>(0x1);
        EXPECT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(path.constData(), &scene), ZEL_RT_E_POINTER)
            << path.constData();
        EXPECT_EQ(scene, nullptr);
    }
    EXPECT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile("x.obj", nullptr), ZEL_RT_E_POINTER);
}

}  // namespace
