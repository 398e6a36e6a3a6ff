/*
 * Chooses, for a numbered pass of a shader technique, the render targets, depth buffer and UAVs it
 * writes, and works out the sizes, formats and indexes of the technique's intermediate targets.
 * TQMX_PassTargetSources supplies the candidate surfaces, and TQMX_PassTargetState carries the
 * current choice plus the indexes of the choice before it. QMX_ChoosePassTargets moves that state
 * on by one pass, so passes have to be chosen in drawing order. The UAV choice adds to the same
 * state and comes after the target choice, which resets it. The other functions derive from state
 * and settings what a pass can read from its predecessor, or which multisampled surfaces need
 * resolving.
 */
#include "scene/QMX_D3D_Image_Passes.h"

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <algorithm>
#include <cmath>

namespace {

// Logging is optional: without a callback the text is dropped, while callers still return their
// error code.
void logLine(const TQMX_PassTargetSources& S, const QString& Text) {
    if (S.Log) S.Log(Text);
}

// Leaves the bracket after the target number open, so the text a caller appends has to begin with
// the closing one.
QString entryText(const TQMX_PassTargetSources& S, int32_t Pass, int32_t k) {
    return S.ObjectName + QStringLiteral(".Draw.Check_SetCurrentPass_RTs_UAVs(P:") + QString::number(Pass) +
           QStringLiteral(", RT#") + QString::number(k);
}

// Gives 0, the unknown format, for a missing surface as well as for a missing callback, so callers
// can pass empty target entries straight in.
DXGI_FORMAT formatOf(const TQMX_PassTargetSources& S, const TQMX_Renderer_Surface* Surface) {
    if (!Surface || !S.FormatOf) return 0;
    return S.FormatOf(Surface);
}

// A pass before the last one can also count as final through RenderToFinalTarget. The depth buffer
// code below still tells the two cases apart.
bool isFinalTargetPass(const TQMX_D3D12_Shader_Technique_Settings& T, int32_t Pass,
                       const TQMX_D3D12_Shader_Technique_Pass_Settings& P) {
    return Pass == T.NumPasses - 1 || P.RenderToFinalTarget;
}

}  // namespace

