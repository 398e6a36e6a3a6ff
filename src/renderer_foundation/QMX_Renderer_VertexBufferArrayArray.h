#pragma once
// Upload vertex buffers of draws whose vertices the CPU computes anew every
// frame: one buffer per draw call and frame in flight, so a buffer is written
// again only MaxFrames frames after the GPU was given it.

#include "renderer_foundation/QMX_Renderer_BufferRecords.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

class TQMX_Renderer_VertexBufferArrayArray {
public:
    TQMX_Renderer_VertexBufferArrayArray(uint32_t MaxFrames, const QString& DebugName);
    ~TQMX_Renderer_VertexBufferArrayArray();
    TQMX_Renderer_VertexBufferArrayArray(const TQMX_Renderer_VertexBufferArrayArray&) = delete;
    TQMX_Renderer_VertexBufferArrayArray& operator=(const TQMX_Renderer_VertexBufferArrayArray&) = delete;

    void SetToNil();
    void Next_Frame();
    void Next_Call();

    uint32_t Max_Frames() const { return FMax_Frames; }
    void SetMax_Frames(uint32_t Value) { FMax_Frames = Value; }
    uint32_t Index_Frame() const { return FIndex_Frame; }
    uint32_t Index_CallNrInFrame() const { return FIndex_CallNrInFrame; }
    TQMX_Renderer_VertexBuffer* VB() const { return FVB; }
    const QString& DebugName() const { return FDebugName; }
    QString DebugName_VB() const;
    // Slots of a frame (tests and diagnostics).
    size_t NumFrameSlots() const { return FVertexbufferArray.size(); }
    size_t NumCallSlots(size_t Frame) const {
        return Frame < FVertexbufferArray.size() ? FVertexbufferArray[Frame].size() : 0;
    }

private:
    void EnsureSize(uint32_t Frame, uint32_t Call);
    void SelectFrame(uint32_t Index);
    void SelectCall(uint32_t Call);

    QString FDebugName;
    // Deques: growing never moves a slot, so FVB stays valid.
    std::deque<std::deque<TQMX_Renderer_VertexBuffer>> FVertexbufferArray;
    uint32_t FMax_Frames = 0;
    uint32_t FIndex_Frame = 0;
    uint32_t FIndex_CallNrInFrame = 0;
    bool FIsNewFrame = false;
    TQMX_Renderer_VertexBuffer* FVB = nullptr;
};
