// The OpenVR manager and the binding of the bridge library.

#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The binding of the one loaded bridge library.
struct TZEL_OpenVR_DllBinding {
    // True only after all twelve exports have been resolved. A load that stops at a missing export
    // leaves Handle set and some pointers filled while this stays false.
    bool Loaded = false;
    // Owned by the binding: filled by dlopen in ZEL_OpenVR_Dll_Load, given back by dlclose in
    // ZEL_OpenVR_Dll_Unload.
    void* Handle = nullptr;
    TZEL_OpenVR_Init Init = nullptr;
    TZEL_OpenVR_Unload Unload = nullptr;
    TZEL_OpenVR_CompositorSubmitEyes CompositorSubmitEyes = nullptr;
    TZEL_OpenVR_CompositorSubmitEye CompositorSubmitEye_Left = nullptr;
    TZEL_OpenVR_CompositorSubmitEye CompositorSubmitEye_Right = nullptr;
    TZEL_OpenVR_ProcessMessages ProcessMessages = nullptr;
    TZEL_OpenVR_ProcessMessage ProcessMessage = nullptr;
    TZEL_OpenVR_UpdateWantedSize UpdateWantedSize = nullptr;
    TZEL_OpenVR_GetEyeProjectionMatrixes GetEyeProjectionMatrixes = nullptr;
    TZEL_OpenVR_GetEyeToHeadMatrixes GetEyeToHeadMatrixes = nullptr;
    TZEL_OpenVR_GetEyeViewMatrixes GetEyeViewMatrixes = nullptr;
    TZEL_OpenVR_ResetEyeMatrixes ResetEyeMatrixes = nullptr;

    // Must name every function pointer of the struct. One left out would keep pointing into the
    // library's code after dlclose has unmapped it.
    void ClearFunctions() {
        Init = nullptr;
        Unload = nullptr;
        CompositorSubmitEyes = nullptr;
        CompositorSubmitEye_Left = nullptr;
        CompositorSubmitEye_Right = nullptr;
        ProcessMessages = nullptr;
        ProcessMessage = nullptr;
        UpdateWantedSize = nullptr;
        GetEyeProjectionMatrixes = nullptr;
        GetEyeToHeadMatrixes = nullptr;
        GetEyeViewMatrixes = nullptr;
        ResetEyeMatrixes = nullptr;
    }
};

// The function-local static is built on the first call and shared by the whole process, so every
// manager works on the same binding.
TZEL_OpenVR_DllBinding& openVRDll() {
    static TZEL_OpenVR_DllBinding binding;
    return binding;
}

// Yields 0 while there is no global timer, so times taken then are equal and their difference is
// 0.
int64_t openVRMikroseconds() {
    THighPerformanceTimer* timer = GlobalHighPerformanceTimer();
    return timer ? timer->ElapsedMikroseconds() : 0;
}

}  // namespace

// The two parts are joined without a separator, so one of them has to supply it.
QString ZEL_OpenVR_Dll_DefaultPath() { return ExePath + QStringLiteral(ZEL_OPENVR_MANAGER_LIBRARY_NAME); }

// All three conditions matter: after a load that failed on a missing export, Handle and Init may
// be set, yet the bridge does not count as loaded.
bool ZEL_OpenVR_Dll_IsLoaded() {
    const TZEL_OpenVR_DllBinding& b = openVRDll();
    return b.Loaded && b.Handle && b.Init;
}

