/*
 * Keeps a ring of frames, each with a growing row of vertex buffer records, and moves a cursor,
 * FVB, over them. Next_Frame selects the next frame and marks it new, so the first Next_Call after
 * it lands on call 0 and later ones count up. Next_Frame has to come before the first Next_Call,
 * which would otherwise start at call 1.
 */
#include "renderer_foundation/QMX_Renderer_VertexBufferArrayArray.h"

TQMX_Renderer_VertexBufferArrayArray::TQMX_Renderer_VertexBufferArrayArray(uint32_t MaxFrames, const QString& DebugName)
    : FDebugName(DebugName), FMax_Frames(MaxFrames) {}

TQMX_Renderer_VertexBufferArrayArray::~TQMX_Renderer_VertexBufferArrayArray() {
    for (auto& frame : FVertexbufferArray)
        for (auto& vb : frame) vb.Release();
    FVertexbufferArray.clear();
}

void TQMX_Renderer_VertexBufferArrayArray::SetToNil() {
    for (auto& frame : FVertexbufferArray)
        for (auto& vb : frame) vb.SetToNil();
}

void TQMX_Renderer_VertexBufferArrayArray::Next_Frame() {
    SelectFrame(FIndex_Frame + 1);
    FIsNewFrame = true;
}

void TQMX_Renderer_VertexBufferArrayArray::Next_Call() {
    SelectCall(FIsNewFrame ? 0 : FIndex_CallNrInFrame + 1);
    FIsNewFrame = false;
}

QString TQMX_Renderer_VertexBufferArrayArray::DebugName_VB() const {
    return FDebugName + QStringLiteral(".") + QString::number(FIndex_Frame) + QStringLiteral(".") +
           QString::number(FIndex_CallNrInFrame);
}

void TQMX_Renderer_VertexBufferArrayArray::EnsureSize(uint32_t Frame, uint32_t Call) {
    // Rows only grow, so a frame with fewer draws leaves the later records in place for reuse.
    if (Frame >= FVertexbufferArray.size()) FVertexbufferArray.resize(size_t(Frame) + 1);
    auto& calls = FVertexbufferArray[Frame];
    if (Call >= calls.size()) calls.resize(size_t(Call) + 1);
}

void TQMX_Renderer_VertexBufferArrayArray::SelectFrame(uint32_t Index) {
    // With FMax_Frames 3 the index runs 0, 1, 2, 0; the very first selection takes 0, not 1,
    // because FVB is still null.
    if (Index >= FMax_Frames || !FVB) Index = 0;
    if (Index == FIndex_Frame && FVB) return;
    FIndex_CallNrInFrame = 0;
    // Every selected slot exists: a smaller frame may never have been made.
    EnsureSize(Index, 0);
    FIndex_Frame = Index;
    FVB = &FVertexbufferArray[Index][0];
}

void TQMX_Renderer_VertexBufferArrayArray::SelectCall(uint32_t Call) {
    if (Call == FIndex_CallNrInFrame && FVB) return;
    EnsureSize(FIndex_Frame, Call);
    FIndex_CallNrInFrame = Call;
    FVB = &FVertexbufferArray[FIndex_Frame][Call];
}
