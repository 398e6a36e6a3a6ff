// Anti-aliasing modes: the program's mode table as this device offers it
// (multisampling by the sample counts the device reported, DLSS by what
// NGX reports for the output size), and the choice of the wanted mode with
// the re-initialisation a change needs.

#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_DLSS.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <QScopeGuard>

namespace {

// Turns the program-wide mode table into a per-device copy with availability flags, then brings
// the wanted mode's settings record in line with it. CheckAvailableAntialiasingModes fills
// FAntialiasingModes and ends by calling AntialiasingModeSettings_Wanted_Activate, which compares
// the wanted record with the used one and requests a re-initialisation when they differ in ways
// that matter. SetAntialiasingMode_Wanted changes only the index, so the records follow at the
// next activation. Modes are flagged and never removed, so an index means the same entry in both
// tables.
void aaLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// Both count and quality must match: a wanted 8/2 is not met by a reported 8/0.
bool sampleDescSupported(const TQMX_SampleDesc& Wanted, const std::vector<zelgpu::TGpuSampleDesc>& Supported) {
    for (const zelgpu::TGpuSampleDesc& s : Supported)
        if (s.Count == Wanted.Count && s.Quality == Wanted.Quality) return true;
    return false;
}

// The DLSS quality of a mode is offered by the probe instance.
bool dlssQualityAvailable(TQMX_Renderer_DLSS_Type Type, TZEL_Renderer_DLSS_Instance* Probe) {
    // Without a probe no DLSS mode is offered, which covers both a missing manager and a failed
    // instance creation.
    if (!Probe) return false;
    const auto allowed = [Probe](TNVSDK_NGX_PerfQuality_Value Q) { return Probe->GetPerfQualitySettings(Q)->Allowed; };
    switch (Type) {
        case DLSSt_MaxPerf:
            return allowed(NVSDK_NGX_PerfQuality_Value_MaxPerf);
        case DLSSt_Balanced:
            return allowed(NVSDK_NGX_PerfQuality_Value_Balanced);
        case DLSSt_MaxQuality:
            return allowed(NVSDK_NGX_PerfQuality_Value_MaxQuality);
        case DLSSt_UltraPerformance:
            return allowed(NVSDK_NGX_PerfQuality_Value_UltraPerformance);
        case DLSSt_UltraQuality:
            return allowed(NVSDK_NGX_PerfQuality_Value_UltraQuality);
        // Auto needs the three middle qualities together; the two Ultra ones have no say in it.
        case DLSSt_Auto:
            return allowed(NVSDK_NGX_PerfQuality_Value_MaxPerf) && allowed(NVSDK_NGX_PerfQuality_Value_Balanced) &&
                   allowed(NVSDK_NGX_PerfQuality_Value_MaxQuality);
    }
    // Reached by a type that has no case above, which therefore counts as not offered.
    return false;
}

bool sameSampleDesc(const TQMX_SampleDesc& A, const TQMX_SampleDesc& B) {
    return A.Count == B.Count && A.Quality == B.Quality;
}

}  // namespace

HRESULT TQMX_D3D_Renderer::CheckAvailableAntialiasingModes() {
    TZEL_Renderer_DLSS_Instance* probe = nullptr;
    // Set up before the probe exists and holding it by reference, so it sees the pointer filled in
    // below and frees the instance on every way out.
    const auto freeProbe = qScopeGuard([this, &probe] {
        if (probe && FDLSS_Manager) FDLSS_Manager->Instance_FreeAndNil(probe);
    });
    if (FDLSS_Manager && FDLSS_Manager->Nv_DLSS_Available()) {
        // The size is raised to at least 1 before the cast: a width of 0 asks for 1, and a
        // negative one cannot wrap to a huge unsigned number.
        if (FDLSS_Manager->Instance_Create(probe, QStringLiteral("Renderer.CheckAvailableAntialiasingModes")) && probe)
            probe->DLSS_QueryOptimalSettings(uint32_t(std::max(1, FRenderWindowClientWidth)),
                                             uint32_t(std::max(1, FRenderWindowClientHeight)));
    }
    // Starts from a fresh copy on each run, so flags from an earlier device do not linger.
    // Pointers handed out earlier by GetAntialiasingModePtr must not be kept across this
    // assignment.
    FAntialiasingModes = GlobalAntialiasingModes;
    for (TQMX_Renderer_AntialiasingMode& m : FAntialiasingModes) {
        bool available = false;
        switch (m._Type) {
            case ast_None:
                available = true;
                break;
            case ast_MSAA:
                available = sampleDescSupported(m.MSAA_SampleDesc, FDXGI_SampleDescS_MSAA_Supported);
                break;
            case ast_DLSS:
                available = dlssQualityAvailable(m.DLSS_Settings.PerfQualityValue, probe);
                break;
            case ast_MSAA_DLSS:
                available = sampleDescSupported(m.MSAA_SampleDesc, FDXGI_SampleDescS_MSAA_Supported) &&
                            dlssQualityAvailable(m.DLSS_Settings.PerfQualityValue, probe);
                break;
        }
        m.Available = available;
        m.Visible = available;
    }
    // Both values are success codes; S_OK says that the activation found changed MSAA or DLSS
    // settings and requested a re-initialisation.
    return AntialiasingModeSettings_Wanted_Activate() ? S_OK : S_FALSE;
}

// An index outside the device's table, including any index while that table is still empty, yields
// the first global mode. The result is null only when the global table is empty too, so callers
// have to test it.
const TQMX_Renderer_AntialiasingMode* TQMX_D3D_Renderer::GetAntialiasingModePtr(int32_t Index) const {
    if (Index >= 0 && Index < int32_t(FAntialiasingModes.size())) return &FAntialiasingModes[size_t(Index)];
    return GlobalAntialiasingModes.empty() ? nullptr : &GlobalAntialiasingModes.front();
}