// Opens the library, then resolves the exports one by one, and marks the binding loaded only at
// the end. With a bridge already loaded it succeeds at once and does not look at LibraryPath. It
// takes no lock itself; Init_VR calls it with FAccessCS held.
bool ZEL_OpenVR_Dll_Load(QString& ErrorText, const QString& LibraryPath) {
    ErrorText = QStringLiteral("OK");
    if (ZEL_OpenVR_Dll_IsLoaded()) return true;
    TZEL_OpenVR_DllBinding& b = openVRDll();
    try {
        MaskFPUExceptions();
        const QString fileName = QFileInfo(LibraryPath).fileName();
        // Only a known file by its absolute path: never the loader's search
        // order, which the environment could point elsewhere.
        if (!QDir::isAbsolutePath(LibraryPath)) {
            ErrorText = QStringLiteral("LoadLibrary(") + fileName + QStringLiteral(") failed: not an absolute path: ") +
                        LibraryPath;
            return false;
        }
        // A module left mapped by an attempt that failed on an export is used again, so a retry
        // resolves its names in that same module.
        if (!b.Handle) {
            // RTLD_NOW makes unresolved functions fail here instead of at their first call in the
            // middle of a frame; RTLD_LOCAL keeps the library's symbols out of the lookups of
            // libraries loaded later.
            b.Handle = dlopen(QFile::encodeName(LibraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!b.Handle) {
                // dlerror hands out its message once and may return null, so the pointer is kept
                // and checked before use.
                const char* system = dlerror();
                ErrorText = QStringLiteral("LoadLibrary(") + fileName + QStringLiteral(") failed: ") +
                            QString::fromLocal8Bit(system ? system : "unknown error");
                return false;
            }
        }
        // The order must match cZEL_OpenVR_BoundExports entry by entry: slot 3 is
        // CompositorSubmitEye_Left, so name 3 has to be that export. The casts to void** switch
        // off type checking, so a swapped pair would compile and call the wrong function. A new
        // export needs a field, a line in ClearFunctions, a slot here, its name in the list and a
        // higher count in both the array and the loop.
        void** targets[12] = {
            reinterpret_cast<void**>(&b.Init),
            reinterpret_cast<void**>(&b.Unload),
            reinterpret_cast<void**>(&b.CompositorSubmitEyes),
            reinterpret_cast<void**>(&b.CompositorSubmitEye_Left),
            reinterpret_cast<void**>(&b.CompositorSubmitEye_Right),
            reinterpret_cast<void**>(&b.ProcessMessages),
            reinterpret_cast<void**>(&b.ProcessMessage),
            reinterpret_cast<void**>(&b.UpdateWantedSize),
            reinterpret_cast<void**>(&b.GetEyeProjectionMatrixes),
            reinterpret_cast<void**>(&b.GetEyeToHeadMatrixes),
            reinterpret_cast<void**>(&b.GetEyeViewMatrixes),
            reinterpret_cast<void**>(&b.ResetEyeMatrixes),
        };
        for (int i = 0; i < 12; ++i) {
            *targets[i] = dlsym(b.Handle, cZEL_OpenVR_BoundExports[i]);
            if (!*targets[i]) {
                // The module stays mapped until the next unload.
                ErrorText = QStringLiteral("GetProcAddress[") + QLatin1String(cZEL_OpenVR_BoundExports[i]) +
                            QStringLiteral("] failed");
                return false;
            }
        }
        b.Loaded = true;
        return true;
    } catch (...) {
        GlobalApplicationHintText(
            QStringLiteral("ZEL_OpenVR_Dll_Load exception: ") + ExceptionText(std::current_exception()), true,
            QStringLiteral("Global"));
        return false;
    }
}

// Can be called in any state: with nothing loaded it only resets the fields, and after a partial
// load it closes the module that stayed mapped.
void ZEL_OpenVR_Dll_Unload() {
    TZEL_OpenVR_DllBinding& b = openVRDll();
    try {
        if (b.Handle) {
            // The bridge's own shutdown has to run while its code is still mapped, so it comes
            // before dlclose. The check covers a partial load that never reached this export.
            if (b.Unload) b.Unload();
            b.ClearFunctions();
            dlclose(b.Handle);
        }
    } catch (...) {
        GlobalApplicationHintText(
            QStringLiteral("ZEL_OpenVR_Dll_Unload exception: ") + ExceptionText(std::current_exception()), true,
            QStringLiteral("Global"));
    }
    // Repeated outside the try block so that the binding also ends up empty after an exception.
    b.ClearFunctions();
    b.Loaded = false;
    b.Handle = nullptr;
}

// An empty path selects the default library beside the program. Nothing is loaded here; that waits
// for Init_VR.
TZEL_OpenVR_Manager::TZEL_OpenVR_Manager(const QString& LibraryPath)
    : FLibraryPath(LibraryPath.isEmpty() ? ZEL_OpenVR_Dll_DefaultPath() : LibraryPath),
      FLastHintStr(QStringLiteral("Created")) {}

// The binding belongs to the process, so the end of one manager unbinds the bridge for any other
// manager too.
TZEL_OpenVR_Manager::~TZEL_OpenVR_Manager() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    ZEL_OpenVR_Dll_Unload();
}

