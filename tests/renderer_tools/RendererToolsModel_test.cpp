// The library's model importer through the program's binding: a small model
// file imports into a scene that the program reads and releases through the
// library; a file the importer cannot read leaves the caller's scene empty,
// and a damaged file on which the importer itself aborts, loops or runs out
// of memory is refused with a reason while the caller goes on.
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include "support/SanitizerBuild.h"
#include "support/TestSupport.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// Little-endian bytes of the values.
template <typename... T>
QByteArray LE(T... Values) {
    QByteArray bytes;
    const auto add = [&bytes](auto v) {
        const auto le = qToLittleEndian(v);
        bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    };
    (add(Values), ...);
    return bytes;
}

const QByteArray kPlyCube =
    "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 6\nproperty list uchar int vertex_indices\nend_header\n"
    "0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n1.000000 1.000000 0.000000\n"
    "0.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n"
    "1.000000 1.000000 1.000000\n0.000000 1.000000 1.000000\n"
    "4 0 1 2 3\n4 7 6 5 4\n4 0 4 5 1\n4 1 5 6 2\n4 2 6 7 3\n4 3 7 4 0\n";

// The libraries an ELF file names as needed (its dynamic section's entries).
std::vector<std::string> NeededLibraries(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray file = f.readAll();
    const char* data = file.constData();
    const auto fits = [&file](uint64_t Offset, uint64_t Size) { return Offset + Size <= uint64_t(file.size()); };
    if (!fits(0, sizeof(Elf64_Ehdr))) return {};
    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    std::vector<std::string> needed;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!fits(header.e_shoff + uint64_t(i) * sizeof section, sizeof section)) return {};
        std::memcpy(&section, data + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type != SHT_DYNAMIC || section.sh_link >= header.e_shnum) continue;
        Elf64_Shdr strings;
        std::memcpy(&strings, data + header.e_shoff + section.sh_link * sizeof strings, sizeof strings);
        for (uint64_t o = 0; o + sizeof(Elf64_Dyn) <= section.sh_size; o += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!fits(section.sh_offset + o, sizeof entry)) return {};
            std::memcpy(&entry, data + section.sh_offset + o, sizeof entry);
            if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < strings.sh_size)
                needed.emplace_back(data + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

struct THostileModel {
    const char* Name;
    QByteArray Content;
    // A part of the reason the caller must be told.
    const char* Reason;
};

std::vector<THostileModel> HostileModels() {
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) garbage.append(char((i * 37 + 11) & 0xFF));
    return {
        // The importer's own assertion aborts on these (cut in the vertex
        // list; the first is refused before any import, its header claiming
        // more than is left), and it loops for good on a header cut short.
        {"truncated.ply", kPlyCube.left(260), "SIGABRT"},
        {"truncated_early.ply", kPlyCube.left(170), "claims"},
        {"header_cut.ply", kPlyCube.left(150), "end_header"},
        {"claims_100M_vertices.ply",
         "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n",
         "claims"},
        {"binary_index_out_of_range.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" +
             LE(0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f) + LE(uint8_t(3), 1000000, -7, 2),
         "out of range"},
        {"no_vertices.obj", "f 1 2 3\nf 4 5 6 7\n", "out of range"},
        {"negative_indices.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -5 -6 -7\n", "out of range"},
        {"garbage.obj", garbage, ""},
        {"truncated.obj", "mtllib missing.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/", ""},
        {"claims_4G_facets.stl", QByteArray(80, '\0') + LE(0xFFFFFFFFu) + QByteArray(50, '\0'), ""},
        {"truncated.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1", ""},
        {"buffer_dev_zero.gltf",
         R"({"asset":{"version":"2.0"},"buffers":[{"uri":"/dev/zero","byteLength":1000000000000}],)"
         R"("bufferViews":[{"buffer":0,"byteLength":1000000000000}],"accessors":[{"bufferView":0,)"
         R"("componentType":5126,"count":83333333333,"type":"VEC3"}],"meshes":[{"primitives":)"
         R"([{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})",
         ""},
        {"node_cycle.gltf",
         R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}],"scenes":[{"nodes":[0]}],"scene":0})",
         "recursive"},
        {"truncated.gltf", R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0)", ""},
        {"binary.fbx",
         QByteArray("Kaydara FBX Binary  \0\x1a\0", 23) + LE(7400u, 0xFFFFFFF0u, 5u, 1000u) +
             "\x03"
             "abc" +
             garbage,
         ""},
        {"truncated_ascii.fbx",
         "; FBX 7.4.0 project file\nFBXHeaderExtension: {\n FBXVersion: 7400\n}\nObjects: {\n Geometry: 1, "
         "\"Geometry::\", \"Mesh\" {\n Vertices: *9 {\n a: 0,0,0,1,0",
         ""},
        {"huge_chunks.3ds",
         LE(uint16_t(0x4D4D), 0x7FFFFFFFu, uint16_t(0x3D3D), 0x7FFFFFF0u, uint16_t(0x4000), 0x7FFFFF00u) +
             QByteArray("obj\0", 4) + LE(uint16_t(0x4100), 1000u, uint16_t(0x4110), 100u, uint16_t(60000)) +
             QByteArray(40, '\0'),
         ""},
        {"truncated.3ds", LE(uint16_t(0x4D4D), 100u, uint16_t(0x3D3D), 90u, uint16_t(0x4000)), ""},
        // Counts the file cannot hold: the OFF header's are refused before
        // any import, the mesh's of the .x file (12 GB of vertices) meet the
        // helper's memory bound at once.
        {"claims_1G_faces.off", "OFF\n# a comment\n3 999999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "the OFF header claims 3 vertices and 999999999 faces"},
        {"claims_1G_vertices.x",
         "xof 0303txt 0032\nMesh m {\n999999999;\n0.0;0.0;0.0;,\n1.0;0.0;0.0;,\n0.0;1.0;0.0;;\n1;\n3;0,1,2;;\n}\n",
         "the memory bound of the model check"},
    };
}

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

