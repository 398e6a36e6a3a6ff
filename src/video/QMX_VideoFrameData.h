#pragma once
// The GPU resources of one decoded video frame for up to two eyes (index 0
// left or mono, index 1 right). Back buffers and multibuffer samples are
// made of these records.
//
// A record owns its shared handles (file descriptors of exported memory;
// -1 = none): copying a record duplicates them, so each record closes only
// its own and no handle is closed twice.

#include "renderer_foundation/QMX_Renderer_ImageRecords.h"

#include <array>
#include <cstdint>
#include <memory>

struct TQMX_VideoFrameData {
    TQMX_Renderer_Texture Texture[2];
    TQMX_Renderer_Surface Surface[2];
    // The other API's view of the texture per eye (counted references).
    std::shared_ptr<void> D3D11_Texture2D[2];
    int SharedHandle_Texture[2] = {-1, -1};
    std::array<uint8_t, 40> Chrominance_SRViewDesc12[2] = {};
    uint64_t Chrominance_SRVDescriptorHandle12[2] = {0, 0};
    TQMX_Renderer_SurfaceDesc Descr;
    uint32_t Texture_HEAP_FLAGS = 0;
    bool HasData = false;
    int64_t FrameTime = -1;

    TQMX_VideoFrameData();
    TQMX_VideoFrameData(const TQMX_VideoFrameData& Source);
    TQMX_VideoFrameData& operator=(const TQMX_VideoFrameData& Source);
    ~TQMX_VideoFrameData();

    // Releases the resources, keeps the record usable; the heap flags stay.
    void SetToNil();
    // Takes Handle as the record's own for an eye (closing the one it had).
    void AdoptSharedHandle(int Eye, int Handle);
};
