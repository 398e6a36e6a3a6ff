/*
 * Loads one shared library at run time and stores the addresses of its exports in global function
 * pointers that the rest of the renderer calls through. A load request goes from the public
 * functions to RendererToolsLoadFrom, which opens the file, fills the pointers from one table,
 * looks up the optional exports and sets the loaded flag last. The module, the flag and the
 * pointers are plain globals without a lock, so loading and unloading must not overlap with calls
 * through the pointers. Unloading runs the library's own shutdown export first, then nulls the
 * pointers and drops the module, after which a new load can bind again.
 */
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include "platform/PlatformDeepBind.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cfenv>
#include <exception>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

TZEL_Renderer_Tools_Init ZEL_Renderer_Tools_Init = nullptr;
TZEL_Renderer_Tools_Unload ZEL_Renderer_Tools_Unload = nullptr;
TZEL_Renderer_Tools_DXGIFormatToBytesPerPixel ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel = nullptr;
TZEL_Renderer_Tools_3DModel_LoadFromFile ZEL_Renderer_Tools_3DModel_LoadFromFile = nullptr;
TZEL_Renderer_Tools_3DModel_Release ZEL_Renderer_Tools_3DModel_Release = nullptr;
TZEL_Renderer_Tools_3DModel_LastError ZEL_Renderer_Tools_3DModel_LastError = nullptr;
TZEL_Renderer_Tools_3DModel_CancelChecks ZEL_Renderer_Tools_3DModel_CancelChecks = nullptr;
TZEL_Renderer_Tools_DXCompile ZEL_Renderer_Tools_DXCompile = nullptr;
TZEL_Renderer_Tools_DXCompile_ReleaseTables ZEL_Renderer_Tools_DXCompile_ReleaseTables = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_Init ZEL_Renderer_Tools_nvSDK_NGX_Init = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_Release ZEL_Renderer_Tools_nvSDK_NGX_Release = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_Release_Feature ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature = nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings =
    nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature =
    nullptr;
TZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate = nullptr;

namespace {

// The module of the loaded library, or null; the loaded flag.
std::unique_ptr<QLibrary> g_rendererToolsModule;
// Set only after every required export has been bound. A load that stops at a missing export
// leaves the module set and this flag false.
bool g_rendererToolsLoaded = false;

// One export to bind: its name and the entry point that receives it.
struct TRendererToolsExport {
    const char* Name;
    // Address of the global pointer itself, not of the function, so binding and clearing can both
    // write through the table.
    void** EntryPoint;
};

// T is deduced as the entry point's own function pointer type, so one table can hold exports of
// different signatures. Writing through void** relies on function and data pointers having the
// same size, which POSIX platforms provide for dlsym.
template <typename T>
TRendererToolsExport RendererToolsExport(const char* Name, T& EntryPoint) {
    return {Name, reinterpret_cast<void**>(&EntryPoint)};
}

// The binding order.
const TRendererToolsExport* RendererToolsExports(size_t& Count) {
    // Built once on the first call. The rows hold the addresses of the globals, so the table stays
    // valid however often the pointers are rebound or cleared. A row added here becomes a required
    // export: the load fails when the library lacks it.
    static const TRendererToolsExport exports[] = {
        RendererToolsExport("ZEL_Renderer_Tools_Init", ZEL_Renderer_Tools_Init),
        RendererToolsExport("ZEL_Renderer_Tools_Unload", ZEL_Renderer_Tools_Unload),
        RendererToolsExport("ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel",
                            ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel),
        RendererToolsExport("ZEL_Renderer_Tools_3DModel_LoadFromFile", ZEL_Renderer_Tools_3DModel_LoadFromFile),
        RendererToolsExport("ZEL_Renderer_Tools_3DModel_Release", ZEL_Renderer_Tools_3DModel_Release),
        RendererToolsExport("ZEL_Renderer_Tools_DXCompile", ZEL_Renderer_Tools_DXCompile),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage",
                            ZEL_Renderer_Tools_nvSDK_NGX_Result_ToMessage),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_Init", ZEL_Renderer_Tools_nvSDK_NGX_Init),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_Release", ZEL_Renderer_Tools_nvSDK_NGX_Release),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter",
                            ZEL_Renderer_Tools_nvSDK_NGX_Release_Paramter),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature",
                            ZEL_Renderer_Tools_nvSDK_NGX_Release_Feature),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings",
                            ZEL_Renderer_Tools_nvSDK_NGX_DLSS_QueryOptimalSettings),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature",
                            ZEL_Renderer_Tools_nvSDK_NGX_DLSS_InitializeDLSSFeature),
        RendererToolsExport("ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate", ZEL_Renderer_Tools_nvSDK_NGX_DLSS_Evaluate),
    };
    // The count follows the table by itself: with two 8-byte pointers per row, 14 rows take 224
    // bytes, and 224 / 16 gives 14.
    Count = sizeof exports / sizeof exports[0];
    return exports;
}