void TZEL_OpenVR_Manager::Hint(const QString& Text) {
    FLastHintStr = Text;
    RendererLogOrHintText(Text, true, false, QStringLiteral("ZEL OpenVR Manager"));
}

// Active means loaded and the bridge's init status reads "none". FAccessCS is recursive because
// methods that already hold it call this one.
bool TZEL_OpenVR_Manager::Active() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    const bool loaded = ZEL_OpenVR_Dll_IsLoaded();
    const bool result = loaded && FZEL_OpenVR_InitError && *FZEL_OpenVR_InitError == ZEL_OpenVR_InitError_None;
    // The binding can be unloaded without this manager taking part, for instance by another
    // manager's destructor. The status pointer is dropped then, as it may point into the unloaded
    // library.
    if (!result && !loaded) FZEL_OpenVR_InitError = nullptr;
    return result;
}

// "Unknown" also stands for "no bridge" and "no status yet", so callers need not tell these cases
// apart.
uint32_t TZEL_OpenVR_Manager::GetZEL_OpenVR_InitError() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (ZEL_OpenVR_Dll_IsLoaded() && FZEL_OpenVR_InitError) return *FZEL_OpenVR_InitError;
    return ZEL_OpenVR_InitError_Unknown;
}

// Loads the bridge, starts OpenVR, then prepares the eye matrices. Calling it while active changes
// nothing. A failed load leaves the quit flag as it was, while a failed start sets it.
bool TZEL_OpenVR_Manager::Init_VR() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (Active()) return true;
    QString error;
    if (!ZEL_OpenVR_Dll_Load(error, FLibraryPath)) {
        Hint(QStringLiteral("ZEL OpenVR Manager: Loading ZEL_OpenVR_DLL error: ") + error);
        return false;
    }
    Hint(QStringLiteral("ZEL OpenVR Manager loaded."));
    // Cleared first so that an Init that sets no status reads as "unknown" rather than as a value
    // of an earlier session.
    FZEL_OpenVR_InitError = nullptr;
    // Init gets the address of the pointer, not of a number: the manager then reads the status
    // through it, and so sees later changes such as a quit.
    const bool ok = openVRDll().Init(&FZEL_OpenVR_InitError, &ZEL_OpenVR_WantedWidth, &ZEL_OpenVR_WantedHeight);
    if (ok) {
        Hint(QStringLiteral("ZEL OpenVR Manager: Initialing OpenVR OK (") + QString::number(GetZEL_OpenVR_InitError()) +
             u')');
        FUpdateEyeViewMatrixes_CalledForThisFrame = false;
        // Until the first frame fetches the head's pose, the head stands at
        // the scene camera (never a null matrix that hides every object).
        for (ZEL_OpenVR_Matrix* view : {&ZEL_OpenVR_ViewMatrix_LeftEye, &ZEL_OpenVR_ViewMatrix_RightEye})
            for (int i = 0; i < 16; ++i) view->m[i] = i % 5 == 0 ? 1.0f : 0.0f;
        // Starting planes, so that projection and eye-to-head matrices are requested before the
        // first frame; a later call can pass other planes.
        UpdateEyeProjectionMatrixes(0.1f, 100.0f);
        return true;
    }
    // The status is read for the message before the unload, which may take away the memory it is
    // in.
    Hint(QStringLiteral("ZEL OpenVR Manager: Initialing OpenVR FAILED (") + QString::number(GetZEL_OpenVR_InitError()) +
         u')');
    ZEL_OpenVR_Dll_Unload();
    FZEL_OpenVR_InitError = nullptr;
    FOpenVRQuited = true;
    return false;
}