// Returns 0 when the targets are chosen, the positive value 1 when there is nothing to draw into,
// and E_ABORT for a bad pass or index. The 1 is not a failure to a caller that tests for negative
// results. After an E_ABORT from the target loop, entries chosen before the bad one are still in
// State. Table may be null; it is used just to correct the target count.
HRESULT QMX_ChoosePassTargets(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                              const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                              TQMX_D3D_ShaderPasses_RTs_DB_Array* Table) {
    State.RT_Texture.fill(nullptr);
    State.RT_Surface.fill(nullptr);
    State.Depthbuffer = nullptr;
    State.NumRTs = 0;
    State.UsesMotionVectors = false;
    if (Pass < 0 || Pass >= int32_t(Technique.ShaderPassSettings.size())) return E_ABORT;
    const TQMX_D3D12_Shader_Technique_Pass_Settings& P = Technique.ShaderPassSettings[size_t(Pass)];

    // Leaves before the index history is moved, so a skipped pass does not replace what the last
    // chosen pass wrote.
    if (Sources.SecondCameraSetAfterFirstDraw) return 1;

    // The old indexes have to be saved before they are cleared. QMX_PassBeforeTexIndexes compares
    // both sets to find out which target the pass before wrote.
    State.PrevRTIndex = State.RTIndex;
    State.RTIndex.fill(-1);
    State.PrevDepthIndex = State.DepthIndex;

    const bool finalPass = isFinalTargetPass(Technique, Pass, P);
    // Such a pass writes one target whatever its own target list says. Without a buffer for this
    // draw it ends with 1 and no targets.
    if (P.IsMotionVectorsPass) {
        State.UsesMotionVectors = true;
        if (Sources.MotionVectorBuffer) {
            State.RT_Surface[0] = Sources.MotionVectorBuffer;
            State.RT_Texture[0] = Sources.MotionVectorBuffer->SourceTexturePtr;
            State.Depthbuffer = Sources.FinalDepthbuffer;
        }
        if (!State.RT_Surface[0]) return 1;
        State.NumRTs = 1;
        return 0;
    }

    if (!P.IsRaytracingPass) {
        // The clamp keeps k inside the fixed-size target arrays even if the settings hold a
        // negative or too large count.
        const int32_t n = std::clamp(P.NumRTs, 0, QMX_Shader_MaxRTs);
        State.NumRTs = n;
        // Lets target 0 of a 3D pass go to the final target without being named as such. For
        // example, RT[0] = 2 in the last 3D pass draws to FinalRendertarget, not to slot 2. The
        // motion vector and level values are tested earlier in the loop, so they win over this
        // rule.
        const bool firstToFinal =
            P.Render3D && (finalPass || P.RT[0] == SRT_SlotIndex_FinalRT || P.RT[0] <= SRT_SlotIndex_None);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t v = P.RT[k];
            if (v == SRT_SlotIndex_MotionVectors) {
                State.UsesMotionVectors = true;
                // Without a buffer the target stays null and the loop goes on. UsesMotionVectors
                // is set regardless, which keeps the joining step at the end from adding the
                // buffer a second time.
                if (Sources.MotionVectorBuffer) {
                    State.RT_Surface[size_t(k)] = Sources.MotionVectorBuffer;
                    State.RT_Texture[size_t(k)] = Sources.MotionVectorBuffer->SourceTexturePtr;
                    State.Depthbuffer = Sources.FinalDepthbuffer;
                }
            } else if (v <= SRT_SlotIndex_ImageRT && v >= SRT_SlotIndex_Mask2RT) {
                State.RTIndex[size_t(k)] = v;
                const int32_t level = -(v + 3);  // -3, -4, -5: levels 0, 1, 2
                TQMX_Renderer_Surface* rt = Sources.LevelRTSurface[size_t(level)];
                // A missing level surface ends the choice, since the pass asked for that level by
                // name and no other target could stand for it.
                if (!rt) {
                    logLine(Sources, entryText(Sources, Pass, k) +
                                         QStringLiteral(") error: RT-Tex-Index out of range (") + QString::number(v) +
                                         QStringLiteral(")"));
                    return E_ABORT;
                }
                State.RT_Surface[size_t(k)] = rt;
                State.RT_Texture[size_t(k)] = rt->SourceTexturePtr;
                // A level's own depth buffer replaces one set by an earlier target. If the level
                // has none, Depthbuffer is left as it was, and the depth step below may still fill
                // it.
                if (Sources.LevelRTDepthbuffer[size_t(level)])
                    State.Depthbuffer = Sources.LevelRTDepthbuffer[size_t(level)];
            } else if (v == SRT_SlotIndex_FinalRT || (k == 0 && firstToFinal)) {
                State.RTIndex[size_t(k)] = v;
                State.RT_Surface[size_t(k)] = Sources.FinalRendertarget;
                State.RT_Texture[size_t(k)] =
                    Sources.FinalRendertarget ? Sources.FinalRendertarget->SourceTexturePtr : nullptr;
                // Keeps a depth buffer that an earlier target brought along, so the order of the
                // targets in the pass matters here.
                if (!State.Depthbuffer) State.Depthbuffer = Sources.FinalDepthbuffer;
            } else {
                // What is left must be a plain slot number. Negative values that matched none of
                // the special cases end here too.
                if (v < 0 || v >= SRT_SlotCount_All) {
                    logLine(Sources, entryText(Sources, Pass, k) + QStringLiteral(") error: RT-Index  out of range (") +
                                         QString::number(v) + QStringLiteral(")"));
                    return E_ABORT;
                }
                // Slots and arrays are numbered differently: SRT_Index turns the slot into the
                // position in the SRT lists. A slot without a target, marked by a negative index,
                // is rejected below.
                const int32_t index = Sources.SRT_Index[size_t(v)];
                State.RTIndex[size_t(k)] = index;
                if (index < 0 || index >= SRT_SlotCount_All) {
                    logLine(Sources, entryText(Sources, Pass, k) +
                                         QStringLiteral(") error: SourceIndex_ShaderRendertargetTexture[") +
                                         QString::number(v) + QStringLiteral("] out of range (=") +
                                         QString::number(index) + QStringLiteral(")"));
                    return E_ABORT;
                }
                // The lists may have different lengths, for instance no multisampled surfaces at
                // all, so a position past the end reads as null instead of out of bounds.
                const auto at = [index](const auto& List) {
                    return size_t(index) < List.size() ? List[size_t(index)] : nullptr;
                };
                TQMX_Renderer_Surface* msaa = at(Sources.SRT_SurfaceMultisampled);
                // For a multisampled target RT_Texture stays null. QMX_PrecedingPassResolves later
                // pairs this surface with the plain one from the same index.
                if (P.Render3D && !P.MultisamplingOFF && msaa) {
                    State.RT_Surface[size_t(k)] = msaa;
                } else {
                    State.RT_Texture[size_t(k)] = at(Sources.SRT_Texture);
                    State.RT_Surface[size_t(k)] = at(Sources.SRT_Surface);
                }
            }
        }
    }

    // The pass's depth buffer.
    State.DepthIndex = -1;
    // Runs only if no target brought its own depth buffer. DepthIndex stays -1 unless one of the
    // technique's own buffers is taken, so -1 also covers the final depth buffer and no depth at
    // all.
    if (!State.Depthbuffer && P.Render3D && !P.DepthBufferOFF) {
        const int32_t count = int32_t(Sources.SRT_Depthbuffer.size());
        int32_t index = -1;
        if (count > 0) {
            // Slots 0 and 1 name a kept buffer with its own index. With another value, say 3, a
            // normal pass shares buffer 0, while a final pass gets -1 and thereby the final depth
            // buffer.
            const int32_t s = P.KeepDepthBufferTexAtSlot;
            if (s == 0 || s == 1)
                index = Sources.SRT_SourceIndexSlot_DB[size_t(s)];
            else
                index = finalPass ? -1 : 0;
            // Too high an index is logged and lowered to the last buffer; the pass is still drawn.
            if (index > count - 1) {
                logLine(Sources, Sources.ObjectName + QStringLiteral(".Draw.SetCurrentPassShaderRendertarget(P:") +
                                     QString::number(Pass) +
                                     QStringLiteral(") error: SourceIndex_ShaderRendertargetDepthbuffer(=") +
                                     QString::number(index) + QStringLiteral(") > High(Shader_Depthbuffers)(=") +
                                     QString::number(count - 1) + QStringLiteral(")"));
                index = count - 1;
            }
        }
        // The last pass takes the final depth buffer even if it names a kept slot. An earlier pass
        // flagged RenderToFinalTarget can still use a kept buffer.
        if (Pass != Technique.NumPasses - 1 && index >= 0 && index < count) {
            State.Depthbuffer = Sources.SRT_Depthbuffer[size_t(index)];
            State.DepthIndex = index;
        } else {
            State.Depthbuffer = Sources.FinalDepthbuffer;
        }
    }

    // The draw's motion-vector buffer joins a pass that does not write it.
    const int32_t n = P.NumRTs;
    // The buffer goes right behind the pass's own targets: with n = 2 it becomes target 2 and
    // NumRTs turns 3. UsesMotionVectors stays false, as it marks passes that name the buffer
    // themselves.
    if (!State.UsesMotionVectors && !P.IsRaytracingPass && n >= 1 && n <= 6 && n <= Sources.PipelineNumRenderTargets &&
        Sources.MotionVectorBuffer) {
        bool present = false;
        // One surface must not be bound as two targets of the same draw, so the buffer is looked
        // for first. The upper limit keeps the search inside the array.
        for (int32_t k = 0; k <= std::min(n + 1, QMX_Shader_MaxRTs - 1); ++k)
            present = present || State.RT_Surface[size_t(k)] == Sources.MotionVectorBuffer;
        if (!present && !State.RT_Surface[size_t(n)]) {
            State.RT_Surface[size_t(n)] = Sources.MotionVectorBuffer;
            State.RT_Texture[size_t(n)] = Sources.MotionVectorBuffer->SourceTexturePtr;
            State.NumRTs = n + 1;
            // The caller stored the pass's own count in the table before this call, so the raised
            // count has to be written over it.
            if (Table && Pass < int32_t(Table->Passes.size())) Table->Passes[size_t(Pass)].NumRTs = n + 1;
        }
    }
    return 0;
}

