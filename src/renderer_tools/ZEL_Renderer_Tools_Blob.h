#pragma once
// The blobs the library hands out: a counted copy of some bytes, freed when
// the last holder releases it.

#include "renderer_tools/ZEL_Renderer_Tools_API.h"

#include <atomic>
#include <vector>

class TZELRendererToolsBlob final : public IDxcBlobEncoding {
public:
    // A blob holding a copy of Size bytes, with one reference. Text: the
    // bytes are UTF-8 text (a terminating zero is kept after them, not
    // counted in the size).
    static TZELRendererToolsBlob* Make(const void* Data, size_t Size, bool Text);

    void* GetBufferPointer() override { return FBytes.data(); }
    size_t GetBufferSize() override { return FSize; }
    uint32_t AddRef() override { return ++FReferences; }
    uint32_t Release() override;
    ZEL_HRESULT GetEncoding(int32_t* Known, uint32_t* CodePage) override;

private:
    TZELRendererToolsBlob() = default;
    ~TZELRendererToolsBlob() override = default;

    std::vector<unsigned char> FBytes;
    size_t FSize = 0;
    bool FText = false;
    std::atomic<uint32_t> FReferences{1};
};
