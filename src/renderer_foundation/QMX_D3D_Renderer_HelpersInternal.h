#pragma once
// Shared pieces of the renderer object's helper methods (their .cpp files
// only).

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

namespace QMXRendererHelpers {

// Copies DataSize bytes through the upload side into the buffer; the bytes
// copied (0 on failure).
uint64_t UpdateBufferFromMemory(TQMX_D3D12_Renderer_CommandList& List, TQMX_Renderer_D3D12_Resource& R,
                                const void* pData, uint64_t DataSize);
// Copies sub-resource 0 from memory through the upload side; the size the
// copy needed (0 on failure).
uint64_t UpdateTextureFromMemory(zelgpu::TGpuDevice& Device, TQMX_D3D12_Renderer_CommandList& List,
                                 TQMX_Renderer_D3D12_Resource& R, const TQMX_SubresourceData& Data);
void NameIfEmpty(QString& Name, const QString& Value);

}  // namespace QMXRendererHelpers