// Runs the target choice over the passes in order and records the result. A failing pass is
// counted and the loop continues, so the table is filled to the end and the return value is the
// last failure. The table grows but does not shrink; NumPasses tells how many entries are current.
HRESULT QMX_CalcShaderPassesRendertargets(const TQMX_D3D12_Shader_Technique_Settings& Technique,
                                          const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                                          TQMX_D3D_ShaderPasses_RTs_DB_Array& Table) {
    const int32_t numPasses = std::min<int32_t>(Technique.NumPasses, int32_t(Technique.ShaderPassSettings.size()));
    // Taken before the resize, so that entries added now can be told from those that already held
    // a format.
    const size_t known = Table.Passes.size();
    if (int32_t(Table.Passes.size()) < numPasses) Table.Passes.resize(size_t(numPasses));
    Table.NumPasses = numPasses;
    Table.NumErrors = 0;
    HRESULT lastFailure = 0;
    for (int32_t i = 0; i < numPasses; ++i) {
        TQMX_D3D_ShaderPass_RTs_DB& entry = Table.Passes[size_t(i)];
        // Has to be set before the call below, which may raise it by one for the motion vector
        // buffer. The reference stays valid because that call does not resize the table.
        entry.NumRTs = Technique.ShaderPassSettings[size_t(i)].NumRTs;
        entry.NumErrors = 0;
        const HRESULT hr = QMX_ChoosePassTargets(Technique, i, Sources, State, &Table);
        // The positive result 1 passes as no error; its entry is then recorded with the empty
        // targets.
        if (hr < 0) {
            ++entry.NumErrors;
            ++Table.NumErrors;
            lastFailure = hr;
        }
        for (size_t k = 0; k < size_t(QMX_Shader_MaxRTs); ++k) {
            entry.RendertargetTexture[k] = State.RT_Texture[k];
            entry.RendertargetSurface[k] = State.RT_Surface[k];
            entry.Formats.RendertargetFormat[k] = formatOf(Sources, State.RT_Surface[k]);
        }
        entry.Depthbuffer = State.Depthbuffer;
        const DXGI_FORMAT before = entry.Formats.DepthbufferFormat;
        // The null test comes first because the format is read from a surface that is a member of
        // the depth buffer.
        entry.Formats.DepthbufferFormat = State.Depthbuffer ? formatOf(Sources, &State.Depthbuffer->DepthSurface) : 0;
        // A new entry has no format to change from.
        if (size_t(i) < known && before != entry.Formats.DepthbufferFormat)
            logLine(Sources, Sources.ObjectName + QStringLiteral(".Draw.Calc_ShaderPassesRendertargets[Head:") +
                                 QString::number(Sources.CurrentViewportNr) +
                                 QStringLiteral("].Depthbufferformat changed: ") + DXGI_FormatName(before) +
                                 QStringLiteral(" -> ") + DXGI_FormatName(entry.Formats.DepthbufferFormat));
    }
    return Table.NumErrors == 0 ? 0 : lastFailure;
}