void TQMX_D3D_Renderer::SetAntialiasingMode_Wanted(int32_t Value) {
    if (Value == FAntialiasingMode_Wanted) return;
    // Before initialisation there are no availability flags yet, so the index is only checked
    // against the global table and stored; -1 becomes 0. Availability is judged later, in the
    // activation.
    if (!RendererInitialized()) {
        FAntialiasingMode_Wanted = Value >= 0 && Value < int32_t(GlobalAntialiasingModes.size()) ? Value : 0;
        return;
    }
    if (Value < 0 || Value >= int32_t(FAntialiasingModes.size())) Value = 0;
    if (!FAntialiasingModes.empty() && !FAntialiasingModes[size_t(Value)].Available) {
        aaLog(QStringLiteral("Changing antialiasing mode failed: Mode[") + FAntialiasingModes[size_t(Value)].Name +
              QStringLiteral("] is not available"));
        Value = 0;
    }
    // Tested again because Value may have dropped to 0 since the first test: with mode 0 wanted,
    // asking for an unavailable mode 5 ends here and does not re-initialise.
    if (Value == FAntialiasingMode_Wanted) return;
    const TQMX_Renderer_AntialiasingMode* before = GetAntialiasingModePtr(FAntialiasingMode_Wanted);
    const TQMX_Renderer_AntialiasingMode* after = GetAntialiasingModePtr(Value);
    ForceReInitialize(QStringLiteral("Changed antialiasing mode[") + (before ? before->Name : QString()) +
                          QStringLiteral(" ->") + (after ? after->Name : QString()) + u']',
                      false, false, false, 0);
    FAntialiasingMode_Wanted = Value;
}

// Returns true only when one of the two comparisons at the end requested a re-initialisation; the
// fallback from an unavailable mode does not by itself set the result.
bool TQMX_D3D_Renderer::AntialiasingModeSettings_Wanted_Activate() {
    bool result = false;
    // The used record follows the wanted one on every way out.
    const auto copy = qScopeGuard([this] { FAntialiasingModeSettings_Used = FAntialiasingModeSettings_Wanted; });
    int32_t index = FAntialiasingMode_Wanted;
    if (index < 0 || index >= int32_t(FAntialiasingModes.size())) return result;
    if (!FAntialiasingModes[size_t(index)].Available) {
        ForceReInitialize(QStringLiteral("Antialiasing mode wanted[#") + QString::number(index) + QStringLiteral(": ") +
                              FAntialiasingModes[size_t(index)].Description +
                              QStringLiteral("] not available: Switching OFF"),
                          false, false, false, 0);
        // The index is stored as well as the local copy, so the next activation does not run into
        // the same unavailable mode.
        FAntialiasingMode_Wanted = 0;
        index = 0;
    }
    const TQMX_Renderer_AntialiasingMode& entry = FAntialiasingModes[size_t(index)];
    // The same name means the mode itself did not change, so DLSS settings adjusted since then are
    // kept over the table's. They are copied out first because assigning the entry overwrites
    // them.
    const bool keepDLSS = FAntialiasingModeSettings_Wanted.Name == entry.Name;
    const TQMX_Renderer_DLSS_Settings dlss = FAntialiasingModeSettings_Wanted.DLSS_Settings;
    FAntialiasingModeSettings_Wanted = entry;
    if (keepDLSS) FAntialiasingModeSettings_Wanted.DLSS_Settings = dlss;
    const TQMX_Renderer_AntialiasingMode& w = FAntialiasingModeSettings_Wanted;
    // Still holds the state of the previous activation here, since the guard copies the wanted
    // record over it only on leaving. That is what makes the comparisons below meaningful.
    const TQMX_Renderer_AntialiasingMode& u = FAntialiasingModeSettings_Used;
    if (entry.TypeIsMSAA() && !sameSampleDesc(w.MSAA_SampleDesc, u.MSAA_SampleDesc)) {
        ForceReInitialize(QStringLiteral("MSAA mode changed"), false, false, false, 0);
        return result = true;
    }
    if (entry.TypeIsDLSS() && (w.DLSS_Settings.InputScaling != u.DLSS_Settings.InputScaling ||
                               w.DLSS_Settings.ContentIsHDR != u.DLSS_Settings.ContentIsHDR ||
                               w.DLSS_Settings.DepthInverted != u.DLSS_Settings.DepthInverted ||
                               w.DLSS_Settings.EnableSharpening != u.DLSS_Settings.EnableSharpening ||
                               w.DLSS_Settings.EnableAutoExposure != u.DLSS_Settings.EnableAutoExposure)) {
        ForceReInitialize(QStringLiteral("DLSS settings changed"), false, false, false, 0);
        return result = true;
    }
    return result;
}

bool TQMX_D3D_Renderer::AntialiasingModeSettings_Wanted_ToDefault() {
    if (!GlobalAntialiasingModes.empty()) {
        const int32_t index =
            FAntialiasingMode_Wanted >= 0 && FAntialiasingMode_Wanted < int32_t(GlobalAntialiasingModes.size())
                ? FAntialiasingMode_Wanted
                : 0;
        const TQMX_Renderer_AntialiasingMode& d = GlobalAntialiasingModes[size_t(index)];
        // The defaults have to be written before activating: for an unchanged mode name the
        // activation keeps the DLSS settings it finds in the wanted record, and would otherwise
        // keep the adjusted ones.
        FAntialiasingModeSettings_Wanted.DLSS_Settings = d.DLSS_Settings;
        FAntialiasingModeSettings_Wanted.PopuMenuPlaceLineBelow = d.PopuMenuPlaceLineBelow;
    }
    return AntialiasingModeSettings_Wanted_Activate();
}
