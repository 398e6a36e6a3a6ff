// The Vulkan drivers opened ahead of the loader: which manifests name them,
// that an environment choosing the drivers leaves everything to the loader,
// and that what does not open changes nothing.

#include "platform/PlatformVulkanDriverPreload.h"

#include "platform/PlatformDeepBind.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Builds manifest folders below a temporary root and hands the code under test its own environment
// through a lookup function, so the drivers installed on the machine do not affect the results.
class VulkanDriverPreloadTest : public ::testing::Test {
protected:
    QTemporaryDir FRoot;
    // A variable absent from this table is looked up as an empty string.
    QHash<QString, QString> FEnvironment;

    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // Every folder the loader reads lies below the temporary root.
        FEnvironment[QStringLiteral("HOME")] = Path(QStringLiteral("home"));
        FEnvironment[QStringLiteral("XDG_CONFIG_DIRS")] = Path(QStringLiteral("config-dir"));
        // Two folders in one variable, separated by a colon; the order data-a before data-b shows
        // in the expected results.
        FEnvironment[QStringLiteral("XDG_DATA_DIRS")] =
            Path(QStringLiteral("data-a")) + QLatin1Char(':') + Path(QStringLiteral("data-b"));
    }

    QString Path(const QString& Relative) const { return FRoot.filePath(Relative); }

    // Folder is relative to the temporary root, and the manifest lands in its vulkan/icd.d
    // subfolder, which is created on demand.
    void WriteManifest(const QString& Folder, const QString& Name, const QByteArray& Text) {
        const QString folder = Path(Folder + QStringLiteral("/vulkan/icd.d"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + Name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }

    // Extra is spliced in just before api_version, so a non-empty Extra must end with a comma, as
    // in "library_arch": "32", to keep the JSON valid.
    static QByteArray Manifest(const QByteArray& LibraryPath, const QByteArray& Extra = QByteArray()) {
        return R"({"file_format_version": "1.0.0", "ICD": {"library_path": ")" + LibraryPath + "\", " + Extra +
               R"("api_version": "1.3.0"}})";
    }

    QStringList Libraries() const {
        return PlatformVulkanDriverLibraries(
            [this](const char* Name) { return FEnvironment.value(QLatin1String(Name)); });
    }
};

TEST_F(VulkanDriverPreloadTest, ManifestsOfTheLoadersFoldersNameTheirLibrariesInTheLoadersOrder) {
    WriteManifest(QStringLiteral("data-b"), QStringLiteral("b.json"), Manifest("libdriver_b.so"));
    WriteManifest(QStringLiteral("data-a"), QStringLiteral("z.json"), Manifest("/opt/drivers/libdriver_z.so"));
    // A relative path with a slash counts from the manifest's own folder, giving
    // data-a/vulkan/icd.d/lib/libdriver_a.so. Bare names and absolute paths are passed on as
    // written.
    WriteManifest(QStringLiteral("data-a"), QStringLiteral("a.json"), Manifest("lib/libdriver_a.so"));
    WriteManifest(QStringLiteral("home/.local/share"), QStringLiteral("user.json"), Manifest("libdriver_user.so"));
    WriteManifest(QStringLiteral("home/.config"), QStringLiteral("config.json"), Manifest("libdriver_config.so"));
    WriteManifest(QStringLiteral("config-dir"), QStringLiteral("system.json"), Manifest("libdriver_system.so"));
    // The same library named twice is opened once.
    WriteManifest(QStringLiteral("data-b"), QStringLiteral("again.json"), Manifest("libdriver_config.so"));
    // libdriver_config.so keeps its first place, from home/.config; the repeat in data-b adds
    // nothing.
    EXPECT_EQ(Libraries(),
              (QStringList{QStringLiteral("libdriver_config.so"), QStringLiteral("libdriver_system.so"),
                           QStringLiteral("libdriver_user.so"),
                           Path(QStringLiteral("data-a/vulkan/icd.d/lib/libdriver_a.so")),
                           QStringLiteral("/opt/drivers/libdriver_z.so"), QStringLiteral("libdriver_b.so")}));
}

