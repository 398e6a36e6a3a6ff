// The instance-link client's part of the multi-head projection (of the
// App_NETClient unit, in a file of its own so that the in-process wiring tests
// build it with the media sources' unit without the client).
#include "app/App_NETClient.h"

#include "app/App_Media.h"
#include "app/App_Renderer.h"
#include "foundation/Global_Log.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"

#include <cmath>
#include <memory>
#include <unordered_set>

namespace {

// A multi-head preset of the link's own, made for one head configuration
// from the server (no manager), or a view of a preset of this instance (the
// server's current preset, not owned).
class TLinkMultiheadPreset final : public IMultiheadPreset {
public:
    TLinkMultiheadPreset()
        : FOwned(std::make_unique<TQMX_MultiAdapterPresentationConfiguration_Preset>(nullptr)), FPreset(*FOwned) {
        Live().insert(this);
    }
    explicit TLinkMultiheadPreset(TQMX_MultiAdapterPresentationConfiguration_Preset& View) : FPreset(View) {
        Live().insert(this);
    }
    ~TLinkMultiheadPreset() override { Live().erase(this); }
    // The preset behind one of these (null for any other implementation).
    static TQMX_MultiAdapterPresentationConfiguration_Preset* PresetOf(IMultiheadPreset& Preset) {
        if (!Live().count(&Preset)) return nullptr;
        return &static_cast<TLinkMultiheadPreset&>(Preset).FPreset;
    }

    QString Name() const override { return FPreset.GetName(); }
    void SetName(const QString& Name) override { FPreset.SetName(Name); }
    void AddDescription(const QString& Line) override { FPreset.Description().append(Line); }
    void SetClientSideMark(bool Value) override { FPreset.SetZELLANClientMode(Value); }
    void SetServerSideMark(bool Value) override { FPreset.FZELLANServerMode = Value; }
    int AdaptersCount() const override { return FPreset.GetAdaptersCount(); }
    void SetAdaptersCount(int Count) override { FPreset.SetAdaptersCount(Count); }
    bool StringToPresetMainConfig(QString& Text) override { return FPreset.StringToPresetMainConfig(Text); }
    bool StringToAdapterConfig(int Index, QString& Text) override { return FPreset.StringToAdapterConfig(Index, Text); }
    QString PresetMainConfigToString() const override { return FPreset.PresetMainConfigToString(); }
    QString AdapterConfigToString(int Index) const override { return FPreset.AdapterConfigToString(Index); }
    bool GetHeadFiles(int Index, TMultiheadHeadFiles& Files) const override {
        const auto* head = FPreset.GetAdapterConfig(Index);
        if (!head) return false;
        Files.WARP_Enabled = head->WarpEnabled;
        Files.WARP_Name = head->WarpName;
        for (size_t i = 0; i < 5; ++i) {
            Files.SoftedgeMask_Used[i] = head->ActuallyUsingSoftedgeArea[i];
            Files.SoftedgeMaskWarp_Enabled[i] = head->SoftedgeMaskWarpEnabled[i];
            Files.SoftedgeMaskWarp_Name[i] = head->SoftedgeMaskWarpName[i];
            Files.SoftedgeMask_Name[i] = head->SoftedgeMaskName[i];
        }
        return true;
    }
    void SetHeadFiles(int Index, const TMultiheadHeadFiles& Files) override {
        auto* head = FPreset.GetAdapterConfig(Index);
        if (!head) return;
        head->WarpEnabled = Files.WARP_Enabled;
        head->WarpName = Files.WARP_Name;
        for (size_t i = 0; i < 5; ++i) {
            head->SoftedgeMaskWarpEnabled[i] = Files.SoftedgeMaskWarp_Enabled[i];
            head->SoftedgeMaskWarpName[i] = Files.SoftedgeMaskWarp_Name[i];
            head->SoftedgeMaskName[i] = Files.SoftedgeMask_Name[i];
        }
    }

private:
    // Main thread only, as the link that makes and applies them.
    static std::unordered_set<const IMultiheadPreset*>& Live() {
        static std::unordered_set<const IMultiheadPreset*> live;
        return live;
    }
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset> FOwned;
    // The preset's getters take its access section, hence not const.
    TQMX_MultiAdapterPresentationConfiguration_Preset& FPreset;
};

}  // namespace