// Needs State as QMX_ChoosePassTargets left it for Pass, so that the Prev indexes describe the
// pass before. Fields of the result that do not apply keep their defaults.
TQMX_PassBeforeTexIndexes QMX_PassBeforeTexIndexes(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                                                   const TQMX_PassTargetSources& Sources,
                                                   const TQMX_PassTargetState& State, int32_t TexIndexImage) {
    TQMX_PassBeforeTexIndexes r;
    const int32_t prev = State.PrevRTIndex[0];
    // If both passes write the same first target, it is not offered as input, since a texture
    // cannot be read and drawn to in one draw.
    if (prev != State.RTIndex[0]) {
        if (prev >= 0) {
            if (size_t(prev) < Sources.SRT_Texture.size() && Sources.SRT_Texture[size_t(prev)])
                r.RenderTarget = Sources.SRT_Texture[size_t(prev)]->SRVData.SRVTexIndexCB;
        } else if (prev == SRT_SlotIndex_ImageRT) {
            r.RenderTarget = TexIndexImage;
        } else if (prev == SRT_SlotIndex_Mask1RT || prev == SRT_SlotIndex_Mask2RT) {
            // Here -4 gives entry 0 and -5 gives entry 1. The image level has no entry in this
            // list, which is why its index comes in as a parameter.
            const TQMX_Renderer_Texture* t = Sources.UsedLevelTexture[size_t(-(prev + 4))];
            if (t) r.RenderTarget = t->SRVData.SRVTexIndexCB;
        }
    }
    bool sameDepth = false;
    if (Pass >= 0 && Pass < int32_t(Technique.ShaderPassSettings.size())) {
        const auto& P = Technique.ShaderPassSettings[size_t(Pass)];
        // The earlier depth buffer is held back only while this pass uses it too. With indexes 0
        // and 0 it is not reported; if this pass has depth switched off, its own index is -1 and
        // buffer 0 can be read.
        sameDepth = P.Render3D && !P.DepthBufferOFF && State.DepthIndex == State.PrevDepthIndex;
    }
    const int32_t prevDepth = State.PrevDepthIndex;
    if (prevDepth >= 0 && !sameDepth && size_t(prevDepth) < Sources.SRT_Depthbuffer.size() &&
        Sources.SRT_Depthbuffer[size_t(prevDepth)])
        r.RenderTargetDepth = Sources.SRT_Depthbuffer[size_t(prevDepth)]->SRVTexIndexCB();
    return r;
}

