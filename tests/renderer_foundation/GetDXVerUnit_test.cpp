// The graphics version probe.
#include "renderer_foundation/GetDXVerUnit.h"

#include <QMap>

#include <gtest/gtest.h>

// Checks a version's packed number and text, the live probe against the Vulkan versions the GPU
// layer reports, and the rules that infer a version from library file versions. The number holds
// the major from bit 16, the minor from bit 8 and a letter in the low byte: 8.1 with 'B' gives
// 0x00080102 and prints as "8.1b". A '7' is printed but leaves the low byte 0, and a blank adds
// nothing to either.
TEST(VersionProbe, PackedNumberAndText) {
    struct Case {
        uint32_t Major, Minor;
        char Letter;
        uint32_t Number;
        const char* Text;
    };
    for (const Case& c : {Case{12, 0, ' ', 0x000C0000u, "12.0"}, Case{9, 0, ' ', 0x00090000u, "9.0"},
                          Case{8, 1, 'B', 0x00080102u, "8.1b"}, Case{8, 1, '7', 0x00080100u, "8.17"},
                          Case{1, 3, ' ', 0x00010300u, "1.3"}}) {
        EXPECT_EQ(DirectXVersion_Pack(c.Major, c.Minor, QLatin1Char(c.Letter)), c.Number) << c.Text;
        EXPECT_EQ(DirectXVersion_Text(c.Major, c.Minor, QLatin1Char(c.Letter)), c.Text);
    }
}

TEST(VersionProbe, AnswersWithWhatVulkanOffers) {
    const zelgpu::TGpuVersionInfo info = [] {
        zelgpu::TGpuVersionInfo i;
        zelgpu::GpuQueryVersionInfo(i);
        return i;
    }();
    // Neither start value is a valid answer, so a probe that returns S_OK without writing is
    // caught.
    uint32_t number = 1;
    QString text = "x";
    ASSERT_EQ(DirectXVersion_Get(number, text), S_OK);
    if (info.HighestDeviceVersion == 0) {
        EXPECT_EQ(text, "0.0");  // no driver: the library way answers 0.0
        return;
    }
    // The lower version counts: an instance of 1.4 with a device of 1.3 must give "1.3" and
    // 0x00010300.
    const uint32_t v = std::min(info.InstanceVersion, info.HighestDeviceVersion);
    EXPECT_EQ(text, QString("%1.%2").arg(zelgpu::GpuVersionMajor(v)).arg(zelgpu::GpuVersionMinor(v)));
    EXPECT_EQ(number, zelgpu::GpuVersionMajor(v) << 16 | zelgpu::GpuVersionMinor(v) << 8);
    EXPECT_GE(number, 0x00010300u);  // the GPU layer needs Vulkan 1.3
}

TEST(VersionProbe, LibraryVersionRows) {
    struct Case {
        QMap<QString, uint64_t> Files;
        const char* Expected;
    };
    const Case cases[] = {
        {{}, "0.0"},
        {{{"ddraw.dll", FileVersion_Make(5, 1, 2258, 399)}}, "7.0"},
        {{{"ddraw.dll", FileVersion_Make(5, 1, 2258, 400)}}, "8.0"},
        {{{"ddraw.dll", FileVersion_Make(6, 0, 0, 0)}}, "7.0"},  // rows 1 to 9, neither branch of the 8.0 row
        {{{"ddraw.dll", FileVersion_Make(4, 8, 0, 400)}, {"mpg2splt.dll", FileVersion_Make(6, 3, 1, 885)}}, "8.1b"},
        {{{"d3d9.dll", 1}}, "9.0"},
    };
    for (const Case& c : cases) {
        // No row expects 99, so the empty file list proves that 0.0 is really written.
        uint32_t major = 99, minor = 99;
        QChar letter;
        DirectXVersion_FromFileVersionReader(
            [&](const QString& Name) -> std::optional<uint64_t> {
                // A missing file answers nullopt, which is not the same as a file with version 0.
                if (c.Files.contains(Name)) return c.Files.value(Name);
                return std::nullopt;
            },
            major, minor, letter);
        EXPECT_EQ(DirectXVersion_Text(major, minor, letter), c.Expected);
    }
    uint64_t v = 5;
    EXPECT_EQ(FileVersion_Read("", v), E_INVALIDARG);
    EXPECT_EQ(FileVersion_Read("/usr/lib/libc.so.6", v), E_FAIL);
    // Both refusals leave the caller's value alone.
    EXPECT_EQ(v, 5u);
}