void ClearRendererToolsEntryPoints() {
    size_t count = 0;
    const TRendererToolsExport* exports = RendererToolsExports(count);
    for (size_t i = 0; i < count; ++i) *exports[i].EntryPoint = nullptr;
    // The optional exports are not in the table, because a missing row would fail the load, so
    // they have to be cleared by hand. A new optional export needs its own line here.
    ZEL_Renderer_Tools_3DModel_LastError = nullptr;
    ZEL_Renderer_Tools_3DModel_CancelChecks = nullptr;
    ZEL_Renderer_Tools_DXCompile_ReleaseTables = nullptr;
}

// The folder of the running program, with its trailing delimiter.
QString RendererToolsProgramFolder() {
    // Resolving the link that Linux keeps for the running process gives the real location of the
    // executable, independent of the working directory and of a symbolic link used to start it. A
    // program at /opt/app/bin/tool yields /opt/app/bin/.
    const QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return exe.absolutePath() + QLatin1Char('/');
}

// Every floating-point exception of the calling thread masked, for good.
void MaskRendererToolsFloatingPointExceptions() {
#if defined(__x86_64__) || defined(__i386__)
    // Sets the six mask bits with OR, so the rounding mode and the other control bits of the SSE
    // register keep their values. The register belongs to the calling thread, so other running
    // threads are not affected.
    _mm_setcsr(_mm_getcsr() | 0x1F80u);  // invalid, denormal, zero divide, overflow, underflow, precision
#endif
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

bool RendererToolsLoadFrom(const QString& Folder, QString& ResultText) {
    const QString file = ZEL_Renderer_Tools_DllFileName();
    // Only the file in the given folder, by its absolute path: a library of
    // that name elsewhere on the search path is never taken.
    const QString path = QDir(Folder).absoluteFilePath(file);
    // Held locally until the load succeeds, so a failed load leaves the global module as it was.
    auto module = std::make_unique<QLibrary>(path);
    // The hints must be set before load(), which is when they are applied.
    module->setLoadHints(ZEL_Renderer_Tools_LoadHints());
    if (!QFileInfo(path).isAbsolute() || !module->load()) {
        // Tells a file that is present but cannot be loaded from one that is absent. The code is
        // printed as eight upper-case hexadecimal digits, so 126 would appear as 0000007E.
        const uint32_t code = QFileInfo::exists(path) ? ZEL_ERROR_BAD_EXE_FORMAT : ZEL_ERROR_MOD_NOT_FOUND;
        ResultText = QStringLiteral("LoadLibrary(") + file + QStringLiteral(") failed (") +
                     QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral("): ") +
                     module->errorString();
        RendererHintText(ResultText);
        return false;
    }
    // Stored before binding, so ZEL_Renderer_Tools_Dll_Unload can still release the module when an
    // export turns out to be missing.
    g_rendererToolsModule = std::move(module);
    size_t count = 0;
    const TRendererToolsExport* exports = RendererToolsExports(count);
    for (size_t i = 0; i < count; ++i) {
        void* address = reinterpret_cast<void*>(g_rendererToolsModule->resolve(exports[i].Name));
        // The first missing export ends the load. Rows before it stay bound while the loaded flag
        // stays false, so a non-null entry point alone does not prove a complete load.
        if (!address) {
            ResultText = QStringLiteral("LoadLibrary(") + file + QStringLiteral(").") +
                         QStringLiteral("GetProcAddress[") + QLatin1String(exports[i].Name) +
                         QStringLiteral("] failed");
            RendererHintText(ResultText);
            return false;
        }
        *exports[i].EntryPoint = address;
    }
    // Optional: the reason of a failed model import.
    ZEL_Renderer_Tools_3DModel_LastError = reinterpret_cast<TZEL_Renderer_Tools_3DModel_LastError>(
        g_rendererToolsModule->resolve("ZEL_Renderer_Tools_3DModel_LastError"));
    ZEL_Renderer_Tools_3DModel_CancelChecks = reinterpret_cast<TZEL_Renderer_Tools_3DModel_CancelChecks>(
        g_rendererToolsModule->resolve("ZEL_Renderer_Tools_3DModel_CancelChecks"));
    // Optional as well: without this export the pointer is null and the load still succeeds, so
    // callers must test it first.
    ZEL_Renderer_Tools_DXCompile_ReleaseTables = reinterpret_cast<TZEL_Renderer_Tools_DXCompile_ReleaseTables>(
        g_rendererToolsModule->resolve("ZEL_Renderer_Tools_DXCompile_ReleaseTables"));
    ResultText = QStringLiteral("LoadLibrary(") + file + QStringLiteral(") succeeded");
    RendererHintText(ResultText);
    g_rendererToolsLoaded = true;
    return true;
}

}  // namespace