// Takes the slot from the settings of Pass - 1 but the buffer from State.DepthIndex, not
// PrevDepthIndex. The result therefore depends on whether it is called before or after
// QMX_ChoosePassTargets moves State on. Slot and TexIndex are written only when it returns true.
bool QMX_PrecedingPassDepthSlot(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                                const TQMX_PassTargetSources& Sources, const TQMX_PassTargetState& State, int32_t& Slot,
                                int32_t& TexIndex) {
    // Pass may equal the number of passes, which asks about the last one after it has been drawn.
    if (Pass <= 0 || Pass > int32_t(Technique.ShaderPassSettings.size())) return false;
    const int32_t d = State.DepthIndex;
    if ((d != 0 && d != 1) || size_t(d) >= Sources.SRT_Depthbuffer.size() || !Sources.SRT_Depthbuffer[size_t(d)])
        return false;
    const int32_t s = Technique.ShaderPassSettings[size_t(Pass - 1)].KeepDepthBufferTexAtSlot;
    if (s < 0 || s > 3) return false;
    Slot = s;
    TexIndex = Sources.SRT_Depthbuffer[size_t(d)]->SRVTexIndexCB();
    return true;
}

// Lists source and destination surfaces for the targets Pass - 1 drew with multisampling. The
// tests on Render3D, MultisamplingOFF and the index match the choice in QMX_ChoosePassTargets and
// have to change together with it.
std::vector<TQMX_PassResolve> QMX_PrecedingPassResolves(const TQMX_D3D12_Shader_Technique_Settings& Technique,
                                                        int32_t Pass, const TQMX_PassTargetSources& Sources) {
    std::vector<TQMX_PassResolve> list;
    if (Technique.AntiAliasingMode != amt_MSAA || Pass <= 0 || Pass > int32_t(Technique.ShaderPassSettings.size()))
        return list;
    const auto& P = Technique.ShaderPassSettings[size_t(Pass - 1)];
    if (!P.Render3D || P.MultisamplingOFF || P.IsRaytracingPass) return list;
    // Keeps a slot named twice from being resolved twice. Targets {2, 2, -3} give at most one
    // pair, for slot 2; the negative level value has no pair in these lists.
    std::array<bool, SRT_SlotCount_All> done{};
    for (int32_t k = 0; k < std::min(P.NumRTs, QMX_Shader_MaxRTs); ++k) {
        const int32_t slot = P.RT[k];
        if (slot < 0 || slot >= SRT_SlotCount_All || done[size_t(slot)]) continue;
        done[size_t(slot)] = true;
        // The surfaces are kept by array index, not by slot.
        const int32_t index = Sources.SRT_Index[size_t(slot)];
        if (index < 0 || size_t(index) >= Sources.SRT_SurfaceMultisampled.size() ||
            size_t(index) >= Sources.SRT_Surface.size())
            continue;
        TQMX_Renderer_Surface* msaa = Sources.SRT_SurfaceMultisampled[size_t(index)];
        TQMX_Renderer_Surface* resolved = Sources.SRT_Surface[size_t(index)];
        if (msaa && resolved) list.push_back({msaa, resolved});
    }
    return list;
}

