// The drawing side of command lists: root bindings, render passes, draws
// and dispatches.
#include "platform/gpu/ZelGpuInternal.h"

#include <algorithm>
#include <cstring>

namespace zelgpu {

using TBindingKind = TGpuRootSignature::TImpl::TBindingKind;

// Ends the rendering that OpenRendering began and does nothing when none is open, so callers need
// not check first. Vulkan allows no dispatch or image resolve inside rendering, so those calls
// come through here before they record. The next draw opens rendering again with load operations,
// which keep what was drawn so far.
void TGpuGraphicsCommandList::TImpl::CloseRendering() {
    if (!RenderingOpen) return;
    vkCmdEndRendering(Buffer);
    RenderingOpen = false;
}

// Forgets both the state asked for and the memory of what was recorded, without recording any
// command. A command buffer starts with no inherited state, so a Recorded flag left over from
// earlier use would suppress a command the new recording needs. RenderingOpen is cleared without
// vkCmdEndRendering, so open rendering has to be closed before this runs.
void TGpuGraphicsCommandList::TImpl::ResetDrawState() {
    Graphics = TRootState{};
    Compute = TRootState{};
    Pipeline = nullptr;
    BoundPipeline = VK_NULL_HANDLE;
    BoundLayout = VK_NULL_HANDLE;
    Topology = TGpuPrimitiveTopology::TriangleList;
    VertexBuffers.clear();
    IndexBuffer = {};
    RenderTargets.clear();
    DepthStencil = {};
    Scissors.clear();
    RenderingOpen = false;
    ViewportRecorded = ScissorRecorded = TopologyRecorded = BlendFactorRecorded = false;
    Hints = {};
    DepthSwitchRecorded = BlendSwitchRecorded = false;
    for (float& c : BlendFactor) c = 1.0f;
    RecordedIndexBuffer = VK_NULL_HANDLE;
    // No index format maps to this value, so together with the null buffer it makes the first
    // indexed draw bind its index buffer.
    RecordedIndexType = VK_INDEX_TYPE_MAX_ENUM;
}

void TGpuGraphicsCommandList::TImpl::RecordViewport(const VkViewport& V) {
    if (ViewportRecorded && std::memcmp(&V, &RecordedViewport, sizeof V) == 0) return;
    vkCmdSetViewport(Buffer, 0, 1, &V);
    RecordedViewport = V;
    ViewportRecorded = true;
}

// Same filter as for the viewport. Both PrepareDraw and OpenRendering set scissors through here,
// so RecordedScissor matches the command buffer whichever of them came last.
void TGpuGraphicsCommandList::TImpl::RecordScissor(const VkRect2D& R) {
    if (ScissorRecorded && std::memcmp(&R, &RecordedScissor, sizeof R) == 0) return;
    vkCmdSetScissor(Buffer, 0, 1, &R);
    RecordedScissor = R;
    ScissorRecorded = true;
}

// Only remembers the pipeline; binding waits for the next draw or dispatch. Graphics and compute
// pipelines share this one slot, which is why PrepareDraw and Dispatch each test IsCompute before
// using it.
void TGpuGraphicsCommandList::SetPipelineState(TGpuPipelineState* State) { FImpl->Pipeline = State; }

// A null factor means (1, 1, 1, 1), the same value ResetDrawState sets and the one
// RecordDepthAndBlendSwitches looks for when it turns blends into replacements.
void TGpuGraphicsCommandList::OMSetBlendFactor(const float Factor[4]) {
    for (int i = 0; i < 4; ++i) FImpl->BlendFactor[i] = Factor ? Factor[i] : 1.0f;
}

// Hints stay in force for later draws until they are replaced or the state is reset. They change
// something only for pipelines with dynamic depth or blend switches.
void TGpuGraphicsCommandList::OMSetDrawHints(const TGpuDrawHints& Hints) { FImpl->Hints = Hints; }

// Tables, views and constants are keyed by parameter index, which has meaning only within one
// signature, so a different signature discards them all, along with the memory of the pushed set.
// Setting the same signature again keeps them.
void TGpuGraphicsCommandList::SetGraphicsRootSignature(TGpuRootSignature* RootSignature) {
    if (FImpl->Graphics.Root != RootSignature) FImpl->Graphics = {};
    FImpl->Graphics.Root = RootSignature;
}

void TGpuGraphicsCommandList::SetComputeRootSignature(TGpuRootSignature* RootSignature) {
    if (FImpl->Compute.Root != RootSignature) FImpl->Compute = {};
    FImpl->Compute.Root = RootSignature;
}

namespace {

// Writes into the list's copy of the root constants; nothing reaches the command buffer until
// PushBindings. Without a signature, with null data, or with an index that is not a constants
// parameter, the call has no effect. The signature therefore has to be set before its constants.
void StoreConstants(TGpuGraphicsCommandList::TImpl::TRootState& S, uint32_t Index, uint32_t Num, const void* Data,
                    uint32_t Offset) {
    if (!S.Root || !Data || Index >= S.Root->Impl()->Params.size()) return;
    const auto& p = S.Root->Impl()->Params[Index];
    if (p.Type != TGpuRootParameterType::Constants32Bit) return;
    // Never past the parameter's own constants.
    if (uint64_t(Offset) + Num > p.PushSize / 4) return;
    // Num and Offset count 32-bit values while PushOffset and PushSize count bytes. With
    // PushOffset 16 and Offset 2 the copy starts at byte 24; with PushSize 16 a call of Num 3 at
    // Offset 2 is refused, since 5 exceeds 4.
    uint8_t* to = S.Constants + p.PushOffset + Offset * 4;
    // Values that are already stored leave the dirty flag alone, so repeating them between draws
    // costs no new push.
    if (std::memcmp(to, Data, size_t(Num) * 4) == 0) return;
    std::memcpy(to, Data, size_t(Num) * 4);
    S.ConstantsDirty = true;
}

}  // namespace

void TGpuGraphicsCommandList::SetGraphicsRoot32BitConstants(uint32_t Index, uint32_t Num, const void* Data,
                                                            uint32_t Offset) {
    StoreConstants(FImpl->Graphics, Index, Num, Data, Offset);
}

void TGpuGraphicsCommandList::SetComputeRoot32BitConstants(uint32_t Index, uint32_t Num, const void* Data,
                                                           uint32_t Offset) {
    StoreConstants(FImpl->Compute, Index, Num, Data, Offset);
}

// Keeps just the table's start address. The descriptors behind it are looked up when PushBindings
// runs, and Dirty is what makes the next draw run it.
void TGpuGraphicsCommandList::SetGraphicsRootDescriptorTable(uint32_t Index, TGpuGpuDescriptorHandle Base) {
    FImpl->Graphics.Tables[Index] = Base.ptr;
    FImpl->Graphics.Dirty = true;
}

// Dispatch pushes its bindings every time, whatever Dirty says, so for compute the flag does not
// decide whether they are written.
void TGpuGraphicsCommandList::SetComputeRootDescriptorTable(uint32_t Index, TGpuGpuDescriptorHandle Base) {
    FImpl->Compute.Tables[Index] = Base.ptr;
    FImpl->Compute.Dirty = true;
}

// Root views of all kinds share one map keyed by parameter index. Whether the address becomes a
// uniform or a storage buffer follows from the parameter's type in the signature, not from which
// setter was called.
void TGpuGraphicsCommandList::SetGraphicsRootConstantBufferView(uint32_t Index, uint64_t Location) {
    FImpl->Graphics.Views[Index] = Location;
    FImpl->Graphics.Dirty = true;
}

void TGpuGraphicsCommandList::SetGraphicsRootShaderResourceView(uint32_t Index, uint64_t Location) {
    FImpl->Graphics.Views[Index] = Location;
    FImpl->Graphics.Dirty = true;
}

void TGpuGraphicsCommandList::SetComputeRootConstantBufferView(uint32_t Index, uint64_t Location) {
    FImpl->Compute.Views[Index] = Location;
    FImpl->Compute.Dirty = true;
}

void TGpuGraphicsCommandList::SetComputeRootShaderResourceView(uint32_t Index, uint64_t Location) {
    FImpl->Compute.Views[Index] = Location;
    FImpl->Compute.Dirty = true;
}

// Ends up as a storage buffer, as a root shader resource view does, unless a ray-tracing layout
// declares an acceleration structure at that binding.
void TGpuGraphicsCommandList::SetComputeRootUnorderedAccessView(uint32_t Index, uint64_t Location) {
    FImpl->Compute.Views[Index] = Location;
    FImpl->Compute.Dirty = true;
}

void TGpuGraphicsCommandList::IASetPrimitiveTopology(TGpuPrimitiveTopology Topology) { FImpl->Topology = Topology; }

// Grows the slot array as needed and never shrinks it, so slots outside the given range keep their
// views: three views from slot 2 on an empty list make five slots, the first two empty. The dirty
// flag makes the next prepared draw go through all slots again.
void TGpuGraphicsCommandList::IASetVertexBuffers(uint32_t StartSlot, uint32_t NumViews,
                                                 const TGpuVertexBufferView* pViews) {
    if (!pViews) return;
    if (FImpl->VertexBuffers.size() < StartSlot + NumViews) FImpl->VertexBuffers.resize(StartSlot + NumViews);
    for (uint32_t i = 0; i < NumViews; ++i) FImpl->VertexBuffers[StartSlot + i] = pViews[i];
    FImpl->VertexBuffersDirty = true;
}

// A null view leaves a default one, and DrawIndexedInstanced draws nothing when its address leads
// to no buffer.
void TGpuGraphicsCommandList::IASetIndexBuffer(const TGpuIndexBufferView* pView) {
    FImpl->IndexBuffer = pView ? *pView : TGpuIndexBufferView{};
}

// Closes the current rendering because its attachments are fixed once begun; the next draw opens
// one on the new targets. Nothing is recorded for the new targets here, so setting targets without
// drawing starts no rendering.
void TGpuGraphicsCommandList::OMSetRenderTargets(uint32_t Num, const TGpuCpuDescriptorHandle* pRTs, bool SingleRange,
                                                 const TGpuCpuDescriptorHandle* pDepth) {
    FImpl->CloseRendering();
    FImpl->RenderTargets.clear();
    for (uint32_t i = 0; i < Num && pRTs; ++i) {
        // With SingleRange only the first handle is read and the others follow it in the heap:
        // target 2 lies two slots after pRTs[0]. Otherwise each target has a handle of its own.
        const size_t ptr = SingleRange ? pRTs[0].ptr + i * sizeof(TGpuDescriptorSlot) : pRTs[i].ptr;
        const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(ptr);
        // The slot is copied, so rewriting the heap slot afterwards does not change the bound
        // target. A null handle still takes a place in the list, which keeps the later targets at
        // their own attachment indices.
        FImpl->RenderTargets.push_back(slot ? *slot : TGpuDescriptorSlot{});
    }
    const auto* depth = pDepth ? reinterpret_cast<const TGpuDescriptorSlot*>(pDepth->ptr) : nullptr;
    FImpl->DepthStencil = depth ? *depth : TGpuDescriptorSlot{};
}

// A null pointer clears the list whatever NumRects says. With no scissors, OpenRendering sets one
// that covers the whole target.
void TGpuGraphicsCommandList::RSSetScissorRects(uint32_t NumRects, const TGpuRect* pRects) {
    FImpl->Scissors.assign(pRects, pRects + (pRects ? NumRects : 0));
}

namespace {

using TListImpl = TGpuGraphicsCommandList::TImpl;

// The descriptor slot behind a GPU handle of one of the heaps set on the list.
const TGpuDescriptorSlot* SlotOfGpuHandle(const TListImpl& L, uint64_t Handle, TGpuDescriptorHeap** HeapOut) {
    // Heaps are tried in order and null entries skipped. A handle that lies in none of them gives
    // null, and HeapOut is then left untouched.
    for (TGpuDescriptorHeap* h : L.Heaps) {
        if (!h) continue;
        const uint64_t base = h->GetGPUDescriptorHandleForHeapStart().ptr;
        const uint64_t size = uint64_t(h->GetDesc().NumDescriptors) * sizeof(TGpuDescriptorSlot);
        // The range is half open: the address just past a heap's last descriptor does not belong
        // to it. A heap whose GPU address is zero is passed over.
        if (base && Handle >= base && Handle < base + size) {
            if (HeapOut) *HeapOut = h;
            // Both views of a heap use the same slot spacing, so the byte distance from the GPU
            // start is also the distance from the CPU start.
            const size_t cpu = h->GetCPUDescriptorHandleForHeapStart().ptr + size_t(Handle - base);
            return reinterpret_cast<const TGpuDescriptorSlot*>(cpu);
        }
    }
    return nullptr;
}

}  // namespace

// Writes the bindings of the root signature from the tables and root views
// set on the list (and root constants held in uniform buffers); slots
// without a view are left out, or written as null descriptors where the
// device has them. Ray dispatches bind like compute ones, on the pipeline's
// layout, acceleration structures where its shaders declare them.
void PushBindings(TListImpl& L, TListImpl::TRootState& S, VkPipelineBindPoint Point, const TGpuRaytracingLayout* Rt) {
    // S.Root is read unchecked, so callers must have a root signature set; PrepareDraw and
    // Dispatch test for one before they call.
    auto& rs = *S.Root->Impl();
    const bool compute = Point != VK_PIPELINE_BIND_POINT_GRAPHICS;
    // Three layouts can apply, and the same choice has to hold for the push constants, the set
    // layouts and the bind further down, or the sets would not match the pipeline.
    const VkPipelineLayout layout = Rt ? Rt->Layout : compute ? rs.LayoutCompute : rs.Layout;
    // The whole constant block goes out each time, not just the part that changed. Graphics pushes
    // it only after a change; compute and ray dispatches push it always.
    if (rs.PushBytes && (S.ConstantsDirty || compute))
        vkCmdPushConstants(L.Buffer, layout, VK_SHADER_STAGE_ALL, 0, rs.PushBytes, S.Constants);
    S.ConstantsDirty = false;
    // Root constants held in uniform buffers are bindings too.
    if (!rs.HasBindings || (!compute && !S.Dirty && !(rs.ConstantsInBuffer && rs.ConstantBytes))) return;
    // The scratch vectors live on the list so that their memory is reused from one draw to the
    // next. They are valid only within one call.
    std::vector<VkWriteDescriptorSet>& writes = L.ScratchWrites;
    std::vector<uint32_t>& writeSets = L.ScratchWriteSets;
    std::vector<VkDescriptorImageInfo>& images = L.ScratchImages;
    std::vector<VkDescriptorBufferInfo>& buffers = L.ScratchBuffers;
    writes.clear();
    writeSets.clear();
    images.clear();
    buffers.clear();
    // Never more than one entry per descriptor: the pointers stay valid.
    const size_t cap = rs.DescriptorCount;
    // The writes hold pointers to elements of these vectors. A reallocation would leave the
    // earlier pointers dangling, hence the reservation up front and the size checks against cap
    // before entries are added.
    images.reserve(cap);
    buffers.reserve(cap);
    std::vector<VkAccelerationStructureKHR>& structures = L.ScratchStructures;
    std::vector<VkWriteDescriptorSetAccelerationStructureKHR>& structureWrites = L.ScratchStructureWrites;
    structures.clear();
    structureWrites.clear();
    structures.reserve(cap);
    structureWrites.reserve(cap);
    // An acceleration structure at a binding the ray-tracing shaders declare
    // as one (from a root view or a table slot of one).
    const auto addStructure = [&](uint32_t Set, uint32_t Binding, uint64_t Address, uint32_t Element = 0) {
        // An address with no acceleration structure is left out and its binding stays unwritten.
        const VkAccelerationStructureKHR as = L.Core->AccelerationStructureAt(Address);
        if (!as || structures.size() == cap) return;
        structures.push_back(as);
        VkWriteDescriptorSetAccelerationStructureKHR info{
            VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
        info.accelerationStructureCount = 1;
        info.pAccelerationStructures = &structures.back();
        structureWrites.push_back(info);
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        // For this descriptor type Vulkan reads the handle from the structure chained in pNext,
        // not from the image or buffer pointers.
        w.pNext = &structureWrites.back();
        w.dstBinding = Binding;
        w.dstArrayElement = Element;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        writes.push_back(w);
        writeSets.push_back(Set);
    };
    // A pushed set (set 0 alone) keeps what earlier pushes wrote: only
    // descriptors that differ from it are written.
    const bool incremental = !compute && rs.Pushed;
    // Returns true when the pushed set already holds exactly this descriptor. Otherwise it
    // remembers the new one and returns false, so the caller must go on to write it, or the memory
    // would claim something the set never received. Sets allocated per call start empty, so for
    // them the answer is always false and everything is written.
    const auto unchanged = [&](uint32_t Binding, uint32_t Element, VkDescriptorType Type, uint64_t Object,
                               uint64_t Offset, uint64_t Range, VkImageLayout Layout) {
        if (!incremental) return false;
        const TListImpl::TRootState::TPushed now{Binding, Element, Type, Object, Offset, Range, Layout};
        for (TListImpl::TRootState::TPushed& p : S.PushedSet)
            if (p.Binding == Binding && p.Element == Element) {
                if (p.Type == Type && p.Object == Object && p.Offset == Offset && p.Range == Range &&
                    p.Layout == Layout)
                    return true;
                p = now;
                return false;
            }
        S.PushedSet.push_back(now);
        return false;
    };
    const auto addWrite = [&](uint32_t Set, VkWriteDescriptorSet W) {
        writes.push_back(W);
        writeSets.push_back(Set);
    };
    auto addBuffer = [&](uint32_t Set, uint32_t Binding, VkDescriptorType Type, VkBuffer B, uint64_t Offset,
                         uint64_t Size, uint32_t Element = 0) {
        if (!B || buffers.size() == cap) return;
        // A size of zero binds the rest of the buffer from the offset on.
        const uint64_t range = Size ? Size : VK_WHOLE_SIZE;
        // The check comes before the entry is added, so an unchanged buffer uses neither a place
        // in the scratch vector nor a write.
        if (unchanged(Binding, Element, Type, uint64_t(B), Offset, range, VK_IMAGE_LAYOUT_UNDEFINED)) return;
        buffers.push_back({B, Offset, range});
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = Binding;
        w.dstArrayElement = Element;
        w.descriptorCount = 1;
        w.descriptorType = Type;
        w.pBufferInfo = &buffers.back();
        addWrite(Set, w);
    };
    for (uint32_t p = 0; p < rs.Params.size(); ++p) {
        const auto& param = rs.Params[p];
        if (param.Type == TGpuRootParameterType::Constants32Bit) {
            // Constants that travel as push constants were handled above. Only signatures that
            // keep them in uniform buffers need memory here, and that comes from the list's
            // allocator.
            if (!rs.ConstantsInBuffer || !L.Allocator || !param.PushSize) continue;
            VkBuffer b = VK_NULL_HANDLE;
            VkDeviceSize offset = 0;
            uint8_t* data = nullptr;
            if (!L.Allocator->AllocateUniform(param.PushSize, b, offset, data)) continue;
            // Each call copies the constants into a fresh allocation instead of overwriting the
            // last one, because draws recorded earlier still refer to the old bytes when the list
            // runs.
            std::memcpy(data, S.Constants + param.PushOffset, param.PushSize);
            addBuffer(param.Set, param.Binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, b, offset, param.PushSize);
            continue;
        }
        if (param.Type == TGpuRootParameterType::Cbv || param.Type == TGpuRootParameterType::Srv ||
            param.Type == TGpuRootParameterType::Uav) {
            // A parameter that was never set on this list has no entry and its binding is not
            // written.
            auto it = S.Views.find(p);
            if (it == S.Views.end()) continue;
            if (Rt && Rt->IsAccelerationStructure(param.Set, param.Binding)) {
                addStructure(param.Set, param.Binding, it->second);
                continue;
            }
            uint64_t offset = 0;
            TGpuResource* r = BufferOfAddress(*L.Core, it->second, &offset);
            if (!r) continue;
            const bool cbv = param.Type == TGpuRootParameterType::Cbv;
            // A root view carries an address but no size, so it reaches to the end of its buffer,
            // with constant views capped at 65536 bytes. At offset 256 in a buffer of 100000
            // bytes, 99744 are left: a storage view gets them all, a constant view 65536.
            const uint64_t left = r->SizeInBytes() - offset;
            addBuffer(param.Set, param.Binding,
                      cbv ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, r->Impl()->Buffer,
                      offset, cbv ? std::min<uint64_t>(left, 65536) : left);
            continue;
        }
        auto it = S.Tables.find(p);
        if (it == S.Tables.end()) continue;
        for (const auto& range : param.Ranges)
            for (uint32_t k = 0; k < range.Count; ++k) {
                const uint64_t handle = it->second + uint64_t(range.OffsetInTable + k) * sizeof(TGpuDescriptorSlot);
                const TGpuDescriptorSlot* slot = SlotOfGpuHandle(L, handle, nullptr);
                // The element, and the register's binding of its own when it has one.
                for (uint32_t pass = 0; pass < (k >= 1 && k <= range.Aliases ? 2u : 1u); ++pass) {
                    // With Binding 4, Count 3 and Aliases 2, k = 0 writes only element 0 of
                    // binding 4. k = 1 writes element 1 of binding 4 and element 0 of binding 5,
                    // and k = 2 does the same with element 2 and binding 6.
                    const uint32_t binding = pass ? range.Binding + k : range.Binding;
                    const uint32_t element = pass ? 0 : k;
                    if (images.size() == cap) continue;
                    if (Rt && Rt->IsAccelerationStructure(range.Set, binding)) {
                        // For these slots Offset holds the address of the acceleration structure.
                        // A slot of another kind is skipped, because the shader's declared type
                        // admits no image or buffer here.
                        if (slot && slot->Dimension == TGpuViewDimension::RaytracingAccelerationStructure)
                            addStructure(range.Set, binding, slot->Offset, element);
                        continue;
                    }
                    if (range.Kind == TBindingKind::Sampler) {
                        // A slot without a sampler reads with the default one
                        // (linear, clamped).
                        VkSampler sampler = slot && slot->Kind == TGpuDescriptorKind::Sampler
                                                ? VkSampler(slot->Sampler)
                                                : L.Core->SamplerOf(TGpuSamplerDesc{});
                        if (!sampler) continue;
                        if (unchanged(binding, element, VK_DESCRIPTOR_TYPE_SAMPLER, uint64_t(sampler), 0, 0,
                                      VK_IMAGE_LAYOUT_UNDEFINED))
                            continue;
                        images.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                        w.dstBinding = binding;
                        w.dstArrayElement = element;
                        w.descriptorCount = 1;
                        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
                        w.pImageInfo = &images.back();
                        addWrite(range.Set, w);
                        continue;
                    }
                    if (range.Kind == TBindingKind::UniformBuffer) {
                        // The slot brings its own offset and size, unlike a root view, which runs
                        // to the end of the buffer or to the cap.
                        if (slot && slot->Resource && slot->Resource->Impl()->Buffer)
                            addBuffer(range.Set, binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                      slot->Resource->Impl()->Buffer, slot->Offset, slot->Size, element);
                        continue;
                    }
                    const bool storage = range.Kind == TBindingKind::StorageImage;
                    VkImageView view = VK_NULL_HANDLE;
                    // This layout stays only when the slot has no image, for a null descriptor. A
                    // real image takes the layout that its recorded state implies, which must be
                    // the one it is in when the draw runs.
                    VkImageLayout layout = storage ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
                    if (slot && slot->Resource && slot->Resource->Impl()->Image) {
                        TGpuResource::TImpl& res = *slot->Resource->Impl();
                        // A storage image descriptor covers a single mip level, so a writable view
                        // takes just the slot's first.
                        const uint32_t mipCount = storage ? 1 : (slot->MipCount == 0xFFFFFFFFu ? 64 : slot->MipCount);
                        view = res.ViewFor(slot->Format, slot->Mip, slot->FirstSlice, mipCount, !storage);
                        layout = LayoutOfState(res.RecordedState);
                    }
                    // Empty and null slots read as zero where the device allows it.
                    if (!view && !L.Core->NullDescriptors) continue;
                    const VkDescriptorType type =
                        storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                    if (unchanged(binding, element, type, uint64_t(view), 0, 0, layout)) continue;
                    images.push_back({VK_NULL_HANDLE, view, layout});
                    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                    w.dstBinding = binding;
                    w.dstArrayElement = element;
                    w.descriptorCount = 1;
                    w.descriptorType = type;
                    w.pImageInfo = &images.back();
                    addWrite(range.Set, w);
                }
            }
    }
    // Static samplers come from the signature and need no call on the list. In a pushed set they
    // are written once and then found unchanged until the memory of the set is cleared.
    for (size_t i = 0; i < rs.StaticSamplerBindings.size() && images.size() < cap; ++i) {
        if (unchanged(rs.StaticSamplerBindings[i].second, 0, VK_DESCRIPTOR_TYPE_SAMPLER, uint64_t(rs.Samplers[i]), 0, 0,
                      VK_IMAGE_LAYOUT_UNDEFINED))
            continue;
        images.push_back({rs.Samplers[i], VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstBinding = rs.StaticSamplerBindings[i].second;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        w.pImageInfo = &images.back();
        addWrite(rs.StaticSamplerBindings[i].first, w);
    }
    // Reached with nothing to write when each descriptor matches the pushed set; the earlier push
    // then stays in effect.
    if (writes.empty()) return;
    if (!compute && rs.Pushed) {
        // Pushed descriptors go straight into the command buffer as set 0, so no set is allocated
        // and dstSet may stay null.
        L.Core->PushDescriptorSet(L.Buffer, Point, rs.Layout, 0, uint32_t(writes.size()), writes.data());
        return;
    }
    // Per-draw sets from the list's allocator, one per space in use.
    for (uint32_t set = 0; set < rs.SetCount; ++set) {
        if (!rs.SetHasBindings[set]) continue;
        const VkDescriptorSetLayout setLayout = Rt        ? Rt->SetLayouts[set]
                                                : compute ? rs.SetLayoutsCompute[set]
                                                          : rs.SetLayouts[set];
        // A new set is taken each time, since one already bound by recorded commands must not be
        // updated before they have run. Without an allocator, or when it yields no set, this space
        // is left unbound.
        VkDescriptorSet vkSet = L.Allocator ? L.Allocator->AllocateSet(setLayout) : VK_NULL_HANDLE;
        if (!vkSet) continue;
        std::vector<VkWriteDescriptorSet>& ofSet = L.ScratchOfSet;
        ofSet.clear();
        for (size_t i = 0; i < writes.size(); ++i)
            if (writeSets[i] == set) {
                ofSet.push_back(writes[i]);
                // The writes were built before the set existed, so its handle is filled in on the
                // copy.
                ofSet.back().dstSet = vkSet;
            }
        if (!ofSet.empty()) vkUpdateDescriptorSets(L.Core->Device, uint32_t(ofSet.size()), ofSet.data(), 0, nullptr);
        vkCmdBindDescriptorSets(L.Buffer, Point, layout, set, 1, &vkSet, 0, nullptr);
    }
}

namespace {

// Opens rendering into the bound targets when it is not open yet.
bool OpenRendering(TListImpl& L) {
    // Consecutive draws share one rendering until something closes it.
    if (L.RenderingOpen) return true;
    std::vector<VkRenderingAttachmentInfo> colors;
    uint32_t width = 0, height = 0;
    for (const TGpuDescriptorSlot& s : L.RenderTargets) {
        // A slot that is not a render target keeps a null image view. It still counts as an
        // attachment, which Vulkan ignores for writes, so the targets after it keep their shader
        // output index.
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (s.Resource && s.Kind == TGpuDescriptorKind::Rtv) {
            auto& im = *s.Resource->Impl();
            a.imageView = im.ViewFor(s.Format, s.Mip, s.FirstSlice);
            a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // Each mip level halves the size but never goes below one: a width of 5 at mip 3 would
            // shift to 0 and becomes 1.
            width = std::max<uint32_t>(1, uint32_t(im.Desc.Width >> s.Mip));
            height = std::max<uint32_t>(1, im.Desc.Height >> s.Mip);
        }
        // Load and store are needed because one pass of drawing may be split into several
        // renderings, for example by a dispatch in between; each part has to continue on the
        // earlier result.
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        colors.push_back(a);
    }
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    const bool hasDepth = L.DepthStencil.Resource && L.DepthStencil.Kind == TGpuDescriptorKind::Dsv;
    if (hasDepth) {
        auto& im = *L.DepthStencil.Resource->Impl();
        depth.imageView = im.ViewFor(L.DepthStencil.Format, L.DepthStencil.Mip, 0);
        depth.imageLayout = LayoutOfState(im.RecordedState);
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The depth target sets the size only when no colour target did, as in a depth-only pass.
        if (!width) {
            width = uint32_t(im.Desc.Width);
            height = im.Desc.Height;
        }
    }
    // Without a single usable target there is nothing to render into; PrepareDraw then gives up
    // and the draw is dropped.
    if (!width) return false;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {width, height}};
    info.layerCount = 1;
    info.colorAttachmentCount = uint32_t(colors.size());
    info.pColorAttachments = colors.data();
    if (hasDepth) {
        info.pDepthAttachment = &depth;
        // The stencil attachment shares the depth view and is given only for the format that has
        // stencil bits.
        if (L.DepthStencil.Resource->Impl()->Desc.Format == GPU_FORMAT_D24_UNORM_S8_UINT)
            info.pStencilAttachment = &depth;
    }
    vkCmdBeginRendering(L.Buffer, &info);
    L.RenderingOpen = true;
    // Without a scissor the whole target is drawn on.
    if (L.Scissors.empty()) L.RecordScissor({{0, 0}, {width, height}});
    return true;
}

// The depth test and writes, and the blend enables, of a pipeline that takes
// them as dynamic state: the pipeline's own, less what the draw hints leave
// out (a depth nothing reads is not written, and a test that cannot reject
// not made; an opaque source replaces where blending would give it anyway)
// and the blends that a blend factor of (1, 1, 1, 1) makes a replacement.
void RecordDepthAndBlendSwitches(TListImpl& L) {
    const TGpuPipelineState::TImpl& p = *L.Pipeline->Impl();
    if (p.DynamicDepth) {
        const bool unread = L.Hints.DepthUnread;
        // An always-passing test still has to stay enabled while depth is written, because Vulkan
        // writes no depth with the test off. It is dropped only when the depth is unread too, and
        // in that case the write is off as well.
        const bool test = !(unread && p.DepthAlways);
        const bool write = p.DepthWrite && !unread;
        if (!L.DepthSwitchRecorded || test != L.RecordedDepthTest) vkCmdSetDepthTestEnable(L.Buffer, test);
        if (!L.DepthSwitchRecorded || write != L.RecordedDepthWrite) vkCmdSetDepthWriteEnable(L.Buffer, write);
        L.RecordedDepthTest = test;
        L.RecordedDepthWrite = write;
        L.DepthSwitchRecorded = true;
    }
    if (p.DynamicBlend) {
        const uint32_t count = std::min<uint32_t>(p.NumRenderTargets, 8);
        // The targets' count in the upper half: each of them is recorded.
        uint32_t blended = L.Hints.OpaqueSource ? p.BlendEnables & ~p.ReplacesWhenOpaque : p.BlendEnables;
        const float* f = L.BlendFactor;
        if (f[0] == 1.0f && f[1] == 1.0f && f[2] == 1.0f && f[3] == 1.0f) blended &= ~p.ReplacesAtFactorOne;
        // One target with blending gives 0x10001, two targets with only the first blended 0x20001.
        // The low bits agree, yet the values differ, so the switch of the second target gets
        // recorded.
        const uint32_t enables = blended | count << 16;
        if (!L.BlendSwitchRecorded || enables != L.RecordedBlendEnables) {
            VkBool32 on[8] = {};
            for (uint32_t i = 0; i < count; ++i) on[i] = (enables >> i) & 1u;
            L.Core->CmdSetColorBlendEnable(L.Buffer, 0, count, on);
        }
        // Stored even when no command was needed, in which case it equals the old value.
        L.RecordedBlendEnables = enables;
        L.BlendSwitchRecorded = true;
    }
}

bool PrepareDraw(TListImpl& L) {
    // Everything a draw requires is checked before any command is recorded, so a refused draw
    // leaves the command buffer and the dirty flags as they were.
    if (!L.Recording || !L.Pipeline || L.Pipeline->IsCompute() || !L.Graphics.Root) return false;
    if (!OpenRendering(L)) return false;
    // Bound state persists between draws of a list: only changes are recorded.
    VkPipeline p = L.Pipeline->Impl()->Pipeline;
    if (p != L.BoundPipeline) {
        vkCmdBindPipeline(L.Buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        // A pipeline with its own (static) blend constants replaces the
        // recorded ones.
        if (!L.Pipeline->Impl()->UsesBlendFactor) L.BlendFactorRecorded = false;
        // So do one's own depth and blend switches.
        if (!L.Pipeline->Impl()->DynamicDepth) L.DepthSwitchRecorded = false;
        if (!L.Pipeline->Impl()->DynamicBlend) L.BlendSwitchRecorded = false;
        // A pipeline of another layout may disturb the pushed set and constants.
        if (L.Pipeline->Impl()->Layout != L.BoundLayout) {
            L.Graphics.PushedSet.clear();
            L.Graphics.Dirty = L.Graphics.ConstantsDirty = true;
        }
        // Updated only with a pipeline change, since the layout comes with the pipeline.
        L.BoundLayout = L.Pipeline->Impl()->Layout;
    }
    L.BoundPipeline = p;
    // Y of clip space points up, as in the design's pipeline: the viewport
    // is flipped (a negative height) so that +1 is the top row.
    VkViewport v{0, 1, 1, -1, 0, 1};
    // Only the first viewport is used. With TopLeftY 0 and Height 720 it becomes y = 720 and
    // height -720, so clip-space +1 lands on row 0 and -1 on row 720.
    if (!L.Viewports.empty()) {
        const TGpuViewport& g = L.Viewports[0];
        v = {g.TopLeftX, g.TopLeftY + g.Height, g.Width, -g.Height, g.MinDepth, g.MaxDepth};
    }
    L.RecordViewport(v);
    if (!L.Scissors.empty()) {
        const TGpuRect& r = L.Scissors[0];
        // Vulkan rejects negative scissor offsets, so the corner is clamped and the size measured
        // from the clamped corner: left -10 and right 100 give x = 0 and width 100. A rectangle
        // with right before left becomes empty instead of wrapping to a huge unsigned width.
        const int32_t x = std::max(0, r.left), y = std::max(0, r.top);
        L.RecordScissor({{x, y}, {uint32_t(std::max(0, r.right - x)), uint32_t(std::max(0, r.bottom - y))}});
    }
    const VkPrimitiveTopology topology = TopologyOf(L.Topology);
    if (!L.TopologyRecorded || topology != L.RecordedTopology) vkCmdSetPrimitiveTopology(L.Buffer, topology);
    L.RecordedTopology = topology;
    L.TopologyRecorded = true;
    // Pipelines with blend constants of their own are left alone here.
    if (L.Pipeline->Impl()->UsesBlendFactor &&
        (!L.BlendFactorRecorded || std::memcmp(L.BlendFactor, L.RecordedBlendFactor, sizeof L.BlendFactor) != 0)) {
        vkCmdSetBlendConstants(L.Buffer, L.BlendFactor);
        std::memcpy(L.RecordedBlendFactor, L.BlendFactor, sizeof L.BlendFactor);
        L.BlendFactorRecorded = true;
    }
    // Runs after the pipeline bind, which may have cleared the Recorded flags that it relies on.
    RecordDepthAndBlendSwitches(L);
    for (uint32_t i = 0; L.VertexBuffersDirty && i < L.VertexBuffers.size(); ++i) {
        uint64_t offset = 0;
        TGpuResource* r = BufferOfAddress(*L.Core, L.VertexBuffers[i].BufferLocation, &offset);
        // An empty slot, or an address in no known buffer, is passed over, and its index i stays
        // in step with the pipeline's binding number.
        if (!r) continue;
        VkBuffer b = r->Impl()->Buffer;
        const VkDeviceSize o = offset;
        const VkDeviceSize stride = L.VertexBuffers[i].StrideInBytes;
        // Bound to the buffer's end, not to the view's size: the CPU driver
        // makes a buffer object of its own for every binding with a size
        // short of the end and never frees the last one a command list
        // leaves bound (some 500 bytes for every list it runs). The draws
        // read only the vertices they are given, which lie inside the view.
        vkCmdBindVertexBuffers2(L.Buffer, i, 1, &b, &o, nullptr, &stride);
    }
    L.VertexBuffersDirty = false;
    // Comes after the pipeline section on purpose: a change of layout there marks both flags, and
    // this push then restores the bindings. PushBindings clears ConstantsDirty itself, Dirty is
    // cleared below.
    if (L.Graphics.Dirty || L.Graphics.ConstantsDirty) PushBindings(L, L.Graphics, VK_PIPELINE_BIND_POINT_GRAPHICS);
    L.Graphics.Dirty = false;
    return true;
}

}  // namespace

void TGpuGraphicsCommandList::DrawInstanced(uint32_t VertexCount, uint32_t InstanceCount, uint32_t StartVertex,
                                            uint32_t StartInstance) {
    // Work goes up even when the draw is then refused, so it counts calls made, not commands
    // recorded.
    ++FImpl->Work;
    if (!PrepareDraw(*FImpl)) return;
    vkCmdDraw(FImpl->Buffer, VertexCount, InstanceCount, StartVertex, StartInstance);
}

void TGpuGraphicsCommandList::DrawIndexedInstanced(uint32_t IndexCount, uint32_t InstanceCount, uint32_t StartIndex,
                                                   int32_t BaseVertex, uint32_t StartInstance) {
    ++FImpl->Work;
    uint64_t offset = 0;
    TGpuResource* r = BufferOfAddress(*FImpl->Core, FImpl->IndexBuffer.BufferLocation, &offset);
    // The index buffer is looked up first, so an indexed draw without one neither opens rendering
    // nor records any state.
    if (!r || !PrepareDraw(*FImpl)) return;
    TListImpl& L = *FImpl;
    const VkBuffer buffer = r->Impl()->Buffer;
    // Any format other than R16 is read as 32-bit indices.
    const VkIndexType type = L.IndexBuffer.Format == GPU_FORMAT_R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
    if (buffer != L.RecordedIndexBuffer || offset != L.RecordedIndexOffset || type != L.RecordedIndexType)
        vkCmdBindIndexBuffer(L.Buffer, buffer, offset, type);
    L.RecordedIndexBuffer = buffer;
    L.RecordedIndexOffset = offset;
    L.RecordedIndexType = type;
    vkCmdDrawIndexed(FImpl->Buffer, IndexCount, InstanceCount, StartIndex, BaseVertex, StartInstance);
}

void TGpuGraphicsCommandList::Dispatch(uint32_t X, uint32_t Y, uint32_t Z) {
    ++FImpl->Work;
    // Rendering is closed before the checks, so it ends even if the dispatch turns out to have no
    // usable pipeline or signature.
    FImpl->CloseRendering();
    auto& L = *FImpl;
    if (!L.Recording || !L.Pipeline || !L.Pipeline->IsCompute() || !L.Compute.Root) return;
    // Compute has its own bind point, so the graphics pipeline stays bound and BoundPipeline
    // remains correct.
    vkCmdBindPipeline(L.Buffer, VK_PIPELINE_BIND_POINT_COMPUTE, L.Pipeline->Impl()->Pipeline);
    PushBindings(L, L.Compute, VK_PIPELINE_BIND_POINT_COMPUTE);
    vkCmdDispatch(L.Buffer, X, Y, Z);
}

void TGpuGraphicsCommandList::ResolveSubresource(TGpuResource* Dst, uint32_t DstSub, TGpuResource* Src, uint32_t SrcSub,
                                                 TGpuFormat) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    if (!FImpl->Recording || !Dst || !Src || !Dst->Impl()->Image || !Src->Impl()->Image) return;
    auto& d = *Dst->Impl();
    auto& s = *Src->Impl();
    VkImageResolve r{};
    const uint32_t dm = std::max<uint32_t>(1, d.Desc.MipLevels), sm = std::max<uint32_t>(1, s.Desc.MipLevels);
    // A subresource number runs through the mips of a slice before the next slice: with 3 mips,
    // number 7 is mip 1 (7 % 3) of layer 2 (7 / 3). Source and destination each use their own mip
    // count, taken as at least one to avoid dividing by zero.
    r.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, SrcSub % sm, SrcSub / sm, 1};
    r.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, DstSub % dm, DstSub / dm, 1};
    // The smaller of the two sizes in each direction keeps the region inside both images.
    r.extent = {std::min<uint32_t>(uint32_t(d.Desc.Width), uint32_t(s.Desc.Width)),
                std::min<uint32_t>(d.Desc.Height, s.Desc.Height), 1};
    vkCmdResolveImage(FImpl->Buffer, s.Image, LayoutOfState(s.RecordedState), d.Image, LayoutOfState(d.RecordedState),
                      1, &r);
}

// The resource is not looked at: a single global memory barrier stands for it, which waits for
// more than the one resource would need. Rendering is closed first, as Vulkan restricts barriers
// inside it.
void TGpuGraphicsCommandList::UAVBarrier(TGpuResource*) {
    ++FImpl->Work;
    FImpl->CloseRendering();
    if (!FImpl->Recording) return;
    MemoryBarrier(FImpl->Buffer, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                  VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

}  // namespace zelgpu
