// The soft-edge mask configuration: channels, the curve, the mask texture,
// and the renderer's mask manager.

#include "multihead/QMX_SoftedgeMaskConfiguration.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_ConfigurationBase.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "services/MultiheadServices.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

using TMaskPoint = TQMX_SoftedgeMaskBezierPoint;

// A zero vector stays zero instead of being divided by its length; callers test the length
// afterwards to see whether there is a direction at all.
TD3DXVECTOR3 MaskNormalized(const TD3DXVECTOR3& V) {
    const float L = D3D_Vec3Length(V);
    return L > 0 ? D3D_Vec3Scale(V, 1.0f / L) : TD3DXVECTOR3{};
}

// Runs one numbered step of the constraint pass. A standard exception is logged with that number
// and goes no further, so the remaining steps and points are still handled.
template <class F>
void MaskGuardedStep(int Digit, F Step) {
    try {
        Step();
    } catch (const std::exception& E) {
        MultiheadRendererHint(
            QStringLiteral("TQMX_SoftedgeMaskConfiguration.CalculateSoftedgeMaskPoints(%1) exception: ").arg(Digit) +
            QString::fromUtf8(E.what()));
    }
}

// The texel component a channel's value goes to.
int MaskChannelComponent(TQMX_SoftedgeMaskEditorMode Mode) {
    // The floats of a texel are filled in the order B, G, R, A: the red curve goes to index 2 and
    // the blue one to index 0. Whatever samples the texture has to pick its component accordingly.
    switch (Mode) {
        case smemA:
            return 3;
        case smemR:
            return 2;
        case smemG:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

// Compares names without folder, extension or case, so "D:\Masks\Left.x" and "E:/Other/LEFT.x"
// count as the same file. Two files of equal name in different folders cannot be told apart here.
bool SameMultiheadFile(const QString& A, const QString& B) {
    const auto Bare = [](const QString& Name) {
        // QFileInfo splits at backslashes only on Windows, so they are turned into slashes first.
        const QString File = QFileInfo(QString(Name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        const QString Ext = GetFileExtension(File);
        return Ext.isEmpty() ? File : File.left(File.size() - Ext.size());
    };
    return SameTextNoCase(Bare(A), Bare(B));
}

// ---------------------------------------------------------------------------
// Configuration

TQMX_SoftedgeMaskConfiguration::TQMX_SoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration_Manager* Assigned_Manager,
                                                               const QString& FromFileName)
    : TQMX_ConfigurationFile(Assigned_Manager), TQMX_EditorState({0.8f, 0.8f, 0.8f, 1.0f}) {
    FFileName = FromFileName;
    FSoftedgeMaskBezierScreen_A = std::make_unique<TQMX_SoftedgeMaskBezierScreen>(this);
    FSoftedgeMaskBezierScreen_R = std::make_unique<TQMX_SoftedgeMaskBezierScreen>(this);
    FSoftedgeMaskBezierScreen_G = std::make_unique<TQMX_SoftedgeMaskBezierScreen>(this);
    FSoftedgeMaskBezierScreen_B = std::make_unique<TQMX_SoftedgeMaskBezierScreen>(this);
    // A borrowed pointer to the channel being worked on; the four unique_ptrs own the screens. It
    // has to be set before ClearPoints, which uses it.
    FSoftedgeMaskBezierScreen = FSoftedgeMaskBezierScreen_A.get();
    FSoftedgeMaskTexture.SetToNil(true);
    FSoftedgeMaskTextureInMemory.SetToNil(true);
    FNeedsRecalc_SoftedgeMaskTexture = true;
    // Gives the channels their initial points before Load, so that what the file supplies is
    // applied on top of them and not wiped afterwards.
    ClearPoints(true);
    Load(FFileName, false);
}

TQMX_SoftedgeMaskConfiguration::~TQMX_SoftedgeMaskConfiguration() {
    ResetDelete(nullptr, 0, false);
    // The screen behind this pointer is destroyed with the members right after this body.
    FSoftedgeMaskBezierScreen = nullptr;
}

bool TQMX_SoftedgeMaskConfiguration::Edit(QString&) { return false; }

// Null without a manager. MultiheadEnterRendering takes that as nothing to lock and answers true,
// so a configuration without a manager can still be edited.
void* TQMX_SoftedgeMaskConfiguration::Renderer() const {
    return FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr;
}

// The type changes how BezierLinePositionAt weights the points, so meshes and texture both become
// outdated. Setting the same value again costs no rebuild.
void TQMX_SoftedgeMaskConfiguration::SetSoftedgeMaskType(TQMX_MeshCalcType Value) {
    if (Value == FSoftedgeMaskType) return;
    FSoftedgeMaskType = Value;
    ForceRecalcAll(true);
}

TQMX_SoftedgeMaskBezierScreen* TQMX_SoftedgeMaskConfiguration::ChannelScreen(
    TQMX_SoftedgeMaskEditorMode Channel) const {
    switch (Channel) {
        case smemR:
            return FSoftedgeMaskBezierScreen_R.get();
        case smemG:
            return FSoftedgeMaskBezierScreen_G.get();
        case smemB:
            return FSoftedgeMaskBezierScreen_B.get();
        // Takes in smemRGBA as well as smemA: in the combined mode the A curve stands for all four
        // channels.
        default:
            return FSoftedgeMaskBezierScreen_A.get();
    }
}

void TQMX_SoftedgeMaskConfiguration::SelectChannelScreen() {
    // Relies on the enum running from smemRGBA to smemB without foreign values between. For a mode
    // outside that range the current screen stays selected.
    if (FSoftedgeMaskEditorMode >= smemRGBA && FSoftedgeMaskEditorMode <= smemB)
        FSoftedgeMaskBezierScreen = ChannelScreen(FSoftedgeMaskEditorMode);
}

void TQMX_SoftedgeMaskConfiguration::SetSoftedgeMaskEditorMode(TQMX_SoftedgeMaskEditorMode Value) {
    void* R = Renderer();
    // The lock comes before the comparison because FillTexture switches the mode from channel to
    // channel while GetSoftedgeMaskTexture holds this lock. Without it, the test could see such a
    // passing value and the restore could overwrite the new one.
    if (!MultiheadEnterRendering(R)) return;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    if (Value == FSoftedgeMaskEditorMode) return;
    FSoftedgeMaskEditorMode = Value;
    SelectChannelScreen();
}

// RecalcMesh only decides between rebuilding the meshes and renewing their matrices; the mask
// texture is marked in both cases.
void TQMX_SoftedgeMaskConfiguration::ForceRecalcAll(bool RecalcMesh) {
    FSoftedgeMaskRenderMeshes.Mark(RecalcMesh);
    FNeedsRecalc_SoftedgeMaskTexture = true;
}

void TQMX_SoftedgeMaskConfiguration::ClearPoints(bool AllChannels) {
    const TQMX_SoftedgeMaskEditorMode Mode = FSoftedgeMaskEditorMode;
    // These point at single points of a curve, so they are dropped before the screens clear their
    // points.
    FSelectedPoint = nullptr;
    FEditedPoint = nullptr;
    FMouseOverPoint = nullptr;
    // Reaches the screens through ChannelScreen, so neither the mode nor the current screen has to
    // be switched. With AllChannels false only the current screen is cleared, by the call after
    // the loop.
    if (AllChannels)
        for (TQMX_SoftedgeMaskEditorMode Channel : {smemA, smemR, smemG, smemB}) ChannelScreen(Channel)->ClearPoints();
    FSoftedgeMaskBezierScreen->ClearPoints();
    ForceRecalcAll(true);
    FSoftedgeMaskEditorMode = Mode;
    SelectChannelScreen();
}

// Leaves the point under the mouse alone, unlike ClearPoints, and marks nothing for recalculation
// since the curve is unchanged.
void TQMX_SoftedgeMaskConfiguration::UnselectAll() {
    FSelectedPoint = nullptr;
    FEditedPoint = nullptr;
}

void TQMX_SoftedgeMaskConfiguration::CalculateSoftedgeMaskPoints() {
    // Sorting goes first because the constraints measure distances in SourceFactor between
    // neighbours along PrevPoint and NextPoint. Both calls concern the current channel only, so
    // the curve of another channel needs its screen selected beforehand.
    FSoftedgeMaskBezierScreen->SortPoints();
    ApplyControlVectorConstraints();
}

// Walks the points once and brings both control vectors of each in line with its flags. The vector
// being edited leads and the opposite one follows; with no point selected, only the length rules
// apply. The order matters: direction first, then linear lengths, fixed lengths, equal lengths,
// and finally the mouse handles. The curve needs at least one point, since the first is used
// without a test.
void TQMX_SoftedgeMaskConfiguration::ApplyControlVectorConstraints() {
    const bool Selected = FSelectedPoint != nullptr;
    const TQMX_SoftedgeMaskPointSelectionType Edited = FEditedPointType;
    TMaskPoint* Start = StartPoint();
    TMaskPoint* End = EndPoint();
    TMaskPoint* P = Start;
    do {
        // Relative vectors share one direction while each keeps its own length. With Next = (0.3,
        // 0.4, 0) and a previous length of 1, Prev becomes (0.6, 0.8, 0). The minimum of 0.0001
        // keeps the follower from shrinking to zero and losing its direction.
        if (Selected && P->ControlVectorsRelative) {
            if ((Edited == mptPosition || Edited == mptCVNext) && D3D_Vec3Length(P->ControlVectorNext) > 0)
                P->ControlVectorPrev =
                    D3D_Vec3Scale(MaskNormalized(P->ControlVectorNext), std::max(P->ControlVectorPrevLength, 0.0001f));
            else if (Edited == mptCVPrev && D3D_Vec3Length(P->ControlVectorPrev) > 0)
                P->ControlVectorNext =
                    D3D_Vec3Scale(MaskNormalized(P->ControlVectorPrev), std::max(P->ControlVectorNextLength, 0.0001f));
        }
        // A linear length equals the distance to the neighbour in SourceFactor. The returns leave
        // only this step, not the walk. The start point is passed over, as no segment leads into
        // it.
        MaskGuardedStep(1, [P, Start] {
            if (P == Start || !P->ControlVectorPrevLengthLinear || !P->PrevPoint) return;
            // A vector without a direction borrows that of its counterpart; when both are zero
            // there is nothing to scale and the step ends.
            if (D3D_Vec3Length(P->ControlVectorPrev) <= 0) P->ControlVectorPrev = MaskNormalized(P->ControlVectorNext);
            if (D3D_Vec3Length(P->ControlVectorPrev) <= 0) return;
            float d = P->SourceFactor - P->PrevPoint->SourceFactor;
            // A negative distance means that the neighbour lies across the end of the range: from
            // 0.9 to 0.1 the difference is -0.8, which becomes 0.2. Points that practically
            // coincide get the full length 1 instead of a vanishing vector.
            if (d < 0) d += 1;
            if (d < 0.0001f) d = 1;
            P->ControlVectorPrev = D3D_Vec3Scale(MaskNormalized(P->ControlVectorPrev), d);
            // Stored so that step 3, which scales a fixed vector to its stored length, keeps the
            // linear length just set.
            P->ControlVectorPrevLength = D3D_Vec3Length(P->ControlVectorPrev);
        });
        // The same rule towards the following point, with the end point passed over: a point at
        // 0.25 followed by one at 0.75 gets a next vector of length 0.5.
        MaskGuardedStep(2, [P, End] {
            if (P == End || !P->ControlVectorNextLengthLinear || !P->NextPoint) return;
            if (D3D_Vec3Length(P->ControlVectorNext) <= 0) P->ControlVectorNext = MaskNormalized(P->ControlVectorPrev);
            if (D3D_Vec3Length(P->ControlVectorNext) <= 0) return;
            float d = P->NextPoint->SourceFactor - P->SourceFactor;
            if (d < 0) d += 1;
            if (d < 0.0001f) d = 1;
            P->ControlVectorNext = D3D_Vec3Scale(MaskNormalized(P->ControlVectorNext), d);
            P->ControlVectorNextLength = D3D_Vec3Length(P->ControlVectorNext);
        });
        // Decides which value leads. A free length is read from the vector; a fixed length is
        // imposed on it, keeping the direction. A zero vector has no direction to scale and stays
        // as it is.
        MaskGuardedStep(3, [P] {
            if (!P->ControlVectorPrevLengthFixed)
                P->ControlVectorPrevLength = D3D_Vec3Length(P->ControlVectorPrev);
            else if (D3D_Vec3Length(P->ControlVectorPrev) > 0)
                P->ControlVectorPrev = D3D_Vec3Scale(MaskNormalized(P->ControlVectorPrev), P->ControlVectorPrevLength);
        });
        MaskGuardedStep(4, [P] {
            if (!P->ControlVectorNextLengthFixed)
                P->ControlVectorNextLength = D3D_Vec3Length(P->ControlVectorNext);
            else if (D3D_Vec3Length(P->ControlVectorNext) > 0)
                P->ControlVectorNext = D3D_Vec3Scale(MaskNormalized(P->ControlVectorNext), P->ControlVectorNextLength);
        });
        // Runs after steps 3 and 4 because it copies the lengths they have just settled. The
        // follower keeps its direction and takes the length of the edited side, unless its own
        // length is linear, which takes precedence.
        if (Selected && P->ControlVectorsSameLength) {
            if (Edited == mptPosition || Edited == mptCVNext) {
                if (D3D_Vec3Length(P->ControlVectorNext) > 0 && !P->ControlVectorPrevLengthLinear) {
                    P->ControlVectorPrev =
                        D3D_Vec3Scale(MaskNormalized(P->ControlVectorPrev), P->ControlVectorNextLength);
                    P->ControlVectorPrevLength = P->ControlVectorNextLength;
                }
            } else if (Edited == mptCVPrev) {
                if (D3D_Vec3Length(P->ControlVectorPrev) > 0 && !P->ControlVectorNextLengthLinear) {
                    P->ControlVectorNext =
                        D3D_Vec3Scale(MaskNormalized(P->ControlVectorNext), P->ControlVectorPrevLength);
                    P->ControlVectorNextLength = P->ControlVectorPrevLength;
                }
            }
        }
        // Handles sit at a quarter of the vector, one on each side of the point: for a vector
        // (0.4, 0, 0) at the origin they lie at x = -0.1 and 0.1. Turning a dragged handle back
        // into a vector therefore takes a factor of 4. Set last, so that they show the final
        // vectors.
        P->MouseControlVectorPrev = D3D_Vec3Subtract(P->DestPosition, D3D_Vec3Scale(P->ControlVectorPrev, 0.25f));
        P->MouseControlVectorNext = D3D_Vec3Add(P->DestPosition, D3D_Vec3Scale(P->ControlVectorNext, 0.25f));
        // The walk ends at an open end as well as on coming back to the start in a closed chain.
        P = P->NextPoint;
    } while (P && P != Start);
}

// Finds the segment that holds Factor and evaluates it as a Hermite curve. BezierLine should be
// the start of the current channel's curve, because the weighted type takes the other end from
// EndPoint. The points must already have gone through CalculateSoftedgeMaskPoints.
TD3DXVECTOR3 TQMX_SoftedgeMaskConfiguration::BezierLinePositionAt(float Factor, const TMaskPoint* BezierLine) {
    if (!BezierLine) return {};
    // Moves on while Factor lies beyond the next point. With points at 0, 0.4 and 1, Factor 0.7
    // stops at 0.4, and s becomes (0.7 - 0.4) / 0.6 = 0.5. A next point at 0 or below also stops
    // the walk, which keeps a chain that closes at a start of 0 from running round forever.
    const TMaskPoint* P = BezierLine;
    while (P->NextPoint && P->NextPoint->SourceFactor > 0 && Factor > P->NextPoint->SourceFactor) P = P->NextPoint;
    const TMaskPoint* N = P->NextPoint ? P->NextPoint : P;
    // With no later point to measure against, the segment is taken to reach up to 1.
    const float Divisor =
        N->SourceFactor > P->SourceFactor ? N->SourceFactor - P->SourceFactor : 1.0f - P->SourceFactor;
    float s = (Factor - P->SourceFactor) / Divisor;
    // Float division by zero gives infinity or NaN rather than a trap, so testing afterwards is
    // enough. The fallback s = 1 yields the position of N.
    if (Divisor == 0 || !std::isfinite(s)) {
        MultiheadRendererHint(
            QStringLiteral("TQMX_SoftedgeMaskConfiguration.BezierLinePositionAt() exception: division by zero"));
        s = 1;
    }
    TD3DXVECTOR3 V1 = P->DestPosition, V2 = N->DestPosition;
    // Doubles the offset of an in-line point from the straight line between the curve's ends:
    // where the line is at y = 0.2 and the point at 0.3, the curve is led through 0.4. Other
    // points keep their position.
    if (FSoftedgeMaskType == mctConstantWeighted) {
        const TD3DXVECTOR3 A = BezierLine->DestPosition, B = EndPoint()->DestPosition;
        if (P->IsInLine())
            V1 = D3D_Vec3Subtract(D3D_Vec3Scale(P->DestPosition, 2), D3D_Vec3Lerp(A, B, P->SourceFactor));
        if (N->IsInLine())
            V2 = D3D_Vec3Subtract(D3D_Vec3Scale(N->DestPosition, 2), D3D_Vec3Lerp(A, B, N->SourceFactor));
    }
    // s = 0 gives V1 and s = 1 gives V2, with the control vectors as tangents. Both tangents point
    // forward along the curve, which is why relative vectors share a direction although their
    // handles lie on opposite sides.
    return D3D_Vec3Hermite(V1, P->ControlVectorNext, V2, N->ControlVectorPrev, s);
}

// Sets the position only; the normal keeps whatever the caller's vertex holds.
void TQMX_SoftedgeMaskConfiguration::CalcSoftedgeMaskVertexFor(float Factor, TQMX_D3D_SoftedgeMask_Vertex& Vertex) {
    const TD3DXVECTOR3 P = BezierLinePositionAt(Factor, StartPoint());
    Vertex.x = P.x;
    Vertex.y = P.y;
    Vertex.z = P.z;
}

// The mask value is the height of the curve alone, moved from -0.5..0.5 to 0..1: y = -0.2 gives
// 0.3, and y = 0.7 is cut to 1. NaN would pass through std::clamp, so values that are not finite
// become 0.
float TQMX_SoftedgeMaskConfiguration::MaskValueAt(float t) {
    TQMX_D3D_SoftedgeMask_Vertex V;
    CalcSoftedgeMaskVertexFor(t, V);
    const float Value = V.y + 0.5f;
    return std::isfinite(Value) ? std::clamp(Value, 0.0f, 1.0f) : 0.0f;
}

// Samples the curves into one row of four-float texels. It temporarily changes the editor mode and
// the current screen, so the caller has to hold the rendering lock, as GetSoftedgeMaskTexture
// does.
void TQMX_SoftedgeMaskConfiguration::FillTexture(float* Texels, uint32_t Width, uint32_t RowFloats) {
    // Dividing by Width - 1 puts the last texel exactly on the curve's end: five texels sample 0,
    // 0.25, 0.5, 0.75 and 1. A single texel samples 0.
    const float Last = Width > 1 ? float(Width - 1) : 1.0f;
    if (FSoftedgeMaskEditorMode == smemRGBA) {
        CalculateSoftedgeMaskPoints();
        // The second condition stops before a texel whose four floats would not fit into the
        // locked row.
        for (uint32_t i = 0; i < Width && 4 * i + 3 < RowFloats; ++i) {
            const float v = MaskValueAt(float(i) / Last);
            for (int c = 0; c < 4; ++c) Texels[4 * i + uint32_t(c)] = v;
        }
        return;
    }
    const TQMX_SoftedgeMaskEditorMode Mode = FSoftedgeMaskEditorMode;
    // Puts the user's mode and its screen back on leaving, also when an exception ends the loop
    // early.
    const auto Restore = qScopeGuard([this, Mode] {
        FSoftedgeMaskEditorMode = Mode;
        SelectChannelScreen();
    });
    for (TQMX_SoftedgeMaskEditorMode Channel : {smemA, smemR, smemG, smemB}) {
        FSoftedgeMaskEditorMode = Channel;
        SelectChannelScreen();
        CalculateSoftedgeMaskPoints();
        const int c = MaskChannelComponent(Channel);
        // Each pass writes just its own component, so a texel is complete only after all four
        // channels have run.
        for (uint32_t i = 0; i < Width && 4 * i + 3 < RowFloats; ++i)
            Texels[4 * i + uint32_t(c)] = MaskValueAt(float(i) / Last);
    }
}

// Refills the mask texture when it is marked and records its upload on CmdManager's command list.
// The curve is written to a CPU-visible texture first, then copied to the one that shaders read.
// The result is the address of a member and never null, so callers have to ask the texture itself
// whether it is nil.
TQMX_Renderer_Texture* TQMX_SoftedgeMaskConfiguration::GetSoftedgeMaskTexture(
    TQMX_D3D12_Renderer_CommandManager* CmdManager) {
    using namespace zelgpu;
    void* R = Renderer();
    const TMultiheadRendererObjects Objects = MultiheadRendererObjects(R);
    TQMX_D3D_Renderer_Foundation* F = Objects.Foundation;
    // Leaving here keeps the mark set, so a call made before the device is ready does not lose the
    // pending refill.
    if (!CmdManager || !FAssigned_Manager || !F || !F->D3D12_DeviceIfReady() || !FNeedsRecalc_SoftedgeMaskTexture)
        return &FSoftedgeMaskTexture;
    // A failure below is not retried until the mask is marked again.
    FNeedsRecalc_SoftedgeMaskTexture = false;
    if (!MultiheadEnterRendering(R)) return &FSoftedgeMaskTexture;
    const auto Leave = qScopeGuard([R] { MultiheadLeaveRendering(R); });
    constexpr uint32_t Width = cSoftedgeMaskTextureWidth;
    constexpr uint32_t BytesPerTexel = 16;
    // Rounds the row up to the alignment that copies from a buffer need: at an alignment of 256, a
    // row of 1000 bytes takes 1024.
    constexpr uint32_t RowPitch = (BytesPerTexel * Width + GPU_TEXTURE_DATA_PITCH_ALIGNMENT - 1) /
                                  GPU_TEXTURE_DATA_PITCH_ALIGNMENT * GPU_TEXTURE_DATA_PITCH_ALIGNMENT;
    FAssigned_Manager->SetSoftedgeMaskTextureWidth(Width);
    TGpuResourceDesc Desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R32G32B32A32_FLOAT, Width, 1, 1, 1);
    TGpuShaderResourceViewDesc View;
    View.Format = GPU_FORMAT_R32G32B32A32_FLOAT;

    // Created once and reused for later refills. Memory in an upload heap has to be in the generic
    // read state.
    if (FSoftedgeMaskTextureInMemory.IsNil())
        DXCheckResult(
            F->D3D12_CreateOrUpdate_Texture(QStringLiteral("FSoftedgeMaskTextureInMemory"),
                                            &FSoftedgeMaskTextureInMemory, Desc, View, TGpuHeapType::Upload, nullptr,
                                            nullptr, GPU_RESOURCE_STATE_GENERIC_READ, CmdManager, nullptr,
                                            uint64_t(RowPitch), 0, false),
            false, true,
            QStringLiteral("TQMX_SoftedgeMaskConfiguration.GetSoftedgeMaskTexture(FSoftedgeMaskTextureInMemory)"));
    if (FSoftedgeMaskTextureInMemory.IsNotNil()) {
        _D3DLOCKED_RECT Locked;
        if (!Failed(FSoftedgeMaskTextureInMemory.LockRect(&Locked, 0)) && Locked.pBits) {
            // Ends the CPU's access at the close of this block, before the copy is recorded.
            const auto Unlock = qScopeGuard([this] { FSoftedgeMaskTextureInMemory.UnlockRect(0); });
            // Without a reported size one row pitch is assumed, and a larger one is cut to it, as
            // the texture is a single row high.
            const uint32_t Bytes = std::min<uint32_t>(Locked.TotalSize ? Locked.TotalSize : RowPitch, RowPitch);
            FillTexture(static_cast<float*>(Locked.pBits), Width, Bytes / 4);
        }
    }

    Desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R32G32B32A32_FLOAT, Width, 1, 1, 1);
    if (FSoftedgeMaskTexture.IsNil())
        DXCheckResult(F->D3D12_CreateOrUpdate_Texture(QStringLiteral("FSoftedgeMaskTexture"), &FSoftedgeMaskTexture,
                                                      Desc, View, TGpuHeapType::Default, Objects.TextureViews, nullptr,
                                                      GPU_RESOURCE_STATE_COMMON, CmdManager, nullptr, 0, 0, false),
                      false, true,
                      QStringLiteral("TQMX_SoftedgeMaskConfiguration.GetSoftedgeMaskTexture(FSoftedgeMaskTexture)"));
    if (FSoftedgeMaskTexture.IsNotNil() && FSoftedgeMaskTextureInMemory.IsNotNil()) {
        TQMX_Renderer_D3D12_Resource& Dest = *FSoftedgeMaskTexture.Texture12;
        TQMX_Renderer_D3D12_Resource& Source = *FSoftedgeMaskTextureInMemory.Texture12;
        TQMX_D3D12_Renderer_CommandList* List = CmdManager->Renderer_CommandList();
        if (List && List->CommandList && Dest.GPUResource && Source.UploadHeap) {
            // The transition starts from the state kept with the resource: COMMON after creation,
            // possibly another one at a later refill.
            F->D3D12_ResourceBarrier(List, &Dest, Dest.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
            TGpuTextureCopyLocation To, From;
            To.pResource = Dest.GPUResource.get();
            To.Type = TGpuTextureCopyType::SubresourceIndex;
            To.SubresourceIndex = 0;
            From.pResource = Source.UploadHeap.get();
            From.Type = TGpuTextureCopyType::PlacedFootprint;
            From.PlacedFootprint.Offset = 0;
            // Describes how FillTexture's row lies in the upload memory; format, width and pitch
            // have to agree with what was created and filled above.
            From.PlacedFootprint.Footprint = {GPU_FORMAT_R32G32B32A32_FLOAT, Width, 1, 1, RowPitch};
            List->CommandList->CopyTextureRegion(&To, 0, 0, 0, &From, nullptr);
        }
    }
    return &FSoftedgeMaskTexture;
}

// ---------------------------------------------------------------------------
// Manager

TQMX_SoftedgeMaskConfiguration_Manager::TQMX_SoftedgeMaskConfiguration_Manager(void* Assigned_Renderer)
    : TQMX_ConfigurationManagerBase(Assigned_Renderer) {}

// The masks hold a pointer back to this manager, so they are destroyed here while it is still
// whole.
TQMX_SoftedgeMaskConfiguration_Manager::~TQMX_SoftedgeMaskConfiguration_Manager() { UnloadSoftedgeMasks(); }

QString TQMX_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(const QString& FileName) {
    return QMX_ConfigurationNameOfFile(FileName);
}

void TQMX_SoftedgeMaskConfiguration_Manager::UpdateAvailableSoftedgeMaskNames() {
    IncLastChangeTAG();
    // The folder is scanned before the lock is taken, so readers of the list wait only for the
    // exchange and not for the disk.
    const QStringList Names =
        QMX_ScanConfigurationNames(Path_Presets_SoftedgeMask, SoftedgeMaskFileType.Ending, QStringLiteral("Default"));
    std::lock_guard Lock(FNamesCS);
    FAvailableSoftedgeMaskNames = Names;
}

void TQMX_SoftedgeMaskConfiguration_Manager::AddAvailableSoftedgeMasksToStrings(QStringList* Strings,
                                                                                bool UpdateAvailableSoftedgeMasks,
                                                                                bool ClearStrings) {
    if (UpdateAvailableSoftedgeMasks) UpdateAvailableSoftedgeMaskNames();
    QMX_AddConfigurationNames(FNamesCS, FAvailableSoftedgeMaskNames, Strings, ClearStrings);
}

int TQMX_SoftedgeMaskConfiguration_Manager::GetAvailableSoftedgeMaskCount() {
    return QMX_ConfigurationNameCount(FNamesCS, FAvailableSoftedgeMaskNames);
}

QString TQMX_SoftedgeMaskConfiguration_Manager::GetAvailableSoftedgeMaskName(int Index) {
    return QMX_ConfigurationNameAt(FNamesCS, FAvailableSoftedgeMaskNames, Index);
}

bool TQMX_SoftedgeMaskConfiguration_Manager::CheckSoftedgeMaskFileName(QString& SoftedgeMaskName) {
    return QMX_CheckConfigurationFileName(SoftedgeMaskName, QStringLiteral("Default"), SoftedgeMaskFileType,
                                          Path_Presets_SoftedgeMask);
}

TQMX_SoftedgeMaskConfiguration* TQMX_SoftedgeMaskConfiguration_Manager::GetSoftedgeMaskByName(const QString&) {
    return nullptr;
}

TQMX_SoftedgeMaskConfiguration* TQMX_SoftedgeMaskConfiguration_Manager::GetSoftedgeMaskForEditing(
    const QString& SoftedgeMaskName) {
    // The constructor reads the file (writing it first when there is none)
    // under the renderer's rendering lock, outside the names' lock.
    return QMX_ConfigurationForEditing(FNamesCS, FLoadedSoftedgeMasks, SoftedgeMaskName, [this](const QString& Name) {
        return std::make_unique<TQMX_SoftedgeMaskConfiguration>(
            this, Path_Presets_SoftedgeMask + Name + SoftedgeMaskFileType.Ending);
    });
}

// Answers from the preset being rendered, and null while there is none.
TQMX_SoftedgeMaskConfiguration* TQMX_SoftedgeMaskConfiguration_Manager::GetSoftedgeMaskByHead(
    int HeadID, TQMX_ViewportSoftedgeArea Area) {
    auto* Preset = MultiheadRenderedPreset();
    return Preset ? Preset->GetSoftedgeMaskConfiguration(HeadID, Area) : nullptr;
}

// Resets the loaded masks but keeps them in the map, so pointers to them remain usable. Nothing
// happens when the rendering lock is not obtained.
void TQMX_SoftedgeMaskConfiguration_Manager::ResetSoftedgeMasks() {
    if (!MultiheadEnterRendering(FAssigned_Renderer)) return;
    for (auto& [Name, Mask] : FLoadedSoftedgeMasks)
        if (Mask) Mask->ResetDelete(nullptr, 0, false);
    MultiheadLeaveRendering(FAssigned_Renderer);
}

// Destroys the loaded configurations, so a pointer obtained from GetSoftedgeMaskForEditing must
// not be used after this.
void TQMX_SoftedgeMaskConfiguration_Manager::UnloadSoftedgeMasks() { FLoadedSoftedgeMasks.clear(); }

// True when at least one soft-edge area of the rendered preset uses the file. The rendering lock
// is held throughout, so the names do not change in the middle of a frame.
bool TQMX_SoftedgeMaskConfiguration_Manager::UpdateSoftedgeMaskIfUsed(const QString& SoftedgeMaskFileName) {
    if (SoftedgeMaskFileName.isEmpty()) return false;
    if (!MultiheadEnterRendering(FAssigned_Renderer)) return false;
    const auto Leave = qScopeGuard([this] { MultiheadLeaveRendering(FAssigned_Renderer); });
    auto* Preset = MultiheadRenderedPreset();
    if (!Preset) return false;
    bool Result = false;
    // Several areas may share one mask; this limits the lookup and reload to the first match.
    bool Loaded = false;
    const int Heads = Preset->GetAdaptersCount();
    for (int h = 0; h < Heads; ++h) {
        for (TQMX_ViewportSoftedgeArea Area : {vsaLeft, vsaRight, vsaTop, vsaBottom}) {
            // The loops go on after a match because each area stores its own name: with two heads,
            // all eight are checked and replaced where they fit.
            if (!Preset->ReplaceSoftedgeMaskNameIfSameFile(h, Area, SoftedgeMaskFileName)) continue;
            if (!Loaded) {
                Loaded = true;
                if (TQMX_SoftedgeMaskConfiguration* Mask = GetSoftedgeMaskByName(SoftedgeMaskFileName))
                    Mask->Load(SoftedgeMaskFileName, false);
            }
            Result = true;
        }
    }
    return Result;
}