TEST_F(RendererToolsModel, TheImportersLibraryIsOpenedByTheFirstImportNotLoadedWithTheLibrary) {
    // Neither the library nor its helper needs the importer's library to load.
    for (const QString& file :
         {QStringLiteral("/src/libZEL_Renderer_Tools.so"), QStringLiteral("/src/ZEL_Renderer_Tools_ModelCheck")}) {
        const std::vector<std::string> needed = NeededLibraries(zeltest::buildDir() + file);
        EXPECT_FALSE(needed.empty()) << file.toStdString();
        for (const std::string& name : needed) EXPECT_EQ(name.find("assimp"), std::string::npos) << name;
    }
    const QByteArray path = WriteFile(QStringLiteral("triangle.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    aiScene* scene = nullptr;
    ASSERT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(path.constData(), &scene), ZEL_RT_S_OK);
    EXPECT_NE(dlopen(ZEL_ASSIMP_LIBRARY, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "opened by the import";
    EXPECT_EQ(ZEL_Renderer_Tools_3DModel_Release(&scene), ZEL_RT_S_OK);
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

TEST_F(RendererToolsModel, DamagedAndHostileFilesAreRefusedWithAReasonAndTheCallerGoesOn) {
    // Each of these aborts, hangs or is refused by the importer; none may end
    // or stall the calling process, and each failure says why.
    for (const THostileModel& model : HostileModels()) {
        const QByteArray path = WriteFile(QString::fromLatin1(model.Name), model.Content);
        aiScene* scene = reinterpret_cast<aiScene*>(0x1);
        EXPECT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(path.constData(), &scene), ZEL_RT_E_POINTER) << model.Name;
        EXPECT_EQ(scene, nullptr) << model.Name;
        ASSERT_NE(ZEL_Renderer_Tools_3DModel_LastError, nullptr);
        const std::string reason = ZEL_Renderer_Tools_3DModel_LastError();
        EXPECT_FALSE(reason.empty()) << model.Name;
        // A sanitizer reserves far more address space than the check's
        // memory bound, so under one the check runs without that bound and
        // the file is refused for what the importer finds in it.
        if (zeltest::kSanitizerBuild && std::string(model.Reason) == "the memory bound of the model check") continue;
        EXPECT_NE(reason.find(model.Reason), std::string::npos) << model.Name << ": " << reason;
    }
    // A good model imports right after them, and the reason is cleared.
    const QByteArray cube = WriteFile(QStringLiteral("cube.ply"), kPlyCube);
    aiScene* scene = nullptr;
    ASSERT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(cube.constData(), &scene), ZEL_RT_S_OK);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->mMeshes[0]->mNumFaces, 12u);
    EXPECT_STREQ(ZEL_Renderer_Tools_3DModel_LastError(), "");
    ZEL_Renderer_Tools_3DModel_Release(&scene);
    // An OFF file whose counts it holds passes the header check.
    const QByteArray off = WriteFile(QStringLiteral("cube.off"),
                                     "OFF\n# cube\n8 6 12\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n"
                                     "0 1 1\n4 0 1 2 3\n4 7 6 5 4\n4 0 4 5 1\n4 1 5 6 2\n4 2 6 7 3\n4 3 7 4 0\n");
    ASSERT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(off.constData(), &scene), ZEL_RT_S_OK)
        << ZEL_Renderer_Tools_3DModel_LastError();
    ZEL_Renderer_Tools_3DModel_Release(&scene);
}

TEST_F(RendererToolsModel, CancellingStopsARunningCheckAtOnceAndRefusesNewOnesUntilLifted) {
    // A PLY header cut short under another name: the importer loops on it
    // until the check's time runs out.
    const QByteArray looping = WriteFile(QStringLiteral("header_cut.dat"), kPlyCube.left(150));
    ASSERT_NE(ZEL_Renderer_Tools_3DModel_CancelChecks, nullptr);
    std::string reason;
    QElapsedTimer took;
    took.start();
    std::thread importer([&] {
        aiScene* scene = nullptr;
        ZEL_Renderer_Tools_3DModel_LoadFromFile(looping.constData(), &scene);
        reason = ZEL_Renderer_Tools_3DModel_LastError();
    });
    QThread::msleep(500);
    ZEL_Renderer_Tools_3DModel_CancelChecks(1);
    importer.join();
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_NE(reason.find("the program is ending"), std::string::npos) << reason;

    // While cancelled even a good model is refused; afterwards it imports.
    const QByteArray cube = WriteFile(QStringLiteral("cube.ply"), kPlyCube);
    aiScene* scene = nullptr;
    EXPECT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(cube.constData(), &scene), ZEL_RT_E_POINTER);
    EXPECT_NE(std::string(ZEL_Renderer_Tools_3DModel_LastError()).find("the program is ending"), std::string::npos);
    ZEL_Renderer_Tools_3DModel_CancelChecks(0);
    ASSERT_EQ(ZEL_Renderer_Tools_3DModel_LoadFromFile(cube.constData(), &scene), ZEL_RT_S_OK);
    ZEL_Renderer_Tools_3DModel_Release(&scene);
}

}  // namespace