// Fills UAVs in binding order and empties the list again on failure, so a caller does not see half
// a list. It may set Depthbuffer and UsesMotionVectors, which QMX_ChoosePassTargets clears, so for
// one pass it has to run second.
HRESULT QMX_ChoosePassUAVs(const TQMX_D3D12_Shader_Technique_Settings& Technique, int32_t Pass,
                           const TQMX_PassTargetSources& Sources, TQMX_PassTargetState& State,
                           std::vector<TQMX_PassUAV>& UAVs) {
    UAVs.clear();
    if (Pass < 0 || Pass >= int32_t(Technique.ShaderPassSettings.size())) return E_ABORT;
    const auto& P = Technique.ShaderPassSettings[size_t(Pass)];
    if (P.NumUAVs <= 0) return 0;
    const auto failed = [&](int32_t k, const QString& Rest) {
        logLine(Sources, Sources.ObjectName + QStringLiteral(".Draw.Check_SetCurrentPass_RTs_UAVs(P:") +
                             QString::number(Pass) + QStringLiteral(", UAV#") + QString::number(k) + Rest);
        UAVs.clear();
        return E_ABORT;
    };
    // A first value of SRT_SlotIndex_None or lower is a marker and not bound itself. With {marker,
    // 3, 4} and NumUAVs = 2, reading starts at position 1 and yields slots 3 and 4. Messages count
    // with k, so slot 3 is UAV 0 there.
    const bool marker = P.UAV[0] <= SRT_SlotIndex_None;
    const bool firstToFinal =
        Pass == Technique.NumPasses - 1 || P.RenderToFinalTarget || P.UAV[0] == SRT_SlotIndex_FinalRT || marker;
    size_t pos = marker ? 1 : 0;
    const int32_t n = std::min(P.NumUAVs, SRT_SlotCount_User);
    // Both limits are needed: with a marker, pos runs one ahead of k and would reach the end of
    // the array first.
    for (int32_t k = 0; k < n && pos < size_t(SRT_SlotCount_User); ++k) {
        const int32_t v = P.UAV[pos++];
        TQMX_PassUAV e;
        if (v == SRT_SlotIndex_MotionVectors) {
            State.UsesMotionVectors = true;
            if (Sources.MotionVectorBuffer) {
                e.Surface = Sources.MotionVectorBuffer;
                State.Depthbuffer = Sources.FinalDepthbuffer;
            } else {
                // Unlike a render target, a UAV falls back to the back buffer's motion vectors
                // when the draw has no buffer of its own.
                e.Surface = Sources.BackbufferMotionVectors;
            }
        } else if (v <= SRT_SlotIndex_ImageRT && v >= SRT_SlotIndex_Mask2RT) {
            e.Surface = Sources.LevelRTSurface[size_t(-(v + 3))];
            if (!e.Surface)
                return failed(k, QStringLiteral(") error: UAV-Tex-Index out of range (") + QString::number(v) + u')');
        } else if (P.IsRaytracingPass && (v == SRT_SlotIndex_FinalRT || (k == 0 && firstToFinal))) {
            e.Surface = Sources.FinalRendertarget;
            State.Depthbuffer = Sources.FinalDepthbuffer;
        } else if (v >= 0 && v < SRT_SlotCount_All) {
            const int32_t index = Sources.SRT_Index[size_t(v)];
            if (index < 0 || index >= int32_t(Sources.SRT_Texture.size()))
                return failed(k, QStringLiteral(") error: SRT_Index[") + QString::number(v) +
                                     QStringLiteral("] out of range (=") + QString::number(index) + u')');
            e.Texture = Sources.SRT_Texture[size_t(index)];
            e.Surface = size_t(index) < Sources.SRT_Surface.size() ? Sources.SRT_Surface[size_t(index)] : nullptr;
        }
        // Branches that set just a surface get their texture here, before the multisampling step
        // may replace both.
        if (e.Surface && !e.Texture) e.Texture = e.Surface->SourceTexturePtr;
        // A multisampled surface is swapped for its plain counterpart, together with the texture
        // so that both describe the same resource. Without a counterpart the whole choice fails.
        if (e.Surface && Sources.IsMultisampled && Sources.IsMultisampled(e.Surface)) {
            if (!e.Surface->NoMSAASurfacePtr)
                return failed(k,
                              QStringLiteral(") error: UAV must not be multisampled (") + e.Surface->DebugName + u')');
            e.Surface = e.Surface->NoMSAASurfacePtr;
            e.Texture = e.Surface->SourceTexturePtr;
        }
        UAVs.push_back(e);
    }
    return 0;
}

