// Root signatures and render states of the renderer object.
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include "foundation/Global_Log.h"

using namespace zelgpu;

// Builds the binding layouts and pipeline states that draws and dispatches need. A root signature
// comes first: its parameters are rewired to local range storage, the offset of each range inside
// its table is noted in Offsets, and the device then creates the object. A render state afterwards
// borrows that object through the stored root signature pointer and compiles a graphics or a
// compute pipeline, depending on the description type. Both methods report problems through
// RendererHintText and answer with an HRESULT.
HRESULT TQMX_D3D_Renderer_Foundation::D3D12_Create_RootSignature(
    const QString& DebugName, TQMX_Renderer_D3D12_RootSignature& RootSignature,
    const std::vector<TGpuDescriptorRange>& DescriptorRanges, const std::vector<TGpuRootParameter>& RootParameters,
    const std::vector<TGpuStaticSamplerDesc>& StaticSamplers, uint32_t Flags, uint32_t MaxUnboundedDescriptors) {
    HRESULT hr = E_FAIL;
    // An existing object is kept and the new arguments are ignored, so a changed layout needs
    // RootSignature.RootSignature cleared first.
    if (RootSignature.RootSignature) return S_OK;
    try {
        RootSignature.DebugName = DebugName;
        // Both arrays are copied because the range pointers inside the parameters are rewritten
        // below. The copies must not change size afterwards, since the device reads the ranges
        // through these pointers.
        std::vector<TGpuDescriptorRange> ranges = DescriptorRanges;
        std::vector<TGpuRootParameter> params = RootParameters;
        // Index of the first range not yet claimed by a table. With tables of 2 and 1 ranges, the
        // first takes entries 0 and 1 and the second entry 2; if only 2 ranges were given, the
        // second table would need 3 and the call ends with E_INVALIDARG.
        size_t next = 0;
        for (TGpuRootParameter& p : params) {
            if (p.ParameterType != TGpuRootParameterType::DescriptorTable) continue;
            // The tables take their ranges from the one array in order; an
            // array too short for them is refused, never read past.
            if (next + p.NumDescriptorRanges > ranges.size()) {
                RendererHintText(QStringLiteral("D3D12_Create_RootSignature(") + DebugName +
                                 QStringLiteral(") error: the descriptor tables declare ") +
                                 QString::number(next + p.NumDescriptorRanges) + QStringLiteral(" ranges, ") +
                                 QString::number(ranges.size()) + QStringLiteral(" given"));
                return E_INVALIDARG;
            }
            // Any pointer set by the caller is replaced. An empty table gets null, because next
            // may already equal ranges.size() and indexing there would be out of bounds.
            p.pDescriptorRanges = p.NumDescriptorRanges ? &ranges[next] : nullptr;
            // Offsets count descriptors from the start of their own table, so they restart at 0
            // for each one. Ranges of 3 and then 2 descriptors get the offsets 0 and 3.
            int32_t offset = 0;
            for (uint32_t i = 0; i < p.NumDescriptorRanges; ++i) {
                const TGpuDescriptorRange& r = ranges[next + i];
                // An empty range gets no Offsets entry, yet it still uses up its place in the
                // array.
                if (r.NumDescriptors == 0) continue;
                RootSignature.Offsets.push_back(
                    {r.RangeType, r.NumDescriptors, r.BaseShaderRegister, r.RegisterSpace, offset});
                // Nothing is appended after an unbounded range.
                if (r.NumDescriptors != GPU_DESCRIPTOR_RANGE_UNBOUNDED) offset += int32_t(r.NumDescriptors);
            }
            next += p.NumDescriptorRanges;
        }
        TGpuRootSignatureDesc desc;
        desc.NumParameters = uint32_t(params.size());
        desc.pParameters = params.empty() ? nullptr : params.data();
        desc.NumStaticSamplers = uint32_t(StaticSamplers.size());
        desc.pStaticSamplers = StaticSamplers.empty() ? nullptr : StaticSamplers.data();
        desc.Flags = Flags;
        desc.MaxUnboundedDescriptors = MaxUnboundedDescriptors;
        // Only the version, counts and flags are kept, since the pointers in desc refer to local
        // or caller storage.
        RootSignature.RootSignatureDesc = {D3D_ROOT_SIGNATURE_VERSION_1_1, desc.NumParameters, desc.NumStaticSamplers,
                                           Flags};
        if (!FD3D12_Device) return hr;
        std::string error;
        hr = FD3D12_Device->CreateRootSignature(desc, RootSignature.RootSignature, &error);
        DXCheckResult(hr, false, false,
                      QStringLiteral("D3D12SerializeVersionedRootSignature(") + DebugName + QStringLiteral(")"));
        // The text is shown whenever there is any, whatever hr says.
        if (!error.empty())
            RendererHintText(QStringLiteral("D3D12SerializeVersionedRootSignature(") + DebugName +
                             QStringLiteral(") error: ") + QString::fromStdString(error));
        if (!DebugName.isEmpty() && RootSignature.RootSignature)
            RootSignature.RootSignature->SetName(DebugName.toStdString());
        return hr;
    } catch (...) {
        RendererHintText(QStringLiteral("D3D12_Create_RootSignature(") + DebugName + QStringLiteral(") exception: ") +
                         ExceptionText(std::current_exception()));
        return hr;
    }
}

