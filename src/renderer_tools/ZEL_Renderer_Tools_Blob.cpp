/*
 * Copies bytes into a new blob and answers the counting and encoding calls made on it.
 */
#include "renderer_tools/ZEL_Renderer_Tools_Blob.h"

#include <cstring>

TZELRendererToolsBlob* TZELRendererToolsBlob::Make(const void* Data, size_t Size, bool Text) {
    auto* blob = new TZELRendererToolsBlob;
    // resize fills with zeros, so the spare byte for text is already the terminator.
    blob->FBytes.resize(Size + (Text ? 1 : 0));
    if (Size > 0) std::memcpy(blob->FBytes.data(), Data, Size);
    blob->FSize = Size;
    blob->FText = Text;
    return blob;
}

uint32_t TZELRendererToolsBlob::Release() {
    // The new count is kept in a local because FReferences is gone after the delete.
    const uint32_t left = --FReferences;
    if (left == 0) delete this;
    return left;
}

ZEL_HRESULT TZELRendererToolsBlob::GetEncoding(int32_t* Known, uint32_t* CodePage) {
    if (Known) *Known = FText ? 1 : 0;
    if (CodePage) *CodePage = FText ? 65001u : 0u;
    return ZEL_RT_S_OK;
}