TQMX_ShaderRendertargetLayout QMX_ShaderRendertargetLayout(const TQMX_D3D12_Shader_Technique_Settings& T,
                                                           const TQMX_RendertargettextureData& D,
                                                           const TQMX_ShaderRendertargetSizes& Sizes) {
    TQMX_ShaderRendertargetLayout L;
    const int32_t n = std::clamp(T.NumRTsUAVs, 0, int32_t(SRT_SlotCount_All));
    L.Index.fill(-1);
    int32_t given = 0;
    // Used slots get consecutive target numbers in slot order. Slots 0, 2 and 5 with n = 3 become
    // 0, 1 and 2; with n = 2, slot 5 keeps -1.
    for (int slot = 0; slot < SRT_SlotCount_All; ++slot)
        if (T.SRT_SlotsUsed[slot] > 0 && given < n) L.Index[size_t(slot)] = given++;
    // The back buffer is the base that remains when the image or mask size is not known.
    int32_t w = Sizes.BackbufferWidth, h = Sizes.BackbufferHeight;
    if (D.SizeType == rttstManual) {
        w = D.SizeX;
        h = D.SizeY;
    } else if (D.SizeType == rttstOfImage && Sizes.ImageWidth > 0 && Sizes.ImageHeight > 0) {
        w = Sizes.ImageWidth;
        h = Sizes.ImageHeight;
    } else if (D.SizeType == rttstOfMask0 || D.SizeType == rttstOfMask1) {
        const int l = D.SizeType == rttstOfMask0 ? 0 : 1;
        if (Sizes.MaskWidth[l] > 0 && Sizes.MaskHeight[l] > 0) {
            w = Sizes.MaskWidth[l];
            h = Sizes.MaskHeight[l];
        }
    }
    // A scale of 0 means not set and changes nothing, like 1. Fractions are cut off: 1001 at 0.5
    // becomes 500.
    const auto scaled = [](int32_t& W, int32_t& H, float Scale) {
        if (Scale == 0.0f || Scale == 1.0f) return;
        W = int32_t(std::trunc(W * Scale));
        H = int32_t(std::trunc(H * Scale));
    };
    // A manual size is meant in pixels, so D.Scale is left out for it; the technique's own scale
    // still applies.
    if (D.SizeType != rttstManual) scaled(w, h, D.Scale);
    scaled(w, h, T.SRTs_Scale);
    if (T.SRTs_Width > 0) w = T.SRTs_Width;
    if (T.SRTs_Height > 0) h = T.SRTs_Height;
    // A side of 1 or less counts as no size and takes the back buffer's, separately for width and
    // height.
    if (w <= 1) w = std::max(Sizes.BackbufferWidth, 1);
    if (h <= 1) h = std::max(Sizes.BackbufferHeight, 1);
    L.Width = w;
    L.Height = h;
    // Format 0 means not set: the technique's format comes first, then that of the texture data,
    // then 28.
    L.Format = T.SRTs_Format != 0 ? T.SRTs_Format : D.Format != 0 ? DXGI_FORMAT(D.Format) : 28;
    L.Targets.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        TQMX_ShaderRendertargetLayout::TTarget& t = L.Targets[size_t(i)];
        t.Width = w;
        t.Height = h;
        t.Format = L.Format;
        // The configuration of the slot target i serves (also with gaps
        // among the used slots).
        const auto slot = std::find(L.Index.begin(), L.Index.end(), i) - L.Index.begin();
        // Slots from SRT_SlotCount_User on have no configuration to read, so their targets keep
        // the shared size and format.
        if (slot < SRT_SlotCount_User && T.SRT_SlotsConfig[slot].IsSet) {
            const TQMX_D3D12_Shader_SRT_SlotConfig& c = T.SRT_SlotsConfig[slot];
            if (c.Format != 0) t.Format = c.Format;
            // The slot's scale works on the shared size, and a fixed side then replaces the scaled
            // one: 960x540 at 0.5 with Width 100 becomes 100x270.
            scaled(t.Width, t.Height, c.Scale);
            if (c.Width > 0) t.Width = c.Width;
            if (c.Height > 0) t.Height = c.Height;
        }
        // Scaling can cut a side to 0, as 3 at 0.25 does, and a texture needs at least one pixel
        // each way.
        t.Width = std::max(t.Width, 1);
        t.Height = std::max(t.Height, 1);
        if (t.Format == 0) t.Format = 28;
    }
    return L;
}