HRESULT TQMX_D3D_Renderer_Foundation::D3D12_CreateRenderState(TQMX_Renderer_D3D12_RenderState& State,
                                                              TQMX_Renderer_D3D12_RootSignature* SourceRootSignature,
                                                              const QString& _DebugName) {
    HRESULT hr = E_NOINTERFACE;
    State.FDebugName = _DebugName;
    // A null source keeps the root signature set earlier. The pointer is stored, so the record
    // behind it has to outlive its use by State.
    if (SourceRootSignature) State.pRendererRootSignature = SourceRootSignature;
    const QString head = QStringLiteral("TQMX_D3D_Renderer.D3D12_CreateRenderState(") + _DebugName;
    TGpuRootSignature* root =
        State.pRendererRootSignature ? State.pRendererRootSignature->RootSignature.get() : nullptr;
    if (State.StateDesc.Desc_Type == ShaderTypeSet(st_Graphics)) {
        // The renderer's root signature wins over the one in the description, which serves only
        // when there is none.
        if (root) State.StateDesc.Graphics.pRootSignature = root;
        if (!State.StateDesc.Graphics.pRootSignature) {
            RendererHintText(head + QStringLiteral(").CreateGraphicsPipelineState error: "
                                                   "StateDesc.Graphics.pRootSignature = nil"));
            return E_NOINTERFACE;
        }
        // At least one colour target format is required, so a depth-only pipeline is refused here.
        if (State.StateDesc.Graphics.RTVFormats[0] == GPU_FORMAT_UNKNOWN) {
            RendererHintText(head + QStringLiteral(").CreateGraphicsPipelineState error: "
                                                   "StateDesc.Graphics.RTVFormats[0] = UNKNOWN"));
            return E_UNEXPECTED;
        }
        try {
            State.PipelineState.reset();
            hr = FD3D12_Device
                     ? FD3D12_Device->CreateGraphicsPipelineState(State.StateDesc.Graphics, State.PipelineState)
                     : E_FAIL;
        } catch (...) {
            // A throw during creation leaves hr at the E_NOINTERFACE it started with, which
            // already counts as a failure.
            if (!Failed(hr)) hr = E_FAIL;
            RendererHintText(head + QStringLiteral(").CreateGraphicsPipelineState exception: ") +
                             ExceptionText(std::current_exception()));
        }
    } else if (State.StateDesc.Desc_Type == ShaderTypeSet(st_Compute)) {
        if (root) State.StateDesc.Compute.pRootSignature = root;
        if (!State.StateDesc.Compute.pRootSignature) {
            RendererHintText(head + QStringLiteral(").CreateComputePipelineState error: "
                                                   "StateDesc.Compute.pRootSignature = nil"));
            return E_NOINTERFACE;
        }
        try {
            State.PipelineState.reset();
            hr = FD3D12_Device ? FD3D12_Device->CreateComputePipelineState(State.StateDesc.Compute, State.PipelineState)
                               : E_FAIL;
        } catch (...) {
            if (!Failed(hr)) hr = E_FAIL;
            RendererHintText(head + QStringLiteral(").CreateComputePipelineState exception: ") +
                             ExceptionText(std::current_exception()));
        }
    } else {
        // hr is still E_NOINTERFACE here, and that is what the caller gets.
        RendererHintText(head + QStringLiteral(") error: DestRenderState.StateDesc.Desc_Type is wrong"));
    }
    if (State.PipelineState && !_DebugName.isEmpty()) State.PipelineState->SetName(_DebugName.toStdString());
    State.Result_CreateRenderState = hr;
    if (State.PipelineState) State.FIsValid = true;
    return hr;
}