// The link's use of the multi-head presets: a received head configuration
// becomes the current preset, marked as a client preset; switching the
// client off gives the preset of the current file back.
void FillNETClientEntries(TMultiheadServices& S) {
    // The server side: its clients' heads show heads of the current preset.
    S.ServerMultiheadPreset = []() -> std::unique_ptr<IMultiheadPreset> {
        auto* presets = MultiheadPresetManager();
        TQMX_MultiAdapterPresentationConfiguration_Preset* current = presets ? presets->CurrentPreset() : nullptr;
        // A preset installed from this instance's own server is no preset of
        // this instance's.
        if (!current || current->GetZELLANClientMode()) return nullptr;
        // A client draws one head with the zoom this instance draws the
        // whole preset with; it cannot work that out from one head.
        if (TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load())
            current->SetViewPortScalingFactorMerker(renderer->CalcViewportScalingFactorForMultiheadPreset(current));
        return std::make_unique<TLinkMultiheadPreset>(*current);
    };
    S.ServerMultiheadPresetChangeTag = [] {
        auto* presets = MultiheadPresetManager();
        TQMX_MultiAdapterPresentationConfiguration_Preset* current = presets ? presets->CurrentPreset() : nullptr;
        return (presets ? presets->LastChangeTAG() : 0) + (current ? current->LastChangeTAG() : 0);
    };

    S.CreateMultiheadPreset = []() -> std::unique_ptr<IMultiheadPreset> {
        return std::make_unique<TLinkMultiheadPreset>();
    };
    S.ApplyClientMultiheadPreset = [](IMultiheadPreset& Preset, bool UpdateGlobalRendererARSettings) {
        TQMX_MultiAdapterPresentationConfiguration_Preset* received = TLinkMultiheadPreset::PresetOf(Preset);
        auto* presets = MultiheadPresetManager();
        if (!received || !presets) return;
        TQMX_D3D_Renderer* renderer = ProgramRenderer() ? ProgramRenderer() : GlobalRenderer.load();
        // The zoom comes with the heads; none (a zero would draw nothing)
        // is worked out here from the one head received.
        if (!(received->FViewPortScalingFactorMerker > 0) || !std::isfinite(received->FViewPortScalingFactorMerker)) {
            const float own = renderer ? renderer->CalcViewportScalingFactorForMultiheadPreset(received) : 1.0f;
            GlobalApplicationHintText(QStringLiteral("Multi-head: the head configuration from the server has no "
                                                     "usable view scaling (") +
                                          QString::number(received->FViewPortScalingFactorMerker) +
                                          QStringLiteral("), using ") + QString::number(own),
                                      true, QStringLiteral("ZEL-NET Client"));
            received->SetViewPortScalingFactorMerker(own);
        }
        presets->InstallLANClientPreset(received);
        // The renderer's half: windowed multi-head on, the viewports
        // adjusted when the server's aspect settings count. The visual
        // output manager owns the renderer once it adopted it.
        if (renderer) {
            renderer->SetUseMultiheadMode(true);
            renderer->SetWindowedMultihead(true);
            if (UpdateGlobalRendererARSettings) renderer->SetNeedsAdjustGlobalViewPort(true);
        }
    };
    S.LeaveClientMultiheadPreset = [] {
        if (auto* presets = MultiheadPresetManager()) presets->LeaveLANClientMode();
    };
    S.UpdateSoftedgeMaskIfUsed = [](const QString& FileName) {
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        TQMX_SoftedgeMaskConfiguration_Manager* masks = renderer ? renderer->SoftedgeMaskManager() : nullptr;
        return masks && masks->UpdateSoftedgeMaskIfUsed(FileName);
    };
}