QString ZEL_Renderer_Tools_DllFileName() { return QStringLiteral("libZEL_Renderer_Tools.so"); }

QLibrary::LoadHints ZEL_Renderer_Tools_LoadHints() {
    // The shader compiler inside keeps process-wide state: the library stays
    // mapped until the program ends, even after its unload call.
    QLibrary::LoadHints hints = QLibrary::PreventUnloadHint;
    // Added only when the process allows it; the unload hint applies in both cases.
    if (PlatformDeepBindPossible()) hints |= QLibrary::DeepBindHint;
    return hints;
}

bool ZEL_Renderer_Tools_Dll_Load(QString& ResultText) {
    return ZEL_Renderer_Tools_Dll_LoadFrom(RendererToolsProgramFolder(), ResultText);
}

bool ZEL_Renderer_Tools_Dll_LoadFrom(const QString& Folder, QString& ResultText) {
    ResultText = QStringLiteral("OK");
    // Once loaded, further calls succeed with "OK" whatever Folder they name; the library is not
    // loaded a second time.
    if (g_rendererToolsLoaded) return true;
    bool result = false;
    try {
        result = RendererToolsLoadFrom(Folder, ResultText);
    } catch (const std::exception& e) {
        // The exception goes to the log only, and ResultText keeps what it held when the exception
        // was thrown.
        RendererHintText(QStringLiteral("ZEL_Renderer_Tools_Dll_Load exception: ") + QString::fromLocal8Bit(e.what()));
        result = false;
    }
    // Reached after a failed attempt too, since opening a library can already run its initialisers
    // on this thread.
    MaskRendererToolsFloatingPointExceptions();
    return result;
}

bool ZEL_Renderer_Tools_Dll_IsLoaded() {
    return g_rendererToolsLoaded && g_rendererToolsModule && ZEL_Renderer_Tools_Init != nullptr;
}

void ZEL_Renderer_Tools_Dll_Unload() {
    // Tests the module and not the loaded flag, so a load that failed halfway through binding is
    // cleaned up as well.
    if (!g_rendererToolsModule) return;
    try {
        // Must run before the pointers are cleared, because the call goes through one of them. It
        // is null when binding stopped before reaching it.
        if (ZEL_Renderer_Tools_Unload) ZEL_Renderer_Tools_Unload();
        ClearRendererToolsEntryPoints();
        g_rendererToolsModule->unload();
    } catch (const std::exception& e) {
        RendererHintText(QStringLiteral("ZEL_Renderer_Tools_Dll_Unload exception: ") +
                         QString::fromLocal8Bit(e.what()));
    }
    g_rendererToolsLoaded = false;
    g_rendererToolsModule.reset();
}

uint64_t DXGIFormatToBytesPerPixel(uint32_t Format) {
    // The flag is checked besides the pointer because a load that fails at a later export leaves
    // this pointer set.
    if (!g_rendererToolsLoaded || !ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel) return 0;
    return ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel(Format);
}