// Without SetQuited the quit flag keeps its value; it is not cleared.
bool TZEL_OpenVR_Manager::Release_VR(bool SetQuited) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    ZEL_OpenVR_Dll_Unload();
    FZEL_OpenVR_InitError = nullptr;
    if (SetQuited) SetOpenVRQuited(true);
    return true;
}

// EventType is left untouched when OpenVR is not active.
bool TZEL_OpenVR_Manager::ProcessMessage(uint32_t& EventType) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    return openVRDll().ProcessMessage(&EventType);
}

bool TZEL_OpenVR_Manager::ProcessMessages() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    // A quit event turns the init error to "unknown": OpenVR is gone.
    if (openVRDll().ProcessMessages() && GetZEL_OpenVR_InitError() == ZEL_OpenVR_InitError_Unknown) {
        ZEL_OpenVR_Dll_Unload();
        FZEL_OpenVR_InitError = nullptr;
    }
    return false;
}

// Returns true when the bridge reports a new size or when the caller's size differs from the
// stored one. With 2000x2000 stored and reported, a caller at 1000x1000 gets true; once it has
// resized and passes 2000x2000, it gets false.
bool TZEL_OpenVR_Manager::UpdateWantedSize(uint32_t CompareToWidth, uint32_t CompareToHeight) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    uint32_t w = 0, h = 0;
    if (!openVRDll().UpdateWantedSize(&w, &h)) return false;
    if (w != ZEL_OpenVR_WantedWidth || h != ZEL_OpenVR_WantedHeight || ZEL_OpenVR_WantedWidth != CompareToWidth ||
        ZEL_OpenVR_WantedHeight != CompareToHeight) {
        ZEL_OpenVR_WantedWidth = w;
        ZEL_OpenVR_WantedHeight = h;
        return true;
    }
    return false;
}

// The result speaks for the projection matrices only; the outcome of the eye-to-head call is not
// passed on.
bool TZEL_OpenVR_Manager::UpdateEyeProjectionMatrixes(float NearPlane, float FarPlane) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    openVRDll().GetEyeToHeadMatrixes(&ZEL_OpenVR_EyeToHeadMatrix_LeftEye, &ZEL_OpenVR_EyeToHeadMatrix_RightEye);
    return openVRDll().GetEyeProjectionMatrixes(&ZEL_OpenVR_ProjectionMatrix_LeftEye,
                                                &ZEL_OpenVR_ProjectionMatrix_RightEye, NearPlane, FarPlane);
}

// Works in two steps per frame. A call with the reset flag opens the frame, fetches nothing and
// returns false; the first call without it fetches the poses. Further calls in that frame return
// true and leave the matrices alone, so that all users of a frame see one pose and the wait
// happens once.
bool TZEL_OpenVR_Manager::UpdateEyeViewMatrixes(bool Reset_UpdateEyeViewMatrixes_CalledForThisFrame,
                                                const float* fPredictedSecondsToPhotonsFromNow) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    if (Reset_UpdateEyeViewMatrixes_CalledForThisFrame) {
        FUpdateEyeViewMatrixes_CalledForThisFrame = false;
        FMikroSeconds_UpdateEyeMatrixes_Reset = openVRMikroseconds();
        return false;
    }
    if (FUpdateEyeViewMatrixes_CalledForThisFrame) return true;
    // Set before the fetch, so the bridge is asked once per reset whatever it answers.
    FUpdateEyeViewMatrixes_CalledForThisFrame = true;
    FMikroSeconds_UpdateEyeMatrixes = openVRMikroseconds();
    // The bridge waits here for the compositor's next pose time.
    return openVRDll().GetEyeViewMatrixes(
        &ZEL_OpenVR_ViewMatrix_LeftEye, &ZEL_OpenVR_ViewMatrix_RightEye,
        fPredictedSecondsToPhotonsFromNow ? *fPredictedSecondsToPhotonsFromNow : 0.0f);
}