TEST_F(VulkanDriverPreloadTest, ManifestsNamingNoUsableLibraryAreLeftOut) {
    // The first five give no usable library path. The last two are well formed but are refused for
    // their 32-bit architecture and for being a portability driver.
    const QByteArray cases[] = {
        "not json at all",
        R"({"file_format_version": "1.0.0"})",
        R"({"ICD": {"library_path": ""}})",
        R"({"ICD": {"library_path": 7}})",
        R"(["libdriver.so"])",
        Manifest("libdriver_32.so", R"("library_arch": "32", )"),
        Manifest("libdriver_portability.so", R"("is_portability_driver": true, )"),
    };
    int n = 0;
    for (const QByteArray& text : cases) WriteManifest(QStringLiteral("data-a"), QString::number(n++) + ".json", text);
    // The content is a valid manifest, so only the file's suffix can keep it out.
    WriteManifest(QStringLiteral("data-a"), QStringLiteral("other.txt"), Manifest("libdriver_txt.so"));
    WriteManifest(QStringLiteral("data-a"), QStringLiteral("z.json"),
                  Manifest("libdriver_64.so", R"("library_arch": "64", )"));
    // The one good manifest sorts after the numbered bad ones, 0.json to 6.json, so finding it
    // shows that a bad file does not end the search.
    EXPECT_EQ(Libraries(), QStringList{QStringLiteral("libdriver_64.so")});
}

TEST_F(VulkanDriverPreloadTest, AnEnvironmentThatChoosesOrFiltersTheDriversLeavesThemToTheLoader) {
    WriteManifest(QStringLiteral("data-a"), QStringLiteral("a.json"), Manifest("libdriver_a.so"));
    // Without a chooser the manifest yields one library, so the empty lists below are due to the
    // variable alone.
    ASSERT_EQ(Libraries().size(), 1);
    for (const char* chooser : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES", "VK_ADD_DRIVER_FILES",
                                "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE"}) {
        // Even a value naming an existing manifest yields no libraries. The variable is removed
        // again after the check so that each chooser is tried by itself.
        FEnvironment[QLatin1String(chooser)] = Path(QStringLiteral("data-a/vulkan/icd.d/a.json"));
        EXPECT_TRUE(Libraries().isEmpty()) << chooser;
        FEnvironment.remove(QLatin1String(chooser));
    }
}

TEST_F(VulkanDriverPreloadTest, LibrariesThatDoNotOpenChangeNothing) {
    QFile notALibrary(Path(QStringLiteral("libnot_elf.so")));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("#!/bin/sh\n");
    // Closing writes the text out before the preload tries to open the file.
    notALibrary.close();
    // Three ways to fail: a path with no file, a file that is not a shared library, and a bare
    // name the linker's search does not find. None may count as opened.
    const TPlatformVulkanDriverPreload preload(
        {Path(QStringLiteral("libmissing.so")), notALibrary.fileName(), QStringLiteral("libzel_no_such_driver.so")});
    EXPECT_EQ(preload.Opened(), 0);
}

TEST_F(VulkanDriverPreloadTest, AnOpenedLibraryStaysUntilThePreloadGoes) {
    if (!PlatformDeepBindPossible()) GTEST_SKIP() << "a sanitizer's run time refuses such opening";
    // A library of the machine that nothing in this test has loaded.
    const char* library = nullptr;
    for (const char* candidate : {"libbz2.so.1.0", "libexpat.so.1", "libffi.so.8", "libz.so.1"}) {
        // RTLD_NOLOAD loads nothing and returns a handle only for a library already in the
        // process. A candidate already loaded is no use here, since it would stay after the
        // preload goes.
        void* loaded = dlopen(candidate, RTLD_NOW | RTLD_NOLOAD);
        if (loaded) {
            dlclose(loaded);
            continue;
        }
        library = candidate;
        break;
    }
    if (!library) GTEST_SKIP() << "every candidate library is loaded already";
    {
        const TPlatformVulkanDriverPreload preload({QString::fromLatin1(library)});
        ASSERT_EQ(preload.Opened(), 1);
        void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        // The probe's handle is a reference of its own; kept, it would hold the library in memory
        // and the last check would fail.
        dlclose(handle);
    }
    // The preload's destructor has dropped the last reference, so the library is no longer in the
    // process.
    EXPECT_EQ(dlopen(library, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
