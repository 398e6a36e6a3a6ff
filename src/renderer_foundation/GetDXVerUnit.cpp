/*
 * Works out a graphics API version as major, minor and letter, then gives it as a packed number
 * and a text. DirectXVersion_Get asks Vulkan first and falls back to the file version rows only
 * when that fails. A space as the letter means that there is none. The rows compare whole 64-bit
 * file versions, so they depend on the field order that FileVersion_Make sets.
 */
#include "renderer_foundation/GetDXVerUnit.h"

#include "platform/gpu/ZelGpu.h"

#include <algorithm>

uint64_t FileVersion_Make(uint16_t Major, uint16_t Minor, uint16_t Build, uint16_t Revision) {
    return uint64_t(Major) << 48 | uint64_t(Minor) << 32 | uint64_t(Build) << 16 | uint64_t(Revision);
}

// Version stays unwritten on both returns, so look at the result first.
HRESULT FileVersion_Read(const QString& Path, uint64_t& Version) {
    if (Path.isEmpty()) return E_INVALIDARG;
    (void)Version;
    return E_FAIL;
}

uint32_t DirectXVersion_Pack(uint32_t Major, uint32_t Minor, QChar Letter) {
    const QChar l = Letter.toLower();
    // 8.1b gives ((8 << 8) + 1) << 8 = 0x080100, and the letter adds 2: 0x080102. A minor above
    // 255 would carry into the major.
    uint32_t n = ((Major << 8) + Minor) << 8;
    if (l >= QLatin1Char('a') && l <= QLatin1Char('z')) n += uint32_t(l.unicode() - 'a' + 1);
    return n;
}

QString DirectXVersion_Text(uint32_t Major, uint32_t Minor, QChar Letter) {
    QString t = QString::number(Major) + QLatin1Char('.') + QString::number(Minor);
    if (Letter != QLatin1Char(' ')) t += Letter.toLower();
    return t;
}

HRESULT DirectXVersion_FromDxDiag(uint32_t& Major, uint32_t& Minor, QChar& Letter) {
    zelgpu::TGpuVersionInfo info;
    if (zelgpu::GpuFailed(zelgpu::GpuQueryVersionInfo(info)) || info.HighestDeviceVersion == 0) return E_FAIL;
    // The minimum is taken before the split, so major and minor come from the same version: 1.3
    // and 1.1 give 1.1.
    const uint32_t v = std::min(info.InstanceVersion, info.HighestDeviceVersion);
    Major = zelgpu::GpuVersionMajor(v);
    Minor = zelgpu::GpuVersionMinor(v);
    Letter = QLatin1Char(' ');
    return S_OK;
}

void DirectXVersion_FromFileVersionReader(const TFileVersionReader& Reader, uint32_t& Major, uint32_t& Minor,
                                          QChar& Letter) {
    bool found = false;
    auto set = [&](uint32_t M, uint32_t m, char l) {
        Major = M;
        Minor = m;
        Letter = QLatin1Char(l);
        found = true;
    };
    auto atLeast = [](std::optional<uint64_t> v, uint64_t t) { return v && *v >= t; };
    auto twoBranches = [](std::optional<uint64_t> v, uint64_t four, uint64_t five) {
        if (!v) return false;
        const uint64_t major = *v >> 48;
        return (major == 4 && *v >= four) || (major == 5 && *v >= five);
    };
    const auto ddraw = Reader(QStringLiteral("ddraw.dll"));
    if (atLeast(ddraw, FileVersion_Make(4, 2, 0, 95))) set(1, 0, ' ');
    if (atLeast(ddraw, FileVersion_Make(4, 3, 0, 1096))) set(2, 0, ' ');
    if (atLeast(ddraw, FileVersion_Make(4, 4, 0, 68))) set(3, 0, ' ');
    if (atLeast(Reader(QStringLiteral("d3drg8x.dll")), FileVersion_Make(4, 4, 0, 70))) set(3, 0, 'a');
    if (atLeast(ddraw, FileVersion_Make(4, 5, 0, 155))) set(5, 0, ' ');
    if (atLeast(ddraw, FileVersion_Make(4, 6, 0, 318))) set(6, 0, ' ');
    if (atLeast(ddraw, FileVersion_Make(4, 6, 0, 436))) set(6, 1, ' ');
    if (atLeast(Reader(QStringLiteral("dplayx.dll")), FileVersion_Make(4, 6, 3, 518))) set(6, 1, 'a');
    if (atLeast(ddraw, FileVersion_Make(4, 7, 0, 700))) set(7, 0, ' ');
    if (atLeast(Reader(QStringLiteral("dinput.dll")), FileVersion_Make(4, 7, 0, 716))) set(7, 0, 'a');
    if (twoBranches(ddraw, FileVersion_Make(4, 8, 0, 400), FileVersion_Make(5, 1, 2258, 400))) set(8, 0, ' ');
    const auto d3d8 = Reader(QStringLiteral("d3d8.dll"));
    if (twoBranches(d3d8, FileVersion_Make(4, 8, 1, 881), FileVersion_Make(5, 1, 2600, 881))) set(8, 1, ' ');
    if (twoBranches(d3d8, FileVersion_Make(4, 8, 1, 901), FileVersion_Make(5, 1, 2600, 901))) set(8, 1, 'a');
    if (atLeast(Reader(QStringLiteral("mpg2splt.dll")), FileVersion_Make(6, 3, 1, 885))) set(8, 1, 'b');
    if (twoBranches(Reader(QStringLiteral("dpnet.dll")), FileVersion_Make(4, 9, 0, 134),
                    FileVersion_Make(5, 2, 3677, 134)))
        set(8, 2, ' ');
    // Any readable version counts here, whatever its value.
    if (Reader(QStringLiteral("d3d9.dll"))) set(9, 0, ' ');
    if (!found) set(0, 0, ' ');
}

HRESULT DirectXVersion_FromFileVersions(uint32_t& Major, uint32_t& Minor, QChar& Letter) {
    // The system libraries of this platform carry no version resources, so
    // every row is skipped and the answer is 0.0.
    DirectXVersion_FromFileVersionReader(
        [](const QString& FileName) -> std::optional<uint64_t> {
            uint64_t v = 0;
            if (FileVersion_Read(FileName, v) == S_OK) return v;
            return std::nullopt;
        },
        Major, Minor, Letter);
    return S_OK;
}

HRESULT DirectXVersion_Get(uint32_t& Number, QString& Text) {
    Number = 0;
    Text.clear();
    uint32_t major = 0, minor = 0;
    QChar letter = QLatin1Char(' ');
    // The fallback returns S_OK even with no row matched, which gives number 0 and text "0.0".
    if (Failed(DirectXVersion_FromDxDiag(major, minor, letter)) &&
        Failed(DirectXVersion_FromFileVersions(major, minor, letter)))
        return E_FAIL;
    Number = DirectXVersion_Pack(major, minor, letter);
    Text = DirectXVersion_Text(major, minor, letter);
    return S_OK;
}