// Copies all four matrices under one lock, so a caller never gets a mix of two updates. Index 0 is
// the left eye, 1 the right; both arrays stay unchanged when inactive.
bool TZEL_OpenVR_Manager::EyeMatrixes(ZEL_OpenVR_Matrix (&Projection)[2], ZEL_OpenVR_Matrix (&View)[2]) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!Active()) return false;
    Projection[0] = ZEL_OpenVR_ProjectionMatrix_LeftEye;
    Projection[1] = ZEL_OpenVR_ProjectionMatrix_RightEye;
    View[0] = ZEL_OpenVR_ViewMatrix_LeftEye;
    View[1] = ZEL_OpenVR_ViewMatrix_RightEye;
    return true;
}

bool TZEL_OpenVR_Manager::ResetEyeViewMatrixes() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    // Guarded anyway: without a bound library there is nothing to reset.
    if (!openVRDll().ResetEyeMatrixes) return false;
    return openVRDll().ResetEyeMatrixes();
}

// Checks only that the export is bound, not Active(), and passes the compositor's own code back.
int32_t TZEL_OpenVR_Manager::SubmitEyes(const ZEL_OpenVR_EyeImage* Left, const ZEL_OpenVR_EyeImage* Right,
                                        const ZEL_OpenVR_Queue* Queue) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    if (!openVRDll().CompositorSubmitEyes) return int32_t(ZEL_OpenVR_SubmitError_NoCompositor);
    const int32_t result = int32_t(openVRDll().CompositorSubmitEyes(Left, Right, Queue));
    FMikroSeconds_Submit = openVRMikroseconds();
    // The difference is taken on the microsecond counts and narrowed to float only afterwards,
    // since a float could not hold large running counts exactly.
    FSeconds_FromUpdateEyeMatrixes_ToSubmit =
        float(THighPerformanceTimer::MikrosecondsToSecond(FMikroSeconds_Submit - FMikroSeconds_UpdateEyeMatrixes));
    return result;
}

bool TZEL_OpenVR_Manager::OpenVRQuited() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    return FOpenVRQuited;
}

void TZEL_OpenVR_Manager::SetOpenVRQuited(bool Value) {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    FOpenVRQuited = Value;
}

QString TZEL_OpenVR_Manager::LastHintStr() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    return FLastHintStr;
}

// An active session takes precedence over the quit flag, which Init_VR does not clear on success.
QString TZEL_OpenVR_Manager::StateText() {
    std::lock_guard<std::recursive_mutex> guard(FAccessCS);
    QString text = QStringLiteral("OpenVR: ");
    if (Active())
        text += QStringLiteral("active, ") + QString::number(ZEL_OpenVR_WantedWidth) + u'x' +
                QString::number(ZEL_OpenVR_WantedHeight) + QStringLiteral(" per eye");
    else if (FOpenVRQuited)
        text += QStringLiteral("off (quit)");
    else
        text += QStringLiteral("off");
    // Looks at the disk on each call, so "present" says that the file exists, not that it is
    // loaded.
    return text + QStringLiteral(", bridge ") + FLibraryPath + QStringLiteral(" (") +
           (QFileInfo::exists(FLibraryPath) ? QStringLiteral("present") : QStringLiteral("missing")) + u')';
}