// Numbers the depth buffers the technique needs, basic ones first and kept ones behind them. Both
// loops leave out the last pass, which QMX_ChoosePassTargets gives the final depth buffer, so a
// technique of one pass needs none here.
TQMX_ShaderDepthbufferSlots QMX_ShaderDepthbufferSlots(const TQMX_D3D12_Shader_Technique_Settings& Technique) {
    TQMX_ShaderDepthbufferSlots d;
    const int32_t passes = std::min<int32_t>(Technique.NumPasses, int32_t(Technique.ShaderPassSettings.size()));
    for (int32_t i = 0; i + 1 < passes; ++i) {
        const TQMX_D3D12_Shader_Technique_Pass_Settings& P = Technique.ShaderPassSettings[size_t(i)];
        if (P.Render3D && !P.DepthBufferOFF) ++d.NumBasic;
    }
    // A slot kept by several passes is one buffer: every index stays below
    // the count.
    int32_t next = d.NumBasic;
    for (int32_t i = 0; i + 1 < passes; ++i) {
        const int32_t s = Technique.ShaderPassSettings[size_t(i)].KeepDepthBufferTexAtSlot;
        // The first pass naming a slot gives it a number and later passes share it, which relies
        // on unset slots being negative. With two basic buffers and two passes keeping slot 0,
        // that slot gets index 2 and Count becomes 3.
        if ((s == 0 || s == 1) && d.SourceIndexSlot[size_t(s)] < 0) d.SourceIndexSlot[size_t(s)] = next++;
    }
    d.Count = next;
    return d;
}
