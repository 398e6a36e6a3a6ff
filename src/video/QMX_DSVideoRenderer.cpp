/*
 * Takes decoded video frames on the decoder's thread, keeps them in mapped GPU upload buffers and
 * lets the render thread draw or copy them into destination textures. SetFormat turns the stream's
 * format into a connection type and fills the pin's connection data, from which the allocator
 * sizes its samples. Receive passes a frame to HandOnFrame, which either swaps its images into the
 * multibuffer or leaves its sample as the one pending frame, and RenderNewFrame picks the frame up
 * from there. A device and a connected type must be set before the allocator can build its pool.
 * ResetDelivery raises a generation number, so that a frame which waited across an unload is let
 * go.
 */
#include "video/QMX_DSVideoRenderer.h"

#include "foundation/QMX_ValueFormatting.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/QMX_VideoSourceRenderer.h"

#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const TQMX_GUID MEDIASUBTYPE_RGB8_VR = {0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const TQMX_GUID MEDIASUBTYPE_RGB24_VR = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const TQMX_GUID MEDIASUBTYPE_RGB32_VR = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const TQMX_GUID MEDIASUBTYPE_ARGB32_VR = {0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
const TQMX_GUID MEDIASUBTYPE_ARGB1555_VR = {
    0x297C55AF, 0xE209, 0x4CB3, {0xB7, 0x57, 0xC7, 0x6D, 0x6B, 0x9C, 0x88, 0xA8}};
const TQMX_GUID MEDIASUBTYPE_ARGB4444_VR = {
    0x6E6415E6, 0x5C24, 0x425F, {0x93, 0xCD, 0x80, 0x10, 0x2B, 0x3D, 0x1C, 0xCA}};

namespace {

// Alignment of upload rows.
constexpr uint32_t cUploadRowAlignment = 256;

// How long a frame from a decoder's own buffers waits for a free buffer of
// the allocator (at most two are out: the one pending and the one copied).
constexpr uint32_t cForeignFrameWaitMS = 200;

// One row of a decoded frame into upload memory. The stores bypass the
// cache and the source is read without keeping it there: the decoder,
// which sets the frame rate, reuses its buffers a few frames later and
// would otherwise find their lines in this thread's cache (a stall per
// line). Upload memory on a GPU is often write-combined, where such stores
// are also the fast way. Rows of the upload layout start 16-byte aligned;
// anything else is copied plainly.
void CopyRowToUpload(uint8_t* To, const uint8_t* From, size_t Bytes) {
#if defined(__SSE2__)
    // The streaming store requires a 16-byte aligned target, while the source is loaded unaligned,
    // so only To is tested. The loop moves 64 bytes a round: a row of 200 bytes takes 3 rounds and
    // leaves 8 bytes to memcpy. These stores are weakly ordered, so the caller has to issue a
    // store fence after the last row, as CopyHostFrame does.
    if ((reinterpret_cast<uintptr_t>(To) & 15) == 0) {
        size_t i = 0;
        for (; i + 64 <= Bytes; i += 64) {
            // Near the end of a row this address lies past the source. That is allowed, because a
            // prefetch does not fault.
            _mm_prefetch(reinterpret_cast<const char*>(From + i + 512), _MM_HINT_NTA);
            const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + i));
            const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + i + 16));
            const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + i + 32));
            const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + i + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(To + i), A);
            _mm_stream_si128(reinterpret_cast<__m128i*>(To + i + 16), B);
            _mm_stream_si128(reinterpret_cast<__m128i*>(To + i + 32), C);
            _mm_stream_si128(reinterpret_cast<__m128i*>(To + i + 48), D);
        }
        if (i < Bytes) std::memcpy(To + i, From + i, Bytes - i);
        return;
    }
#endif
    std::memcpy(To, From, Bytes);
}

// One accepted subtype. A row with a FourCC is found by its four characters, a row without one by
// its GUID, and CheckMediaTypeData takes the missing FourCC as the sign of an RGB type. Format
// describes the incoming pixels, TextureFormat the texels they are stored in, so the two can
// differ in size: RGB24 goes into one-byte texels.
struct TVideoSubtypeRow {
    const char* FourCC;  // nullptr for the RGB rows
    const TQMX_GUID* Subtype;
    const char* Text;
    D3DFORMAT Format;  // 0: the FOURCC
    D3DFORMAT TextureFormat;
    bool Alpha;
};

// CheckMediaTypeData refuses a subtype that has no row here. A new row may also need a size rule
// there, when its planes or bytes are spread over more texels than the frame has pixels, and a
// case in VideoGpuLayout.
const TVideoSubtypeRow cVideoSubtypeRows[] = {
    {"Y410", nullptr, nullptr, 0, D3DFMT_A2R10G10B10_VR, false},
    {"Y416", nullptr, nullptr, 0, D3DFMT_A16B16G16R16_VR, false},
    {"P010", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"P016", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"Y210", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"Y216", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"P210", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"P216", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"RGB0", nullptr, nullptr, 0, D3DFMT_L16_VR, false},
    {"NV12", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"YV12", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"YUY2", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"UYVY", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"YUYV", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"AYUV", nullptr, nullptr, 0, D3DFMT_A8R8G8B8_VR, false},
    {"YV24", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    {"444P", nullptr, nullptr, 0, D3DFMT_L8_VR, false},
    // One byte per pixel with a palette: no texture shows it, so the type
    // is refused and the graph puts a converter in front.
    {nullptr, &MEDIASUBTYPE_RGB24_VR, "RGB24", D3DFMT_R8G8B8_VR, D3DFMT_L8_VR, false},
    {nullptr, &MEDIASUBTYPE_RGB32_VR, "aRGB32", D3DFMT_A8R8G8B8_VR, D3DFMT_A8R8G8B8_VR, true},
    {nullptr, &MEDIASUBTYPE_ARGB32_VR, "ARGB32", D3DFMT_A8R8G8B8_VR, D3DFMT_A8R8G8B8_VR, true},
    {nullptr, &MEDIASUBTYPE_ARGB1555_VR, "ARGB1555", D3DFMT_A1R5G5B5_VR, D3DFMT_A1R5G5B5_VR, true},
    {nullptr, &MEDIASUBTYPE_ARGB4444_VR, "ARGB4444", D3DFMT_A4R4G4B4_VR, D3DFMT_A4R4G4B4_VR, true},
};

// A FourCC subtype keeps its four characters in Data1 and shares the rest of the GUID with the
// others of its kind, so comparing that rest is enough.
bool isFourCCGuid(const TQMX_GUID& G) {
    static const uint8_t Tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return G.Data2 == 0 && G.Data3 == 0x0010 && std::memcmp(G.Data4, Tail, 8) == 0;
}

// The first character sits in the lowest byte: 0x3231564E reads as "NV12".
QString fourCCText(uint32_t Code) {
    QString T;
    for (int i = 0; i < 4; ++i) T += QChar(char((Code >> (8 * i)) & 0xFF));
    return T;
}

int32_t rectWidth(const TQMX_Rect& R) { return R.right - R.left; }
int32_t rectHeight(const TQMX_Rect& R) { return R.bottom - R.top; }

}  // namespace

// Gives the texture format and the size in texels the GPU sees, which is not the size in pixels
// for packed formats. Two pixels share a texel there, and the width is rounded up so that an odd
// last pixel is kept: 1921 pixels give 961 texels. The two-plane formats report the visible size
// rather than the height of the stacked planes. The remaining formats use the texture size from
// the connection data, which AdjustSurfaceStride may have widened.
TQMX_VideoGpuLayout VideoGpuLayout(const TQMX_VideoRendererInputPinConnectionData& Data) {
    TQMX_VideoGpuLayout L;
    const QString& F = Data.FVideoSourceFormatDesc;
    if (F == "NV12" || F == "P010" || F == "P016") {
        L.Format = F == "NV12" ? DXGI_FORMAT(103) : F == "P010" ? DXGI_FORMAT(104) : DXGI_FORMAT(105);
        L.Width = Data.FVideoWidth;
        L.Height = Data.FVideoHeight;
    } else if (F == "YUY2" || F == "UYVY") {
        L.Format = DXGI_FORMAT(28);  // R8G8B8A8_UNORM, one texel per two pixels
        L.Width = (Data.FVideoWidth + 1) / 2;
        L.Height = Data.FVideoHeight;
    } else if (F == "Y210" || F == "Y216") {
        L.Format = DXGI_FORMAT(11);  // R16G16B16A16_UNORM, Y0 U Y1 V per two pixels
        L.Width = (Data.FVideoWidth + 1) / 2;
        L.Height = Data.FVideoHeight;
    } else {
        L.Format = D3D9FormatToDXGI(Data.FVideoTextureFormat);
        L.Width = Data.FVideoTextureWidth;
        L.Height = Data.FVideoTextureHeight;
    }
    return L;
}

// pbFormat points into the object's own Block. A plain copy of the members would leave it pointing
// into Other's block and dangling once Other is gone, so it is set again after Block is copied.
TQMX_VideoConnectionType& TQMX_VideoConnectionType::operator=(const TQMX_VideoConnectionType& Other) {
    if (this == &Other) return *this;
    MediaType = Other.MediaType;
    Block = Other.Block;
    MediaType.pbFormat = Block.empty() ? nullptr : Block.data();
    MediaType.cbFormat = uint32_t(Block.size());
    return *this;
}

TQMX_VideoConnectionType MakeVideoConnectionType(const TQMX_GUID& Subtype, int32_t Width, int32_t Height,
                                                 uint16_t BitCount, TQMX_Rect Source, TQMX_Rect Target,
                                                 uint32_t InterlaceFlags) {
    TQMX_VideoConnectionType T;
    T.MediaType.majortype = MEDIATYPE_Video;
    T.MediaType.subtype = Subtype;
    T.MediaType.formattype = FORMAT_VideoInfo2;
    // The block starts as zeros, so header fields not set below, such as the frame time, read as
    // 0.
    T.Block.assign(sizeof(TQMX_VideoInfoHeader2), 0);
    TQMX_VideoInfoHeader2* H = T.Header();
    H->rcSource = Source;
    H->rcTarget = Target;
    H->dwInterlaceFlags = InterlaceFlags;
    H->bmiHeader.biSize = sizeof(TQMX_BitmapInfoHeader);
    H->bmiHeader.biWidth = Width;
    H->bmiHeader.biHeight = Height;
    H->bmiHeader.biPlanes = 1;
    H->bmiHeader.biBitCount = BitCount;
    H->bmiHeader.biCompression = isFourCCGuid(Subtype) ? Subtype.Data1 : 0;
    // The height may be negative for a top-down bitmap, hence the absolute value, and the product
    // is formed in 64 bits. 1920 x 1080 at 12 bits gives 3110400 bytes.
    H->bmiHeader.biSizeImage = uint32_t(int64_t(Width) * std::abs(Height) * BitCount / 8);
    T.MediaType.pbFormat = T.Block.data();
    T.MediaType.cbFormat = uint32_t(T.Block.size());
    return T;
}

// Finds the row by the exact format name and leaves Type untouched when there is none. Bits is the
// average over all planes: NV12 has 8 for luma and 4 for chroma, so 12. Having a row here does not
// mean the renderer takes the format: v210 and RGB8P get a type, but CheckMediaTypeData has no
// subtype row for them and refuses it.
bool VideoFormatToConnectionType(const DShow::TDSVideoFormat& Format, TQMX_VideoConnectionType& Type) {
    struct TRow {
        const char* Name;
        uint32_t FourCC;
        const TQMX_GUID* Subtype;
        uint16_t Bits;
    };
    static const TRow cRows[] = {
        {"NV12", MakeFourCC('N', 'V', '1', '2'), nullptr, 12},
        {"YV12", MakeFourCC('Y', 'V', '1', '2'), nullptr, 12},
        {"YUY2", MakeFourCC('Y', 'U', 'Y', '2'), nullptr, 16},
        {"UYVY", MakeFourCC('U', 'Y', 'V', 'Y'), nullptr, 16},
        {"P010_10LE", MakeFourCC('P', '0', '1', '0'), nullptr, 24},
        {"P016_LE", MakeFourCC('P', '0', '1', '6'), nullptr, 24},
        {"Y210", MakeFourCC('Y', '2', '1', '0'), nullptr, 32},
        {"Y410", MakeFourCC('Y', '4', '1', '0'), nullptr, 32},
        {"Y444", MakeFourCC('4', '4', '4', 'P'), nullptr, 24},
        {"AYUV", MakeFourCC('A', 'Y', 'U', 'V'), nullptr, 32},
        {"v210", MakeFourCC('v', '2', '1', '0'), nullptr, 20},
        {"BGR", 0, &MEDIASUBTYPE_RGB24_VR, 24},
        {"BGRx", 0, &MEDIASUBTYPE_RGB32_VR, 32},
        {"BGRA", 0, &MEDIASUBTYPE_ARGB32_VR, 32},
        {"RGB8P", 0, &MEDIASUBTYPE_RGB8_VR, 8},
    };
    for (const TRow& R : cRows) {
        if (Format.Format != QLatin1String(R.Name)) continue;
        const TQMX_GUID Subtype = R.Subtype ? *R.Subtype : FourCCGuid(R.FourCC);
        // Raw video of the media library is top-down: an RGB bitmap says so
        // with a negative height.
        const int32_t Height = R.Subtype ? -Format.Height : Format.Height;
        // CheckMediaTypeData reads the same two bits back: 1 for interlaced, 2 for one field per
        // sample.
        uint32_t Interlace = 0;
        if (Format.Interlaced) Interlace |= 1;
        if (Format.OneFieldPerSample) Interlace |= 2;
        Type = MakeVideoConnectionType(Subtype, Format.Width, Height, R.Bits, {0, 0, Format.Width, Format.Height},
                                       {0, 0, Format.Width, Format.Height}, Interlace);
        // Frame times are in units of 100 ns, so 25 frames per second give 400000. Without a known
        // rate the field stays 0.
        if (Format.FrameRate > 0) Type.Header()->AvgTimePerFrame = int64_t(10000000.0 / Format.FrameRate);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Media sample

TQMX_VideoRendererMediaSample::TQMX_VideoRendererMediaSample(const QString& Name, TQMX_SurfaceMemAllocator* Allocator,
                                                             HRESULT& hr)
    : TBCMediaSample(Name, Allocator, hr, nullptr, 0), FParentQMXAllocator(Allocator) {}

TQMX_VideoRendererMediaSample::~TQMX_VideoRendererMediaSample() {
    for (auto& I : FImages) {
        // The images stay mapped for as long as the sample owns them, so they are unmapped here
        // before the buffer reference is dropped.
        if (I.Buffer && I.Mapped) I.Buffer->Unmap(0, nullptr);
        I = TQMX_VideoUploadImage();
    }
    FParentQMXAllocator = nullptr;
}

HRESULT TQMX_VideoRendererMediaSample::QueryInterface(const TQMX_GUID& IID, void** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    if (IID == IID_IMediaSample3D) {
        *Object = this;
        TQMX_VideoRendererInputPin* Pin = FParentQMXAllocator ? FParentQMXAllocator->Pin() : nullptr;
        // The exchange makes the first request the one that informs the player; later ones find
        // the flag set until ResetDataForLoading clears it.
        if (TQMX_VideoRenderFilter* R = Pin ? Pin->Renderer() : nullptr)
            if (!R->FUsingIMediaSample3D.exchange(true) && R->Player()) R->Player()->VideoRendererStereoInUse();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Changes nothing itself: it reports whether the player shows stereo from two sources, and answers
// E_NOTIMPL when the pin, the filter or the player is gone.
HRESULT TQMX_VideoRendererMediaSample::Enable3D() {
    TQMX_VideoRendererInputPin* Pin = FParentQMXAllocator ? FParentQMXAllocator->Pin() : nullptr;
    TQMX_VideoRenderFilter* R = Pin ? Pin->Renderer() : nullptr;
    return R && R->Player() && R->Player()->VideoRendererStereoTwoSources() ? S_OK : E_NOTIMPL;
}

// The second eye's image is made on the first request, because GetBuffer prepares just the first
// one. It has the same size as the first and stays with the sample until its images are swapped
// away.
HRESULT TQMX_VideoRendererMediaSample::GetPointer3D(uint8_t** Buffer) {
    if (!Buffer) return E_POINTER;
    *Buffer = nullptr;
    if (!FParentQMXAllocator || Failed(FParentQMXAllocator->InitializeVideoSampleData(this, 1)) || !FImages[1].Mapped)
        return E_NOINTERFACE;
    *Buffer = FImages[1].Mapped;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Surface allocator

TQMX_SurfaceMemAllocator::TQMX_SurfaceMemAllocator(const QString& Name, TQMX_VideoRendererInputPin* Pin, HRESULT& hr)
    : TBCBaseAllocator(Name, hr, true), FQMXPin(Pin) {
    GlobalAssert(Pin != nullptr, "TQMX_SurfaceMemAllocator.Create: (pUnk <> nil)");
}

// Called when the pin is destroyed. The allocator is shared and can outlive the pin, so methods
// that use FQMXPin have to check it for null.
void TQMX_SurfaceMemAllocator::DetachPin() {
    std::lock_guard Guard(FAllocatorLock);
    FQMXPin = nullptr;
}

TQMX_SurfaceMemAllocator::~TQMX_SurfaceMemAllocator() {
    TBCBaseAllocator::Decommit();
    std::lock_guard Guard(FAllocatorLock);
    RetireSamples();
    // A sample a decoder still holds (a reference picture of its own) is let
    // go without being freed: its late release finds no allocator, and the
    // decoder never writes into freed memory.
    if (!FRetired.empty())
        GlobalApplicationHintText(QStringLiteral("VideoRenderer.TQMX_SurfaceMemAllocator: %1 sample(s) still held "
                                                 "by the decoder at the end, left to it")
                                      .arg(FRetired.size()),
                                  true, QStringLiteral("Global"));
    for (std::unique_ptr<TQMX_VideoRendererMediaSample>& S : FRetired) {
        S->m_pAllocator = nullptr;
        S->FParentQMXAllocator = nullptr;
        (void)S.release();
    }
    FRetired.clear();
    FD3DDevice.reset();
}

zelgpu::TGpuDevicePtr TQMX_SurfaceMemAllocator::Device() const {
    std::lock_guard Guard(const_cast<std::recursive_mutex&>(FAllocatorLock));
    return FD3DDevice;
}

// Answers S_OK when the device is already the current one and S_FALSE when it changed. The samples
// own upload memory of the old device, so the pool is decommitted and retired before the new
// device is stored.
HRESULT TQMX_SurfaceMemAllocator::SetD3DDevice(const zelgpu::TGpuDevicePtr& Device) {
    std::lock_guard Guard(FAllocatorLock);
    if (Device == FD3DDevice) return S_OK;
    TBCBaseAllocator::Decommit();
    // The next commit allocates on the new device.
    RetireSamples();
    FD3DDevice = Device;
    return S_FALSE;
}

HRESULT TQMX_SurfaceMemAllocator::SetProperties(const TAllocatorProperties& Request, TAllocatorProperties& Actual) {
    Actual = TAllocatorProperties();
    std::lock_guard Guard(FAllocatorLock);
    HRESULT Result = S_OK;
    // The checks return from this lambda rather than from the method, so each refusal reaches the
    // common end below, where the recorded properties are left alone.
    [&] {
        GlobalAssert(Request.cbBuffer > 0, "TQMX_SurfaceMemAllocator.SetProperties: (pRequest.cbBuffer > 0)");
        if (Request.cbPrefix != 0) {
            Result = VFW_E_BADALIGN;
            return;
        }
        if (m_bCommitted) {
            Result = VFW_E_ALREADY_COMMITTED;
            return;
        }
        // Fewer free samples than allocated ones means that some are still in use, and their size
        // must not change under their users.
        if (m_lFree.GetCount() < m_lAllocated) {
            Result = VFW_E_BUFFERS_OUTSTANDING;
            return;
        }
        m_lAlignment = int32_t(cUploadRowAlignment);
        Actual.cbAlign = int32_t(cUploadRowAlignment);
        Actual.cbPrefix = m_lPrefix = Request.cbPrefix;
        // The size from the connected type's bitmap header.
        TQMX_MediaInfoTypePointers P;
        TQMX_VideoRendererInputPin* Pin = FQMXPin;
        if (!Pin || !MediaTypeToMediaInfoTypePointers(Pin->ConnectionType().MediaType, P) || !P.FbmiHeader) {
            Result = E_UNEXPECTED;
            return;
        }
        // One frame in aligned rows: the texels of the rows the frame's
        // texture stacks (the planes of a planar frame one below the other,
        // each row rounded up), at least the bitmap's own rows (packed
        // formats whose texels are narrower than their pixels).
        const TQMX_VideoRendererInputPinConnectionData& D = Pin->FData;
        // For 1920 x 1080 NV12 the rows are 1920 bytes, rounded up to 2048, and FVideoHeightIn is
        // 1620 with the chroma rows stacked below, which gives 3317760 bytes.
        const int64_t Texels =
            AlignToMultiple(int64_t(std::ceil(D.FVideoWidthIn * D3DFormatBytesPerPixel(D.FVideoTextureFormat))),
                            cUploadRowAlignment) *
            D.FVideoHeightIn;
        // The same NV12 frame seen as a bitmap has 2880 bytes a row at 12 bits, rounded up to
        // 3072, times 1080 rows: again 3317760.
        const int64_t Bitmap =
            AlignToMultiple(int64_t(D.FVideoWidth) * P.FbmiHeader->biBitCount / 8, cUploadRowAlignment) *
            D.FVideoHeight;
        int64_t Size = std::max({Texels, Bitmap, int64_t(Request.cbBuffer)});
        const int64_t Align = std::max(1, Request.cbAlign);
        // Rounds prefix and buffer together up to the requested alignment. A size of 1000 with
        // alignment 256 becomes 1024; with alignment 1 it stays as it is.
        Size = (Size + m_lPrefix + Align - 1) / Align * Align - m_lPrefix;
        m_lSize = int32_t(Size);
        Actual.cbBuffer = m_lSize;
        // A capture device may work with one buffer, and so may the
        // multibuffer engine (a frame leaves its sample for the buffer's
        // record as it arrives, and the sample is back in the pool when
        // the sink returns); the direct hand-off keeps the pending frame's
        // sample out while the decoder fills the next: two.
        TQMX_VideoRenderFilter* Renderer = Pin->Renderer();
        const bool Capture = Renderer && Renderer->Player() && Renderer->Player()->VideoRendererSourceIsCaptureDevice();
        const bool Buffered = Renderer && Renderer->UseMultibufferEngine() && Renderer->Multibuffer();
        // Raises a small request to the minimum explained above and caps it at 100: a request for
        // 0 gets 1 or 2, one for 200 gets 100.
        m_lCount = std::clamp(Request.cBuffers, Capture || Buffered ? 1 : 2, 100);
        Actual.cBuffers = m_lCount;
        if (m_lCount != Request.cBuffers)
            GlobalApplicationHintText(
                QStringLiteral("VideoRenderer.TQMX_SurfaceMemAllocator.SetProperties() WARNING: pRequest.cBuffers(%1) "
                               "<> m_lCount(%2), this may lead to Pin-Disconnection!")
                    .arg(Request.cBuffers)
                    .arg(m_lCount),
                true, QStringLiteral("Global"));
        // Makes the next Alloc build a new pool instead of keeping the present one.
        m_bChanged = true;
    }();
    // A refusal leaves the pool as it was, and so its recorded size: a size
    // wiped by a refused request would make the next frame's copy take the
    // pool down while its frames are out.
    if (Failed(Result)) return Result;
    FRequestedProperties = Request;
    FActualProperties = Actual;
    return Result;
}

// Builds the pool when the allocator is committed. The samples get no memory here: GetBuffer gives
// a sample its image when it is handed out, so a sample that is not used costs little.
HRESULT TQMX_SurfaceMemAllocator::Alloc() {
    TQMX_VideoRendererInputPin* Pin = FQMXPin;
    IQMX_VideoRendererPlayer* Player = Pin && Pin->Renderer() ? Pin->Renderer()->Player() : nullptr;
    const bool Info = Player && Player->VideoInfoMode();
    if (Info) Player->AddToVideoInfoStr(QStringLiteral("[Alloc..]"));
    std::lock_guard Guard(FAllocatorLock);
    HRESULT Result = TBCBaseAllocator::Alloc();
    if (Failed(Result)) {
        ReallyFree();
        return Result;
    }
    // The properties have not changed and a pool exists, so it is used again as it is.
    if (Result == S_FALSE && m_lAllocated > 0) return S_FALSE;
    ReallyFree();
    // Without a device no upload memory could be made later, and without a pin there is no
    // connection data to describe the frames.
    if (!FD3DDevice || !Pin) return E_FAIL;
    FAllow_GetBuffer_NOWAIT = true;
    const QString Base = Player ? Player->VideoRendererPlayerName() : QString();
    Result = S_OK;
    while (m_lAllocated < m_lCount) {
        HRESULT hr = S_OK;
        // A negative value switches this off; otherwise creation fails once that many samples
        // exist, so 0 fails the first.
        if (FFailSampleCreationAt >= 0 && m_lAllocated >= FFailSampleCreationAt) hr = E_OUTOFMEMORY;
        std::unique_ptr<TQMX_VideoRendererMediaSample> S;
        if (Succeeded(hr))
            S = std::make_unique<TQMX_VideoRendererMediaSample>(
                Base + QStringLiteral(".VideoRendererMediaSample[%1]").arg(m_lAllocated.load()), this, hr);
        if (Failed(hr)) {
            // Fewer samples than granted: the allocation failed.
            GlobalAssert(false, "TQMX_SurfaceMemAllocator.Alloc: (SUCCEEDED(Result))");
            Result = hr;
            break;
        }
        // FSamples owns the sample and the free list holds a plain pointer to it. Code that
        // destroys a sample therefore has to take it off the free list as well.
        TQMX_VideoRendererMediaSample* Raw = S.get();
        FSamples.push_back(std::move(S));
        m_lFree.Add(Raw);
        ++m_lAllocated;
    }
    // A partly built pool is freed again, and m_bChanged stays set, so the next commit starts from
    // nothing.
    if (Failed(Result)) {
        ReallyFree();
    } else {
        m_bChanged = false;
    }
    if (Info) Player->AddToVideoInfoStr("[Alloc finished: " + DXResultToString(Result) + "]");
    return Result;
}

// Destroys the samples that are back in the free list and leaves those in use in FSamples. With 6
// samples of which 2 are out, m_lAllocated ends at 2.
void TQMX_SurfaceMemAllocator::FreeFreeSamples() {
    std::lock_guard Guard(FAllocatorLock);
    while (TBCMediaSample* S = m_lFree.RemoveHead()) {
        const auto It = std::find_if(FSamples.begin(), FSamples.end(), [S](const auto& P) { return P.get() == S; });
        if (It != FSamples.end()) {
            (*It)->m_pAllocator = nullptr;
            FSamples.erase(It);
        }
    }
    m_lAllocated = int32_t(FSamples.size());
}

// Expects the whole pool to be back. Where samples may still be out, RetireSamples is the method
// to use.
void TQMX_SurfaceMemAllocator::ReallyFree() {
    std::lock_guard Guard(FAllocatorLock);
    GlobalAssert(m_lAllocated == m_lFree.GetCount(),
                 "TQMX_SurfaceMemAllocator.ReallyFree: (m_lAllocated = m_lFree.GetCount)");
    FreeFreeSamples();
}

// Empties the pool without waiting for its users. Free samples are destroyed, and those still out
// move to FRetired, where ReleaseSample destroys them when they come back. The counters are reset
// as if the pool had never been built, and a pending decommit is ended because the samples it
// waited for no longer belong to the pool.
void TQMX_SurfaceMemAllocator::RetireSamples() {
    std::lock_guard Guard(FAllocatorLock);
    FreeFreeSamples();
    for (std::unique_ptr<TQMX_VideoRendererMediaSample>& S : FSamples) FRetired.push_back(std::move(S));
    FSamples.clear();
    m_lAllocated = 0;
    m_bDecommitInProgress = false;
    m_bChanged = true;
}

void TQMX_SurfaceMemAllocator::ReleaseSample(TBCMediaSample* Sample) {
    {
        std::lock_guard Guard(FAllocatorLock);
        // A retired sample must not return to the free list: its memory may have an earlier size
        // or belong to an earlier device.
        const auto It =
            std::find_if(FRetired.begin(), FRetired.end(), [Sample](const auto& P) { return P.get() == Sample; });
        if (It != FRetired.end()) {
            (*It)->m_pAllocator = nullptr;
            FRetired.erase(It);
            return;
        }
    }
    // Called after the lock's scope has ended; the sample belongs to the present pool and goes
    // back to it.
    TBCBaseAllocator::ReleaseSample(Sample);
}

// Gives the sample a mapped upload image of at least the pool's buffer size; index 0 is the
// ordinary picture and 1 that of the second eye. An image that is large enough is kept, so the
// cost arises on first use, after a size increase, or after HandOnFrame swapped the image into the
// multibuffer and got an empty one back.
HRESULT TQMX_SurfaceMemAllocator::InitializeVideoSampleData(TQMX_VideoRendererMediaSample* Sample, int Index) {
    if (!Sample || Index < 0 || Index > 1) return E_INVALIDARG;
    TQMX_VideoUploadImage& I = Sample->FImages[Index];
    const size_t Size = size_t(std::max(0, m_lSize));
    if (I.Buffer && I.Mapped && I.Size >= Size) return S_OK;
    if (!FD3DDevice) return E_FAIL;
    // The old image is unmapped and let go before the new one is made, so that both do not take up
    // memory at once.
    if (I.Buffer && I.Mapped) I.Buffer->Unmap(0, nullptr);
    I = TQMX_VideoUploadImage();
    zelgpu::TGpuHeapProperties Heap;
    Heap.Type = zelgpu::TGpuHeapType::Upload;
    zelgpu::TGpuResourcePtr R;
    HRESULT hr = FD3DDevice->CreateCommittedResource(Heap, 0, zelgpu::TGpuResourceDesc::Buffer(Size),
                                                     zelgpu::GPU_RESOURCE_STATE_GENERIC_READ, nullptr, R);
    if (Failed(hr)) return hr;
    void* Data = nullptr;
    // The buffer stays mapped while the sample owns it, so the decoder or the copy can write to it
    // without mapping per frame.
    hr = R->Map(0, nullptr, &Data);
    if (Failed(hr) || !Data) return Failed(hr) ? hr : E_FAIL;
    I.Buffer = R;
    I.Mapped = static_cast<uint8_t*>(Data);
    I.Size = Size;
    return S_OK;
}

HRESULT TQMX_SurfaceMemAllocator::GetBuffer(TBCMediaSample** Sample, const int64_t* Start, const int64_t* End,
                                            uint32_t Flags) {
    // This call may wait for a free sample, so it runs before the lock is taken: ReleaseSample
    // needs the same lock to give one back.
    HRESULT Result = TBCBaseAllocator::GetBuffer(Sample, Start, End, Flags);
    if (Failed(Result)) {
        if (Sample) *Sample = nullptr;
        return Result;
    }
    if (!*Sample) return E_UNEXPECTED;
    std::lock_guard Guard(FAllocatorLock);
    auto* S = static_cast<TQMX_VideoRendererMediaSample*>(*Sample);
    // Failures from here on give the sample back. Its pointer is cleared first, so it does not
    // return to the pool pointing at memory it may lose.
    auto Fail = [&](HRESULT hr) {
        S->SetPointer(nullptr, 0);
        *Sample = nullptr;
        S->Release();
        return hr;
    };
    TQMX_VideoRendererInputPin* Pin = FQMXPin;
    if (!Pin) return Fail(E_UNEXPECTED);
    // Runs for the first buffer after SetFormat and then not again until the next format. The rows
    // are negotiated on a copy of the connection type, so the pin keeps the type it was connected
    // with.
    if (FNeedsToCheckForStrideAdjustmentsOnNextGetBuffer.exchange(false)) {
        Pin->Fmt_AdjustedStride = Pin->ConnectionType();
        bool Force = false;
        // The pool's buffers carry the aligned rows in their video meta:
        // the decoder takes them.
        const HRESULT hr = AdjustSurfaceStride(
            Pin->FData, Pin->Fmt_AdjustedStride, Pin->IsConnected(),
            Pin->Renderer() && Pin->Renderer()->Player() ? Pin->Renderer()->Player()->VideoRendererPlayerName()
                                                         : QString(),
            [](const TQMX_VideoConnectionType&) { return true; }, Force);
        Pin->PublishTextureWidth();
        if (Failed(hr)) return Fail(hr);
        FForceSetMediaTypeOnNextMediaSample = Force;
    }
    HRESULT hr = InitializeVideoSampleData(S, 0);
    if (Failed(hr)) return Fail(hr);
    // The size passed is that of the image, which can be larger than the pool's buffer size when
    // an older image was kept.
    hr = S->SetPointer(S->FImages[0].Mapped, int32_t(S->FImages[0].Size));
    if (Failed(hr)) return Fail(hr);
    // The adjusted type travels with a single sample, the first one after a successful
    // negotiation.
    if (FForceSetMediaTypeOnNextMediaSample) {
        FForceSetMediaTypeOnNextMediaSample = false;
        S->SetMediaType(&Pin->Fmt_AdjustedStride.MediaType);
    }
    return S_OK;
}

// Forgets the negotiated rows. The new texture width is published afterwards, because it depends
// on these fields.
void TQMX_SurfaceMemAllocator::ResetAdjustedStride() {
    if (TQMX_VideoRendererInputPin* Pin = FQMXPin) {
        Pin->FData.FAdjustedStride_Width = 0;
        Pin->FData.FAdjustedStride_Buffersize = 0;
        Pin->FData.FAdjustedStride_Width_VideoTexture = 0;
        Pin->FData.FAdjustedStride_Buffersize_VideoTexture = 0;
        Pin->PublishTextureWidth();
    }
    FActualTextureWidthForGetSamples = 0;
}

// The form used by the media library's side: it maps count and size onto the full request with no
// prefix and an alignment of 1. Sizes above INT32_MAX are capped, since the properties hold 32-bit
// values.
HRESULT TQMX_SurfaceMemAllocator::SetProperties(int Count, size_t Size, int& ActualCount, size_t& ActualSize) {
    TAllocatorProperties Request, Actual;
    Request.cBuffers = Count;
    Request.cbBuffer = int32_t(std::min<size_t>(Size, size_t(INT32_MAX)));
    Request.cbAlign = 1;
    const HRESULT hr = SetProperties(Request, Actual);
    ActualCount = Actual.cBuffers;
    ActualSize = size_t(std::max(0, Actual.cbBuffer));
    return hr;
}

// Adds one sample to a running pool and returns false when that is not possible: not committed,
// decommitting, at the limit, or without a device or pin. The limit is the smaller of Limit and
// cMaxPoolSamples.
bool TQMX_SurfaceMemAllocator::AddSampleToPool(int32_t Limit) {
    std::lock_guard Guard(FAllocatorLock);
    if (!m_bCommitted || m_bDecommitInProgress || m_lAllocated >= std::min(Limit, cMaxPoolSamples) || !FD3DDevice ||
        !FQMXPin)
        return false;
    IQMX_VideoRendererPlayer* Player = FQMXPin.load()->Renderer() ? FQMXPin.load()->Renderer()->Player() : nullptr;
    const QString Base = Player ? Player->VideoRendererPlayerName() : QString();
    HRESULT hr = S_OK;
    auto S = std::make_unique<TQMX_VideoRendererMediaSample>(
        Base + QStringLiteral(".VideoRendererMediaSample[%1]").arg(m_lAllocated.load()), this, hr);
    if (Failed(hr)) return false;
    m_lFree.Add(S.get());
    FSamples.push_back(std::move(S));
    ++m_lAllocated;
    // The count follows the growth, so a pool built again without new properties starts at the
    // grown size.
    m_lCount = m_lAllocated;
    return true;
}

HRESULT TQMX_SurfaceMemAllocator::GetBuffer(bool NoWait, DShow::TDSVideoSampleMemory& Memory) {
    Memory = DShow::TDSVideoSampleMemory();
    TBCMediaSample* S = nullptr;
    // The first try does not wait. A caller that allows waiting then lets the pool grow by one
    // sample and tries again, and waits for a returned sample only when the pool cannot grow. A
    // caller that does not allow it gets the timeout at once.
    HRESULT hr = GetBuffer(&S, nullptr, nullptr, AM_GBF_NOWAIT);
    // A decoder keeps the frames it still refers to (the output buffers of
    // its reference pictures): the pool grows instead of making it wait for
    // frames it holds itself; past the limit it waits for one given back.
    if (hr == VFW_E_TIMEOUT_VR && !NoWait && AddSampleToPool()) hr = GetBuffer(&S, nullptr, nullptr, AM_GBF_NOWAIT);
    if (hr == VFW_E_TIMEOUT_VR && !NoWait) hr = GetBuffer(&S, nullptr, nullptr, 0);
    // The allocator's own timeout code is translated into the one the media library's side
    // compares with.
    if (hr == VFW_E_TIMEOUT_VR) return DShow::VFW_E_TIMEOUT;
    if (Failed(hr) || !S) return Failed(hr) ? hr : E_UNEXPECTED;
    uint8_t* Data = nullptr;
    if (Failed(S->GetPointer(&Data))) {
        S->Release();
        return E_UNEXPECTED;
    }
    Memory.Data = Data;
    Memory.Size = size_t(S->GetSize());
    // Memory takes over the reference, which ReleaseBuffer gives back. The field is an untyped
    // pointer to the base class TBCMediaSample, so it has to be cast back to exactly that type
    // first.
    Memory.Sample = S;
    return S_OK;
}

void TQMX_SurfaceMemAllocator::ReleaseBuffer(void* Sample) {
    if (Sample) static_cast<TBCMediaSample*>(Sample)->Release();
}

// Widens the rows to the upload alignment and records the result in Data and Type. A refused or
// impossible adjustment is not a failure: it is logged, the original widths stay, and the result
// is S_OK. ForceSetMediaType is true only when the wider rows were accepted, and the caller then
// has to pass the changed type on with a sample.
HRESULT AdjustSurfaceStride(TQMX_VideoRendererInputPinConnectionData& Data, TQMX_VideoConnectionType& Type,
                            bool Connected, const QString& PlayerName,
                            const std::function<bool(const TQMX_VideoConnectionType&)>& QueryAccept,
                            bool& ForceSetMediaType) {
    ForceSetMediaType = false;
    const int32_t w = Data.FVideoWidth ? Data.FVideoWidth : rectWidth(Data.FVideoSourceRect);
    const int32_t h = Data.FVideoHeight ? Data.FVideoHeight : rectHeight(Data.FVideoSourceRect);
    // Set before the checks, so that without an adjustment the sizes at the end are computed from
    // the original widths.
    Data.FAdjustedStride_Width = Data.FVideoWidth;
    Data.FAdjustedStride_Width_VideoTexture = Data.FVideoTextureWidth;
    // The cast drops the fraction: a format with 1.5 bytes per pixel counts as 1, the width of a
    // sample in its first plane.
    const int32_t bv = int32_t(D3DFormatBytesPerPixel(Data.FVideoFormat));
    const int32_t bt = int32_t(D3DFormatBytesPerPixel(Data.FVideoTextureFormat));
    if (Connected && bv > 0 && bt > 0) {
        // The aligned row has to hold a whole number of pixels. 1920 pixels of 1 byte become 2048
        // and fit; 1920 pixels of 3 bytes are 5760 bytes, aligned to 5888, which is 1962.67
        // pixels, so that row cannot be adjusted.
        const double sv = double(AlignToMultiple(Data.FVideoWidth * bv, cUploadRowAlignment)) / bv;
        if (sv - std::floor(sv) > 0.001) {
            GlobalApplicationHintText(
                PlayerName + QStringLiteral(" WARNING: Adjusting surface-stride (width: %1, %2 bpp: "
                                            "%3) IMPOSSIBLE -> performance non-optimal...")
                                 .arg(Data.FVideoWidth)
                                 .arg(Data.FVideoSourceFormatDesc)
                                 .arg(bv),
                true, QStringLiteral("Global"));
        } else {
            const int32_t st = AlignToMultiple(Data.FVideoTextureWidth * bt, cUploadRowAlignment) / bt;
            if (st >= Data.FVideoTextureWidth) {
                // The change is made on a copy, which QueryAccept can judge before Type is
                // touched.
                TQMX_VideoConnectionType Copy = Type;
                TQMX_Rect Target = Data.FVideoSourceRect;
                if (rectWidth(Target) == 0) Target.right = Target.left + w;
                if (rectHeight(Target) == 0) Target.bottom = Target.top + h;
                TQMX_MediaInfoTypePointers P;
                MediaTypeToMediaInfoTypePointers(Copy.MediaType, P);
                // The visible rectangle is written into the header next to the wider bitmap, so
                // the padding at the end of a row is not taken for picture.
                if (P.FVideoInfoHeader2) P.FVideoInfoHeader2->rcTarget = P.FVideoInfoHeader2->rcSource = Target;
                if (P.FVideoInfoHeader) P.FVideoInfoHeader->rcTarget = P.FVideoInfoHeader->rcSource = Target;
                if (P.FbmiHeader) {
                    P.FbmiHeader->biWidth = int32_t(sv);
                    P.FbmiHeader->biHeight = h;
                    P.FbmiHeader->biSizeImage = uint32_t(st * Data.FVideoTextureHeight * bt);
                }
                const bool Accepted = P.FbmiHeader && QueryAccept && QueryAccept(Copy);
                if (!Accepted) {
                    GlobalApplicationHintText(
                        PlayerName + QStringLiteral(" WARNING: Adjusting surface-stride (width: %1 to %2) DENIED -> "
                                                    "performance non-optimal...")
                                         .arg(Data.FVideoTextureWidth)
                                         .arg(st),
                        true, QStringLiteral("Global"));
                    // The bitmap goes back to the unpadded width. Type still takes the copy,
                    // because its rectangles now describe the visible picture.
                    if (P.FbmiHeader) {
                        P.FbmiHeader->biWidth = Data.FVideoWidth;
                        P.FbmiHeader->biHeight = h;
                        P.FbmiHeader->biSizeImage = uint32_t(Data.FVideoTextureWidth * Data.FVideoTextureHeight * bt);
                    }
                    Type = Copy;
                } else {
                    GlobalApplicationHintText(
                        PlayerName + QStringLiteral(": Adjusting surface-stride (width: %1 to %2) OK")
                                         .arg(Data.FVideoTextureWidth)
                                         .arg(st),
                        true, QStringLiteral("Global"));
                    Data.FAdjustedStride_Width = int32_t(sv);
                    Data.FAdjustedStride_Width_VideoTexture = st;
                    // From here the texture width counts the padding, and VideoGpuLayout passes it
                    // on for formats without a case of their own.
                    Data.FVideoTextureWidth = st;
                    Type = Copy;
                    ForceSetMediaType = true;
                }
            }
        }
    }
    // For 1920 x 1080 NV12 with rows widened to 2048, both sizes are 2048 x 1620 = 3317760, so
    // nothing is logged. A difference is reported but does not stop the connection.
    Data.FAdjustedStride_Buffersize = Data.FAdjustedStride_Width * Data.FVideoHeightIn * bv;
    Data.FAdjustedStride_Buffersize_VideoTexture =
        Data.FAdjustedStride_Width_VideoTexture * Data.FVideoTextureHeight * bt;
    if (Data.FAdjustedStride_Buffersize != Data.FAdjustedStride_Buffersize_VideoTexture)
        GlobalApplicationHintText(
            PlayerName + QStringLiteral(" WARNING: Adjusting surface-stride (Sizes differ, Video: "
                                        "%1 Texture: %2)...")
                             .arg(Data.FAdjustedStride_Buffersize)
                             .arg(Data.FAdjustedStride_Buffersize_VideoTexture),
            true, QStringLiteral("Global"));
    return S_OK;
}

// ---------------------------------------------------------------------------
// Input pin

TQMX_VideoRendererInputPin::TQMX_VideoRendererInputPin(TQMX_VideoRenderFilter* Renderer, HRESULT& hr,
                                                       const QString& PinName)
    : FName(PinName), FQMXRenderer(Renderer) {
    HRESULT AllocatorResult = S_OK;
    FQMXAllocator =
        std::make_shared<TQMX_SurfaceMemAllocator>(QStringLiteral("ZEL SurfaceAllocator"), this, AllocatorResult);
    hr = AllocatorResult;
}

TQMX_VideoRendererInputPin::~TQMX_VideoRendererInputPin() {
    // The element's pool may keep the allocator a while longer.
    if (FQMXAllocator) FQMXAllocator->DetachPin();
    FQMXAllocator.reset();
}

// The pin offers no types of its own; the upstream side has to propose one, and CheckMediaType
// judges it.
HRESULT TQMX_VideoRendererInputPin::GetMediaType(int, TQMX_VideoConnectionType* MediaType) {
    if (!MediaType) return E_POINTER;
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT TQMX_VideoRendererInputPin::CheckMediaType(const TQMX_MediaType* MediaType) {
    return FQMXRenderer ? FQMXRenderer->CheckMediaType(MediaType) : E_UNEXPECTED;
}

// Takes the type over only if the filter accepts it. CheckMediaTypeData writes the connection data
// as its last step, so after a refusal the earlier data is still there and just the type has to be
// restored.
HRESULT TQMX_VideoRendererInputPin::SetMediaType(const TQMX_VideoConnectionType* MediaType) {
    if (!MediaType) return E_POINTER;
    // The type's block must outlive the check: the connection data points
    // into the pin's copy.
    const TQMX_VideoConnectionType Previous = Fmt;
    Fmt = *MediaType;
    const HRESULT hr = FQMXRenderer ? FQMXRenderer->CheckMediaTypeData(&Fmt.MediaType, true) : E_UNEXPECTED;
    if (Failed(hr)) {
        Fmt = Previous;
        // The connection data holds pointers into the block of Fmt, which was overwritten and
        // restored meanwhile. They are worked out again, since the block may have moved.
        if (FConnected) MediaTypeToMediaInfoTypePointers(Fmt.MediaType, FData.FVideoInfo);
        return hr;
    }
    FConnected = true;
    return S_OK;
}

// Returns the pin's allocator and makes one if it is missing. A new one gets the filter's device
// at once, since Alloc fails without a device.
HRESULT TQMX_VideoRendererInputPin::GetAllocator(std::shared_ptr<TQMX_SurfaceMemAllocator>& Allocator) {
    if (!FQMXAllocator) {
        HRESULT hr = S_OK;
        FQMXAllocator = std::make_shared<TQMX_SurfaceMemAllocator>(QStringLiteral("ZEL SurfaceAllocator"), this, hr);
        if (FQMXRenderer && FQMXRenderer->D3DDevice()) FQMXAllocator->SetD3DDevice(FQMXRenderer->D3DDevice());
    }
    GlobalAssert(FQMXAllocator != nullptr, "TQMX_VideoRendererInputPin.GetAllocator: (FAllocator <> nil)");
    Allocator = FQMXAllocator;
    return S_OK;
}

HRESULT TQMX_VideoRendererInputPin::NotifyAllocator(const std::shared_ptr<DShow::IDSVideoSampleAllocator>& Allocator,
                                                    bool ReadOnly) {
    FReadOnly = ReadOnly;
    std::shared_ptr<TQMX_SurfaceMemAllocator> Own;
    GetAllocator(Own);
    // Only the pin's own allocator is accepted, because HandOnFrame casts a frame's sample to this
    // renderer's sample type and takes the upload images out of it.
    return Allocator && Allocator.get() == static_cast<DShow::IDSVideoSampleAllocator*>(Own.get()) ? S_OK : E_FAIL;
}

HRESULT TQMX_VideoRendererInputPin::Disconnect() {
    FConnected = false;
    Fmt = TQMX_VideoConnectionType();
    // Clearing the type freed the block that the connection data points into; the reset replaces
    // that data, pointers included.
    if (FQMXRenderer) FQMXRenderer->ResetDataForLoading(true);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Renderer filter

std::shared_ptr<TQMX_VideoRenderFilter> TQMX_VideoRenderFilter::Create(HRESULT& hr) {
    // The filter is held by a shared pointer from the start, because the sink is attached with it.
    // When the platform filter cannot be made, the object is returned with E_FAIL but without
    // delivery state and multibuffer, so the caller has to look at hr before using it.
    std::shared_ptr<TQMX_VideoRenderFilter> F(new TQMX_VideoRenderFilter);
    hr = S_OK;
    F->FQMXInputPin = std::make_unique<TQMX_VideoRendererInputPin>(F.get(), hr, QStringLiteral("In"));
    F->FFilter = DShow::TDSFilter::CreateVideoRenderer(true);
    if (!F->FFilter) {
        hr = E_FAIL;
        return F;
    }
    DShow::TDSVideoRendererSink::Attach(F->FFilter, F, F->FQMXInputPin->FQMXAllocator);
    F->FDelivery = std::make_unique<TQMX_VideoDeliveryState>();
    TQMX_MultibufferOwner Owner;
    // The callbacks keep a plain pointer, since a shared one would keep the filter alive through
    // its own member. This holds because the destructor destroys the multibuffer before the parts
    // the callbacks use.
    TQMX_VideoRenderFilter* Self = F.get();
    // A record handed back by the buffer gets upload memory of the
    // allocator's buffer size.
    Owner.InitializeVideoSampleData = [Self](TQMX_VideoSampleData& Record) -> HRESULT {
        TQMX_VideoRendererInputPin* Pin = Self->FQMXInputPin.get();
        const zelgpu::TGpuDevicePtr Device = Self->FD3DDevice.load();
        if (!Pin || !Pin->FQMXAllocator || !Device) return E_UNEXPECTED;
        // Before the allocator has granted a size this is 0, and a record that needs memory is
        // then refused below.
        const size_t Size = size_t(std::max(0, Pin->FQMXAllocator->FActualProperties.cbBuffer));
        TQMX_VideoUploadImage& I = Record.FImages[0];
        if (I.Buffer && I.Mapped && I.Size >= Size) return S_OK;
        if (Size == 0) return E_UNEXPECTED;
        Record.Release();
        zelgpu::TGpuHeapProperties Heap;
        Heap.Type = zelgpu::TGpuHeapType::Upload;
        zelgpu::TGpuResourcePtr R;
        HRESULT hr = Device->CreateCommittedResource(Heap, 0, zelgpu::TGpuResourceDesc::Buffer(Size),
                                                     zelgpu::GPU_RESOURCE_STATE_GENERIC_READ, nullptr, R);
        if (Failed(hr)) return hr;
        void* Data = nullptr;
        hr = R->Map(0, nullptr, &Data);
        if (Failed(hr) || !Data) return Failed(hr) ? hr : E_FAIL;
        I.Buffer = R;
        I.Mapped = static_cast<uint8_t*>(Data);
        I.Size = Size;
        return S_OK;
    };
    Owner.ClearHalfOfAllMultibuffers = [] { return VideoMultibuffers_ClearHalfOfAll(); };
    Owner.FrameBytes = [Self]() -> int64_t {
        TQMX_VideoRendererInputPin* Pin = Self->FQMXInputPin.get();
        return Pin && Pin->FQMXAllocator ? int64_t(std::max(0, Pin->FQMXAllocator->FActualProperties.cbBuffer)) : 1;
    };
    F->FMultibuffer = std::make_unique<TQMX_DS_MultibufferSampleList>(std::move(Owner));
    return F;
}

TQMX_VideoRenderFilter::~TQMX_VideoRenderFilter() {
    // The order matters. The pending sample goes back while its allocator exists, the multibuffer
    // goes before the pin its callbacks read, the sink is detached before the platform filter is
    // dropped, and the pin with the allocator goes last.
    ReleasePendingSample();
    FMultibuffer.reset();
    if (FFilter) DShow::TDSVideoRendererSink::Attach(FFilter, nullptr, nullptr);
    FFilter.reset();
    std::lock_guard Guard(fLock);
    FPlayer = nullptr;
    FQMXInputPin.reset();
}

void TQMX_VideoRenderFilter::SetPlayer(IQMX_VideoRendererPlayer* Player) {
    std::lock_guard Guard(fLock);
    if (Player == FPlayer) return;
    // None: the player goes (its name stays for the log).
    FPlayer = Player;
    if (Player) {
        FVideoPlayerName = Player->VideoRendererPlayerName();
        if (FMultibuffer) FMultibuffer->SetPlayerName(FVideoPlayerName);
    }
}

// With AllowChange false this is a question: S_OK means that Device is the current device. A
// change reaches the allocator first, which retires its samples, and then the filter. A null
// device can be set, but the answer is then E_FAIL.
HRESULT TQMX_VideoRenderFilter::SetD3DDevice(const zelgpu::TGpuDevicePtr& Device, bool AllowChange) {
    if (AllowChange && Device != FD3DDevice.load()) {
        std::shared_ptr<TQMX_SurfaceMemAllocator> A;
        if (FQMXInputPin) FQMXInputPin->GetAllocator(A);
        if (A) A->SetD3DDevice(Device);
        FD3DDevice = Device;
    }
    const zelgpu::TGpuDevicePtr Now = FD3DDevice.load();
    return Now && Now == Device ? S_OK : E_FAIL;
}

// Works on a copy of the connection data and writes it back only at the end and only if
// AllowToSetData is set. A check alone, or a refused type, therefore leaves the connection as it
// was.
HRESULT TQMX_VideoRenderFilter::CheckMediaTypeData(const TQMX_MediaType* MediaType, bool AllowToSetData) {
    if (!MediaType) return VFW_E_INVALIDMEDIATYPE;
    if (!(MediaType->majortype == MEDIATYPE_Video) || MediaType->subtype == TQMX_GUID())
        return VFW_E_TYPE_NOT_ACCEPTED_VR;
    try {
        if (!FQMXInputPin->IsConnected()) ResetDataForLoading(false);
        TQMX_VideoRendererInputPinConnectionData D = FQMXInputPin->FData;
        D.FVideoWidth = D.FVideoHeight = 0;
        D.FVideoInfo = TQMX_MediaInfoTypePointers();
        if (!MediaTypeToMediaInfoTypePointers(*MediaType, D.FVideoInfo) || !D.FVideoInfo.FbmiHeader)
            return VFW_E_TYPE_NOT_ACCEPTED_VR;
        const TQMX_BitmapInfoHeader& Bmi = *D.FVideoInfo.FbmiHeader;
        int32_t W = 0, H = 0;
        // The width comes from the source rectangle, then the target rectangle, then the bitmap;
        // the height from the source rectangle, then the bitmap. The bitmap comes last because its
        // width can include padding. A bitmap height may be negative, and the sign is removed
        // where FVideoHeight is set.
        if (const TQMX_VideoInfoHeader2* V2 = D.FVideoInfo.FVideoInfoHeader2) {
            W = rectWidth(V2->rcSource) > 0 ? rectWidth(V2->rcSource) : std::max(0, rectWidth(V2->rcTarget));
            H = std::max(0, rectHeight(V2->rcSource));
        }
        if (const TQMX_VideoInfoHeader* V = D.FVideoInfo.FVideoInfoHeader) {
            if (W == 0) W = rectWidth(V->rcSource) > 0 ? rectWidth(V->rcSource) : std::max(0, rectWidth(V->rcTarget));
            if (H == 0) H = std::max(0, rectHeight(V->rcSource));
        }
        if (W == 0) W = Bmi.biWidth;
        if (H == 0) H = Bmi.biHeight;
        // The subtype.
        const TVideoSubtypeRow* Row = nullptr;
        QString Desc;
        D3DFORMAT VideoFormat = 0;
        // A FourCC type is looked up by its text and keeps the code itself as its video format;
        // other types are compared by GUID and take the format from the row.
        if (isFourCCGuid(MediaType->subtype)) {
            Desc = fourCCText(MediaType->subtype.Data1);
            for (const auto& R : cVideoSubtypeRows)
                if (R.FourCC && Desc == QLatin1String(R.FourCC)) Row = &R;
            VideoFormat = MediaType->subtype.Data1;
        } else {
            for (const auto& R : cVideoSubtypeRows)
                if (R.Subtype && *R.Subtype == MediaType->subtype) Row = &R;
            if (Row) {
                Desc = QLatin1String(Row->Text);
                VideoFormat = Row->Format;
            }
        }
        if (!Row) return VFW_E_TYPE_NOT_ACCEPTED_VR;
        const bool IsRGB = Row->FourCC == nullptr;
        D.FVideoSourceFormatDesc = Desc;
        D.FVideoFormat = VideoFormat;
        D.FVideoTextureFormat = Row->TextureFormat;
        D.FVideoHasAlphaChannel = Row->Alpha;
        // Bottom-up rows are an RGB bitmap with a positive height; YUV
        // frames and RGB with a negative height are top-down.
        D.FVideoBottomUp = IsRGB && Bmi.biHeight > 0;
        D.FVideoResourceType = 3;
        D.FVideoSourcePool = 2;
        D.FVideoSourceUsage = 0x200;
        D.FVideoWidth = W;
        D.FVideoHeight = std::abs(H);
        // FData is written further down under this lock, because RenderNewFrame reads the row
        // direction from it on the render thread.
        std::lock_guard Guard(fLock);
        D.FVideoSourceRect = {0, 0, D.FVideoWidth, D.FVideoHeight};
        const TQMX_Rect* Src = nullptr;
        if (D.FVideoInfo.FVideoInfoHeader && D.FVideoInfo.FVideoInfoHeader->rcSource.right > 0 &&
            D.FVideoInfo.FVideoInfoHeader->rcSource.bottom > 0)
            Src = &D.FVideoInfo.FVideoInfoHeader->rcSource;
        else if (D.FVideoInfo.FVideoInfoHeader2 && D.FVideoInfo.FVideoInfoHeader2->rcSource.right > 0 &&
                 D.FVideoInfo.FVideoInfoHeader2->rcSource.bottom > 0)
            Src = &D.FVideoInfo.FVideoInfoHeader2->rcSource;
        if (Src) {
            D.FVideoSourceRectIn = *Src;
            // A negative left edge widens the input, a positive one is not subtracted: left -8 and
            // right 1920 give 1928, left 16 and right 1936 give 1936.
            D.FVideoWidthIn = Src->right - std::min(Src->left, 0);
            D.FVideoHeightIn = Src->bottom - std::min(Src->top, 0);
        } else {
            D.FVideoSourceRectIn = {0, 0, Bmi.biWidth, std::abs(Bmi.biHeight)};
            D.FVideoWidthIn = Bmi.biWidth;
            D.FVideoHeightIn = std::abs(Bmi.biHeight);
        }
        const float b = D3DFormatBytesPerPixel(D.FVideoFormat);
        const D3DFORMAT T = D.FVideoTextureFormat;
        bool Sized = true;
        // Planes and bytes that do not fit one texel per pixel are spread over a larger texture.
        // RGB24 triples the width, 1920 to 5760; YUY2 doubles it to 3840; NV12 and P010 stack
        // their half-height chroma below, 1080 to 1620; P210 doubles the height to 2160. The order
        // counts: P210 and P216 also meet the general 1.5 or 3 byte rule and would lose chroma
        // rows if it came first.
        if (D.FVideoFormat == D3DFMT_R8G8B8_VR)
            D.FVideoWidthIn = 3 * D.FVideoWidth;
        else if (b == 1.5f && T == D3DFMT_L8_VR && (Desc == "YV24" || Desc == "444P"))
            D.FVideoHeightIn = 3 * D.FVideoHeight;
        else if (b == 6.0f && T == D3DFMT_L16_VR && Desc == "RGB0")
            D.FVideoWidthIn = 3 * D.FVideoWidth;
        else if (b == 3.0f && T == D3DFMT_L16_VR && (Desc == "P216" || Desc == "P210"))
            D.FVideoHeightIn = 2 * D.FVideoHeight;
        else if ((T == D3DFMT_L8_VR || T == D3DFMT_L16_VR) && (b == 1.5f || b == 3.0f))
            D.FVideoHeightIn = int32_t(std::trunc(1.5 * D.FVideoHeight));
        else if (b == 2.0f && T == D3DFMT_L8_VR && (Desc == "YUY2" || Desc == "UYVY"))
            D.FVideoWidthIn = 2 * D.FVideoWidth;
        else
            Sized = false;
        if (Sized) D.FVideoSourceRectIn = {0, 0, D.FVideoWidthIn, D.FVideoHeightIn};
        D.FVideoTextureMemPool_Default = false;
        // Before any stride adjustment the texture has exactly the input size; AdjustSurfaceStride
        // may widen it later.
        D.FVideoTextureWidth = D.FVideoWidthIn;
        D.FVideoTextureHeight = D.FVideoHeightIn;
        if (const TQMX_VideoInfoHeader2* V2 = D.FVideoInfo.FVideoInfoHeader2) {
            // The second bit is looked at only when the first is set: a frame not marked as
            // interlaced keeps its deinterlace method.
            if (V2->dwInterlaceFlags & 1) {
                D.FVideoIsInterlaced = true;
                if (V2->dwInterlaceFlags & 2) D.FVideoDeInterlaceMethod = TQMX_VideoDeInterlaceMethod::vdimBlend;
            }
        }
        if (AllowToSetData) {
            // Negotiated row sizes are carried over, so that setting a type does not wipe them.
            // They are replaced when the next negotiation runs.
            const TQMX_VideoRendererInputPinConnectionData& Old = FQMXInputPin->FData;
            D.FAdjustedStride_Width = Old.FAdjustedStride_Width;
            D.FAdjustedStride_Buffersize = Old.FAdjustedStride_Buffersize;
            D.FAdjustedStride_Width_VideoTexture = Old.FAdjustedStride_Width_VideoTexture;
            D.FAdjustedStride_Buffersize_VideoTexture = Old.FAdjustedStride_Buffersize_VideoTexture;
            FQMXInputPin->FData = D;
            FQMXInputPin->PublishTextureWidth();
        }
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Puts the filter back to its state before loading. With ResetData false nothing happens.
void TQMX_VideoRenderFilter::ResetDataForLoading(bool ResetData) {
    if (!ResetData) return;
    if (FQMXInputPin) {
        if (FQMXInputPin->FQMXAllocator) FQMXInputPin->FQMXAllocator->ResetAdjustedStride();
        FQMXInputPin->FData = TQMX_VideoRendererInputPinConnectionData();
        FQMXInputPin->PublishTextureWidth();
    }
    FFrameNrSinceLoading = 0;
    FFramesFromOwnAllocator = 0;
    // -1 marks that no frame has come yet; Receive replaces it with the time of the first frame
    // that has one.
    FFirstFramePosition = -1;
    FLastRenderedPosition = 0;
    FActualStartTime = FActualEndTime = 0;
    FEOSStartTime = FEOSStartTime_Last = FEOSEndTime_Last = 0;
    FIsEOS = false;
    // While this is set, HandOnFrame answers success without keeping the frame, and Receive does
    // not wait for a frame's due time.
    FIgnoreFramesMode = true;
    FUsingIMediaSample3D = false;
}

// Creates no texture, it only answers whether the connection can be rendered. For resource type 3,
// which CheckMediaTypeData sets, a pin and a device are enough.
HRESULT TQMX_VideoRenderFilter::AllocateTransferTextures(bool AddToInfos) {
    const bool Info = AddToInfos && FPlayer && FPlayer->VideoInfoMode();
    if (Info) FPlayer->AddToVideoInfoStr(QStringLiteral("[AllocateTransferTextures...]"));
    HRESULT Result = S_OK;
    if (!FQMXInputPin || !FD3DDevice.load())
        Result = HRESULT(0x80040402u);
    else if (FQMXInputPin->FData.FVideoResourceType == 3)
        Result = S_OK;
    else if (FQMXInputPin->FData.FVideoResourceType == 1)
        Result = FQMXInputPin->FData.FVideoSourcePool == 3 ? E_UNEXPECTED : S_OK;
    else
        Result = E_FAIL;
    if (Info) FPlayer->AddToVideoInfoStr("[AllocateTransferTextures.Done: " + DXResultToString(Result) + "]");
    return Result;
}

HRESULT TQMX_VideoRenderFilter::UnAllocate() {
    if (!FQMXInputPin || !FQMXInputPin->FQMXAllocator) return E_NOTIMPL;
    return FQMXInputPin->FQMXAllocator->Decommit();
}

bool TQMX_VideoRenderFilter::CommitedOrStillInProgress() const {
    const auto& A = FQMXInputPin ? FQMXInputPin->FQMXAllocator : nullptr;
    return A && (A->Committed() || A->DecommitInProgress());
}

bool TQMX_VideoRenderFilter::Allocated() const {
    const auto& A = FQMXInputPin ? FQMXInputPin->FQMXAllocator : nullptr;
    return A && A->Committed() && A->Allocated() > 0;
}

bool TQMX_VideoRenderFilter::Allow_GetBuffer_NOWAIT() const {
    const auto& A = FQMXInputPin ? FQMXInputPin->FQMXAllocator : nullptr;
    return A && A->Allow_GetBuffer_NOWAIT();
}

void TQMX_VideoRenderFilter::SetAllow_GetBuffer_NOWAIT(bool Value) {
    if (FQMXInputPin && FQMXInputPin->FQMXAllocator) FQMXInputPin->FQMXAllocator->SetAllow_GetBuffer_NOWAIT(Value);
}

// Waits up to 1000 ms for Receive to finish the frame in hand and returns false if it is still
// busy then. In buffered play the wait for the due time counts as busy, because it comes before
// the idle flag is set again.
bool TQMX_VideoRenderFilter::IsReadyForCommands() {
    std::unique_lock Guard(FIdleLock);
    return FIdleCond.wait_for(Guard, std::chrono::milliseconds(1000), [this] { return FIsIdle; });
}

// The type goes to the pin first. If it is refused, the format, the frame time and the stride
// check keep their earlier state.
HRESULT TQMX_VideoRenderFilter::SetFormat(const DShow::TDSVideoFormat& Format) {
    TQMX_VideoConnectionType Type;
    if (!VideoFormatToConnectionType(Format, Type)) return VFW_E_TYPE_NOT_ACCEPTED_VR;
    const HRESULT hr = FQMXInputPin->SetMediaType(&Type);
    if (Failed(hr)) return hr;
    FFormat = Format;
    // In units of 100 ns: 50 frames per second give 200000. An unknown rate leaves the previous
    // value in place.
    if (Format.FrameRate > 0) FFrameTimeDeltaSoll = int64_t(10000000.0 / Format.FrameRate);
    // The first buffer of the connection renegotiates the rows.
    if (FQMXInputPin->FQMXAllocator)
        FQMXInputPin->FQMXAllocator->FNeedsToCheckForStrideAdjustmentsOnNextGetBuffer = true;
    FBehind = FDelayed = false;
    return S_OK;
}

void TQMX_VideoRenderFilter::StrideNegotiated(bool Accepted, const int*, int, size_t) {
    if (!Accepted)
        GlobalApplicationHintText(FVideoPlayerName + QStringLiteral(" WARNING: the decoder writes default rows "
                                                                    "(no aligned surface-stride) -> performance "
                                                                    "non-optimal..."),
                                  true, QStringLiteral("Global"));
}

// Runs on the thread that delivers frames, and may hold it until the frame is due, which is what
// paces the decoder. The frame's times and optional host copy are recorded before the hand-on, so
// they are updated even for a frame that is skipped or fails.
HRESULT TQMX_VideoRenderFilter::Receive(const DShow::TDSVideoFrame& Frame) {
    IQMX_VideoRendererPlayer* Waiter = nullptr;
    {
        std::lock_guard Guard(fLock);
        Waiter = FPlayer;
    }
    const bool Buffered = FUseMultibufferEngine && FMultibuffer;
    // Read before the wait. If ResetDelivery runs while this thread waits, the number no longer
    // matches and HandOnFrame lets the frame go.
    const uint64_t Generation = FDeliveryGeneration.load();
    // Without the multibuffer the frame waits until it is due (waiting
    // counts as idle); with it, the frame goes into the buffer first and
    // the decoder is held by the fill window.
    if (!Buffered && Waiter && Frame.Start >= 0 && !FIgnoreFramesMode)
        Waiter->VideoRendererWaitUntilDue(Frame.Start, FUnlocked);
    {
        std::lock_guard Guard(FIdleLock);
        FIsIdle = false;
    }
    FIsEOS = false;
    FFrameNrSinceLoading.fetch_add(1);
    if (Frame.Sample) FFramesFromOwnAllocator.fetch_add(1);
    const int64_t Start = Frame.Start;
    // The end lies at least one unit after the start, so a frame with duration 0 does not give an
    // empty span. A frame without a time has -1 for both.
    const int64_t End = Frame.Start >= 0 ? Frame.Start + std::max<int64_t>(Frame.Duration, 1) : -1;
    if (Start >= 0) {
        int64_t Expected = -1;
        // Succeeds only while the value is still -1, so it keeps the first position after a load
        // or flush.
        FFirstFramePosition.compare_exchange_strong(Expected, Start);
        FActualStartTime = Start;
        FActualEndTime = End;
        FLastRenderedPosition = Start;
    }
    // Copying the picture costs time on the decoder's thread, so it happens only when one of the
    // two switches asks for it.
    if (!FKeepLastFrame && !FKeepFrameHashes) {
        std::lock_guard Guard(FLastFrameLock);
        FLastFrameStart = Start;
    } else {
        // The visible rows, for the frame's users and checks.
        QByteArray Bytes;
        for (int p = 0; p < Frame.Planes && p < 4; ++p)
            for (int r = 0; r < Frame.Rows[p]; ++r) {
                const size_t At = Frame.Offset[p] + size_t(r) * size_t(Frame.Stride[p]);
                // A row that would run past the frame's memory ends this plane; the next plane is
                // still tried. RowBytes leaves out the padding, so the copy and its hash do not
                // depend on the stride.
                if (At + size_t(Frame.RowBytes[p]) > Frame.Size) break;
                Bytes.append(reinterpret_cast<const char*>(Frame.Data + At), Frame.RowBytes[p]);
            }
        std::lock_guard Guard(FLastFrameLock);
        if (FKeepFrameHashes)
            FFrameHashes << QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex());
        FLastFrame = std::move(Bytes);
        FLastFrameStart = Start;
    }
    HRESULT Result = S_OK;
    // A standard exception is turned into an error code here, so the code below still runs and the
    // filter does not stay marked as busy.
    try {
        Result = HandOnFrame(Frame, Generation);
    } catch (const std::exception& E) {
        Result = E_UNEXPECTED;
        GlobalApplicationHintText(FVideoPlayerName + QStringLiteral(".Receive exception: ") + E.what(), true,
                                  QStringLiteral("Global"));
    }
    if (Failed(Result))
        GlobalApplicationHintText(
            FVideoPlayerName + QStringLiteral(".Receive: the frame at %1 ms was not taken: ").arg(Start / 10000) +
                DXResultToString(Result),
            true, QStringLiteral("Global"));
    if (Buffered && Waiter && Start >= 0 && !FIgnoreFramesMode) Waiter->VideoRendererWaitUntilDue(Start, FUnlocked);
    IQMX_VideoRendererPlayer* P = nullptr;
    {
        std::lock_guard Guard(fLock);
        P = FPlayer;
    }
    // The player is told about each frame that gets this far, whether or not it was taken. The
    // lock is released first, so the player may call back into the filter.
    if (P) P->VideoRendererFrameReceived(Start, End);
    {
        std::lock_guard Guard(FIdleLock);
        FIsIdle = true;
    }
    // Wakes IsReadyForCommands, which waits for the flag set just before.
    FIdleCond.notify_all();
    return Result;
}

TQMX_VideoFrameLayout TQMX_VideoRenderFilter::FrameLayout(const DShow::TDSVideoFrame& Frame,
                                                          const uint8_t* Base) const {
    TQMX_VideoFrameLayout L;
    const TQMX_VideoGpuLayout G = VideoGpuLayout(FQMXInputPin->FData);
    L.Format = G.Format;
    L.Width = FQMXInputPin->FData.FVideoWidth;
    L.Height = FQMXInputPin->FData.FVideoHeight;
    L.ColourMethod = VideoColourMethod(FQMXInputPin->FData);
    L.Planes = std::min(Frame.Planes, 4);
    // Plane offsets count from the frame's data, but the GPU copy counts from the start of the
    // mapped buffer. If the data begins 512 bytes into the buffer, each offset grows by 512.
    const size_t Shift = Base && Frame.Data >= Base ? size_t(Frame.Data - Base) : 0;
    for (int p = 0; p < L.Planes; ++p) {
        L.Stride[p] = Frame.Stride[p];
        L.Offset[p] = Frame.Offset[p] + Shift;
    }
    return L;
}

// Puts the frame where RenderNewFrame finds it: in the multibuffer, or as the single pending
// sample. A frame without a sample of this allocator is first copied into one and then passed
// through this method again; the copy has a sample, so the recursion ends after one step.
HRESULT TQMX_VideoRenderFilter::HandOnFrame(const DShow::TDSVideoFrame& Frame, uint64_t Generation) {
    // Frames skipped on purpose answer success (also a frame of a source
    // that was unloaded while it waited).
    if (FIgnoreFramesMode || Frame.Start < 0 || Generation != FDeliveryGeneration.load()) return S_OK;
    // Both switches act on one frame and clear themselves as they are read.
    if (DropNextVideoFrame.exchange(false)) return S_OK;
    if (const HRESULT Fail = FFailNextHandOff.exchange(0); Failed(Fail)) return Fail;
    // A probe (no device) keeps only its host copy.
    if (!FD3DDevice.load()) return S_OK;
    if (!Frame.Sample) {
        // A decoder that writes into buffers of its own (libav's and libvpx's
        // keep their reference frames there) hands those on: the frame is
        // copied into a buffer of the allocator and goes on from there.
        DShow::TDSVideoFrame Own;
        const HRESULT Copied = CopyHostFrame(Frame, cForeignFrameWaitMS, Own);
        // No free buffer in time, or the pool flushes: the frame is left out.
        if (Copied == DShow::VFW_E_TIMEOUT || Copied == VFW_E_NOT_COMMITTED) {
            FFramesDropped.fetch_add(1);
            return S_OK;
        }
        if (Failed(Copied)) return Copied;
        const HRESULT hr = HandOnFrame(Own, Generation);
        // Drops the reference made by the copy. If the frame became the pending one, the reference
        // added for that keeps the sample out of the pool.
        ReleaseHostFrame(Own);
        return hr;
    }
    // The untyped pointer was stored as a TBCMediaSample, so the cast goes through that type;
    // going straight to the derived class could give a wrong address.
    auto* S = static_cast<TQMX_VideoRendererMediaSample*>(static_cast<TBCMediaSample*>(Frame.Sample));
    if (!S->FImages[0].Buffer || !S->FImages[0].Mapped) return E_POINTER;
    const TQMX_VideoFrameLayout Layout = FrameLayout(Frame, S->FImages[0].Mapped);
    if (!Layout.Valid()) return VFW_E_TYPE_NOT_ACCEPTED_VR;
    if (FUseMultibufferEngine && FMultibuffer) {
        {
            // One layout serves all the frames in the buffer, and RenderNewFrame reads it under
            // the same lock.
            std::lock_guard Guard(FLayoutLock);
            FMultibufferLayout = Layout;
        }
        // The sample's images go into the buffer; the sample takes the
        // buffer's free record in exchange (its memory comes with the next
        // GetBuffer when it has none).
        TQMX_VideoSampleData Record;
        // Swapping moves the upload memory without copying the picture. The record gets a new
        // serial, which tells this picture from an earlier one in the same memory.
        std::swap(Record.FImages, S->FImages);
        Record.FSerial = NewVideoFrameSerial();
        const HRESULT hr = FMultibuffer->AddMediaSample(&Record, Frame.Start);
        std::swap(Record.FImages, S->FImages);
        if (!Failed(hr)) {
            FSampleReadyToRender = true;
            FFramesDelivered.fetch_add(1);
        }
        return hr;
    }
    // The sample stays out of the pool until the render thread copied it.
    S->AddRef();
    TQMX_VideoRendererMediaSample* Old = nullptr;
    {
        std::lock_guard Guard(FPendingLock);
        // Checked again under the lock that ResetDelivery holds while it raises the number.
        // Without this, a stale frame could become pending just after the reset had emptied the
        // slot.
        if (Generation != FDeliveryGeneration.load()) {
            S->Release();
            return S_OK;
        }
        Old = FPendingSample;
        FPendingSample = S;
        FPendingLayout = Layout;
        FPendingStart = Frame.Start;
        FPendingSerial = NewVideoFrameSerial();
        FSampleReadyToRender = true;
    }
    // The earlier frame was not fetched in time and counts as dropped. It is released outside
    // FPendingLock, since the release can enter the allocator and take its lock.
    if (Old) {
        FFramesDropped.fetch_add(1);
        Old->Release();
    }
    FFramesDelivered.fetch_add(1);
    return S_OK;
}

// Empties the slot under the lock and releases the sample afterwards, for the same reason as in
// HandOnFrame.
void TQMX_VideoRenderFilter::ReleasePendingSample() {
    TQMX_VideoRendererMediaSample* Old = nullptr;
    {
        std::lock_guard Guard(FPendingLock);
        Old = FPendingSample;
        FPendingSample = nullptr;
        FSampleReadyToRender = false;
    }
    if (Old) Old->Release();
}

// Forgets everything about the present source. Taking FDeliverLock waits for a drawing in progress
// and turns later ones away until the reset is done. The generation is raised before the slot and
// the buffer are emptied, so a frame still on its way cannot fill the pending slot again.
void TQMX_VideoRenderFilter::ResetDelivery() {
    std::lock_guard Guard(FDeliverLock);
    {
        std::lock_guard Pending(FPendingLock);
        FDeliveryGeneration.fetch_add(1);
        FIgnoreFramesMode = true;
    }
    ReleasePendingSample();
    if (FMultibuffer) FMultibuffer->ClearMultiBuffer(false);
    FMultibuffer_Index_LastRead = 0;
    // Values no real frame has, so the first frame of the next source is drawn even if it starts
    // at the same time as the last one shown.
    FLastDeliveredFrameTime = -1;
    FLastDrawnBlendFactor = -1.0f;
    FFrameShifting.Reset();
    FShiftedStreamPosition = INT64_MIN;
    *FDelivery = TQMX_VideoDeliveryState();
    FLastDrawingIdled = false;
}

// Copies a frame from foreign memory into a sample of the allocator and waits up to WaitMS for a
// free one. On success Frame owns a reference, which the caller gives back with ReleaseHostFrame;
// on failure Frame is empty.
HRESULT TQMX_VideoRenderFilter::CopyHostFrame(const DShow::TDSVideoFrame& Source, uint32_t WaitMS,
                                              DShow::TDSVideoFrame& Frame) {
    Frame = DShow::TDSVideoFrame();
    if (!FD3DDevice.load() || !FQMXInputPin) return HRESULT(0x80040402u);
    if (!Source.Data || Source.Planes <= 0 || Source.Planes > 4) return E_INVALIDARG;
    // The planes one after the other, rows aligned as the GPU copy wants.
    DShow::TDSVideoFrame L = Source;
    size_t Offset = 0;
    for (int p = 0; p < Source.Planes; ++p) {
        const int Rows = Source.Rows[p], Bytes = Source.RowBytes[p];
        // The last row needs only its visible bytes, not a full stride. A plane of 1080 rows with
        // 1920 bytes and stride 2048 must reach 2048 x 1079 + 1920 = 2211712 bytes past its
        // offset.
        if (Rows <= 0 || Bytes <= 0 || Bytes > Source.Stride[p] ||
            Source.Offset[p] + size_t(Source.Stride[p]) * size_t(Rows - 1) + size_t(Bytes) > Source.Size)
            return E_INVALIDARG;
        // For 1920 x 1080 NV12 both strides become 2048, the second plane starts at 2211840, and
        // after its 540 rows Offset ends at 3317760, the size needed.
        L.Stride[p] = int(AlignToMultiple(int64_t(Bytes), cUploadRowAlignment));
        L.Offset[p] = Offset;
        Offset += size_t(L.Stride[p]) * size_t(Rows);
    }
    std::shared_ptr<TQMX_SurfaceMemAllocator> A;
    FQMXInputPin->GetAllocator(A);
    if (!A) return E_UNEXPECTED;
    // The pool is rebuilt when it is not running or its buffers are too small; a pool with larger
    // buffers is kept. Decommitting first is necessary, because SetProperties refuses a committed
    // allocator.
    if (!A->Committed() || size_t(std::max(0, A->FActualProperties.cbBuffer)) < Offset) {
        if (A->Committed()) A->Decommit();
        // The multibuffer engine takes each frame out of its sample as it
        // arrives (the sample is back before the next copy): one sample,
        // grown below when one is still held. The direct hand-off keeps
        // the pending frame and those the render thread copies.
        int Count = 0;
        size_t Granted = 0;
        HRESULT hr = A->SetProperties(FUseMultibufferEngine && FMultibuffer ? 1 : 6, Offset, Count, Granted);
        // Frames of the earlier size are still out: this one is not taken.
        if (hr == VFW_E_BUFFERS_OUTSTANDING) return DShow::VFW_E_TIMEOUT;
        if (Succeeded(hr)) hr = A->Commit();
        if (Failed(hr)) return hr;
        A->SetAllow_GetBuffer_NOWAIT(true);
    }
    DShow::TDSVideoSampleMemory M;
    // The buffer is asked for at least once even when WaitMS is 0, and then about every
    // millisecond until the deadline. Errors other than the timeout end the wait at once, such as
    // the pool being decommitted by another thread.
    const int64_t Deadline = GlobalGetTickCount() + int64_t(WaitMS);
    for (;;) {
        HRESULT hr = A->GetBuffer(true, M);
        // A pool of one (made for the multibuffer engine) grows to two
        // rather than wait: a frame read ahead, or the pending frame of the
        // direct hand-off after a switch, keeps one out.
        if (hr == DShow::VFW_E_TIMEOUT && A->AddSampleToPool(2)) hr = A->GetBuffer(true, M);
        if (Succeeded(hr)) break;
        if (hr != DShow::VFW_E_TIMEOUT) return hr;
        if (GlobalGetTickCount() >= Deadline) return DShow::VFW_E_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pool may have been renegotiated since the size was checked, so the buffer actually
    // received is measured again before the copy.
    if (!M.Data || M.Size < Offset) {
        A->ReleaseBuffer(M.Sample);
        return E_OUTOFMEMORY;
    }
    for (int p = 0; p < Source.Planes; ++p)
        for (int r = 0; r < Source.Rows[p]; ++r)
            CopyRowToUpload(M.Data + L.Offset[p] + size_t(r) * size_t(L.Stride[p]),
                            Source.Data + Source.Offset[p] + size_t(r) * size_t(Source.Stride[p]),
                            size_t(Source.RowBytes[p]));
#if defined(__SSE2__)
    // The streamed stores are seen by the GPU's copy and other threads.
    _mm_sfence();
#endif
    // L still carries the times and row counts of the source; only the memory, strides and offsets
    // are the copy's own.
    L.Data = M.Data;
    L.Size = M.Size;
    L.Sample = M.Sample;
    Frame = L;
    return S_OK;
}

void TQMX_VideoRenderFilter::ReleaseHostFrame(DShow::TDSVideoFrame& Frame) {
    if (Frame.Sample) static_cast<TBCMediaSample*>(Frame.Sample)->Release();
    Frame = DShow::TDSVideoFrame();
}

// Empties the path that is no longer used, so that an old frame does not appear after switching
// back: the pending sample when the buffer takes over, the buffer when it is left.
void TQMX_VideoRenderFilter::SetUseMultibufferEngine(bool Value) {
    if (Value == FUseMultibufferEngine) return;
    FUseMultibufferEngine = Value;
    if (Value) {
        ReleasePendingSample();
        return;
    }
    if (FMultibuffer) FMultibuffer->ClearMultiBuffer(false);
}

// Called once per rendered picture. S_FALSE means that nothing had to be drawn or that it could
// not be done now. The delivery, filter and buffer locks are only tried, so a busy decoder thread
// or a reset costs one picture's update and does not stall the scene.
HRESULT TQMX_VideoRenderFilter::RenderNewFrame(uint32_t& WaitTime, bool FullRepaint, int64_t PositionSoll,
                                               TQMX_VideoFrameCopier& Copier, TQMX_VideoDestinations& Destinations) {
    FRenderedNewFrame = false;
    FWroteDestinations = false;
    if (!FD3DDevice.load()) return HRESULT(0x80040402u);
    // Finished copies give their frames back every render frame: a decoder
    // waiting for a free buffer sends no new frame that would do it.
    Copier.Retire();
    // Fails while ResetDelivery runs; the frames it is discarding must not be drawn.
    std::unique_lock DeliverGuard(FDeliverLock, std::try_to_lock);
    if (!DeliverGuard.owns_lock()) return S_FALSE;
    const bool Buffered = FUseMultibufferEngine && FMultibuffer;
    // The tag is read before the buffer is searched. A change made during the drawing then still
    // differs from the stored tag and leads to another drawing.
    const int Tag = Buffered ? FMultibuffer->MultibufferChangedTag() : 0;
    const bool Ready = FSampleReadyToRender.load();
    if (VideoDeliveryIsIdle(*FDelivery, Ready, FullRepaint, PositionSoll, Tag)) {
        FDelivery->Last_ActualStreamFrameIdledOK = true;
        FLastDrawingIdled = true;
        return S_FALSE;
    }
    FDelivery->Last_ActualStreamFrameIdledOK = false;
    FLastDrawingIdled = false;
    FRenderedNewFrame = true;
    std::vector<zelgpu::TGpuResourcePtr> Textures, RightEye;
    HRESULT Result = S_FALSE;
    // Set when this drawing had to leave the frame of the position undrawn
    // (the destinations changing, the buffer busy): the next one draws it,
    // whether or not the position or the buffer changes in between.
    bool Deferred = false;
    // Index 0 is the first eye and 1 the second. Both lists are needed, since drawing one eye
    // alone would show two different frames.
    const bool GotTextures = Destinations.TryTextures(0, Textures) && Destinations.TryTextures(1, RightEye);
    // Colour destinations get the frame through the video shader, others
    // (planar and raw textures) as decoded.
    std::vector<zelgpu::TGpuResourcePtr> Copied, Drawn[2];
    for (const auto& T : Textures) (TQMX_VideoSourceRenderer::IsDrawnDestination(T) ? Drawn[0] : Copied).push_back(T);
    for (const auto& T : RightEye)
        if (TQMX_VideoSourceRenderer::IsDrawnDestination(T)) Drawn[1].push_back(T);
    TQMX_VideoDrawParams Params;
    {
        // Never waits: a busy filter draws as it did the last time.
        std::unique_lock Guard(fLock, std::try_to_lock);
        if (Guard.owns_lock() && FPlayer) {
            FPlayer->VideoRendererDrawParams(Params);
            FLastDrawTechnique = int(Params.Technique);
            FLastDrawStereo = int(Params.Stereo);
            // The connection data changes under the filter's lock.
            FLastDrawBottomUp = FQMXInputPin && FQMXInputPin->FData.FVideoBottomUp;
        } else {
            // Only technique and stereo mode are remembered from the last drawing; the other
            // parameters keep their defaults for this one.
            Params.Technique = TQMX_FrameBlendingTechnique(FLastDrawTechnique);
            Params.Stereo = TQMX_3DStereoTechnique(FLastDrawStereo);
        }
    }
    Params.FlipVertical = FLastDrawBottomUp;
    // Copies and draws one frame (and the later frame it is blended with);
    // Keep goes with the last piece of work queued.
    auto deliver = [&](const TQMX_VideoFrameToDraw& First, const TQMX_VideoFrameToDraw* Second,
                       std::function<void()>& Keep) -> HRESULT {
        // The textures of both eyes: a head that shows none of them keeps
        // its picture.
        if (!FWroteDestinations.exchange(true)) {
            QMX_CountVideoDestinationWrites(Textures);
            QMX_CountVideoDestinationWrites(RightEye);
        }
        bool Draw = !Drawn[0].empty() || !Drawn[1].empty();
        if (Draw && !VideoFrameDrawable(First.Layout)) {
            // A layout the shader does not convert: as decoded.
            for (const auto& T : Drawn[0]) Copied.push_back(T);
            Drawn[0].clear();
            Drawn[1].clear();
            Draw = false;
        }
        HRESULT hr = S_FALSE;
        // Keep has to go with the last work that reads the frame. If a drawing follows, the copy
        // runs without it and the drawing takes it. With nothing to draw, the copy is called even
        // for an empty list, so that Keep is handed over.
        if (!Copied.empty() || !Draw) {
            if (Draw) {
                hr = Copier.CopyFrame(*First.Images[0], First.Layout, Copied);
            } else {
                hr = Copier.CopyFrame(*First.Images[0], First.Layout, Copied, Keep);
            }
            if (Failed(hr)) return hr;
        }
        if (Draw) hr = Copier.DrawFrame(First, Second, Params, Drawn, Keep);
        return hr;
    };
    if (!GotTextures) {
        // The scene is changing the destinations: drawn on the next frame.
        Result = S_FALSE;
        Deferred = true;
    } else if (Buffered) {
        std::unique_lock Guard(*FMultibuffer, std::try_to_lock);
        // The reader holds the buffer (adding a frame, looking at its span).
        Deferred = !Guard.owns_lock();
        if (Guard.owns_lock()) {
            TQMX_DS_MultibufferSample* Sample = nullptr;
            bool Exact = false;
            // Unblended play drawn a little ahead or behind, so that frame
            // changes do not sit on the screen's refresh.
            TQMX_VideoFrameShifting::TReads Reads;
            Reads.PrevPos = FMultibuffer->PrevReadPosInBuffer();
            Reads.PrevPrevPos = FMultibuffer->PrevPrevReadPosInBuffer();
            Reads.PrevFrameTime = FMultibuffer->PrevReadFrameTime();
            Reads.PrevPrevFrameTime = FMultibuffer->PrevPrevReadFrameTime();
            Reads.PrevIndex = FMultibuffer->PrevReadIndexInBuffer();
            Reads.PrevPrevIndex = FMultibuffer->PrevPrevReadIndexInBuffer();
            const int64_t FrameDuration = FFrameTimeDeltaSoll.load();
            // Only unblended, running play is shifted; the switch is passed in, and the reads of
            // the previous two pictures are the basis.
            int64_t Shifted = FFrameShifting.CheckFrameShiftOffset(Params.Technique == fbtNoBlend && Params.Playing,
                                                                   PositionSoll, FrameDuration, Reads);
            if (!FMultibuffer->Find(Shifted, false, FMultibuffer_Index_LastRead, Sample, Exact, nullptr) || !Sample ||
                !Sample->FData) {
                Result = E_UNEXPECTED;
            } else {
                // The frame of the position: the last one starting at or
                // before it.
                int Index = FMultibuffer_Index_LastRead;
                // The frame found may start after the position. With frames at 0, 400000 and
                // 800000 and position 500000, a find of 800000 steps back to 400000. At index 0
                // there is nothing earlier, so that frame is shown ahead of its time.
                if (Sample->StartTime() > Shifted && Index > 0)
                    if (auto* Before = FMultibuffer->GetBufferSample(Index - 1)) {
                        Sample = Before;
                        --Index;
                    }
                const int64_t T = Sample->StartTime();
                // Blending: the later neighbour, weighted by the position
                // between the two frames.
                TQMX_DS_MultibufferSample* Next = nullptr;
                float F = 1.0f;
                // The neighbour must start later than the frame itself. Before the first frame, or
                // at the end of the buffer, there is nothing to blend with and the factor stays 1.
                if (Params.Technique != fbtNoBlend && T <= Shifted) {
                    Next = FMultibuffer->GetBufferSample(Index + 1);
                    if (!Next || Next == Sample || !Next->FData || Next->StartTime() <= T) Next = nullptr;
                }
                if (Next) {
                    bool NewFrame = Ready;
                    if (Params.Technique == fbtShiftedLinearBlend || Params.Technique == fbtShiftedSinusBlend)
                        Shifted = FFrameShifting.BlendShift(Shifted, PositionSoll, T, Next->StartTime(), NewFrame,
                                                            int64_t(GlobalGetTickCount()), FrameDuration,
                                                            Params.RefreshInterval);
                    // The factor is the weight of the earlier frame: at 1 the neighbour is not
                    // needed, at 0 the neighbour is shown alone, and between them both are drawn.
                    F = VideoFrameBlendFactor(Params.Technique, Shifted, T, Next->StartTime(), NewFrame);
                    if (F >= 1.0f) Next = nullptr;
                }
                // Weighted 0 the earlier frame adds nothing: the later one is
                // drawn alone (the frame and factor of the position stay the
                // drawing's key).
                TQMX_DS_MultibufferSample* Shown = Sample;
                if (Next && F <= 0.0f) {
                    Shown = Next;
                    Next = nullptr;
                }
                FShiftedStreamPosition = Shifted;
                // The same frame with the same weight is already in the destinations. Their own
                // frame time is compared too, because destinations that were replaced meanwhile do
                // not hold it yet.
                if (T == FLastDeliveredFrameTime.load() && F == FLastDrawnBlendFactor && !FullRepaint &&
                    Destinations.FrameTime() == T) {
                    Result = S_FALSE;
                } else {
                    TQMX_VideoFrameToDraw First, Second;
                    {
                        std::lock_guard LayoutGuard(FLayoutLock);
                        First.Layout = Second.Layout = FMultibufferLayout;
                    }
                    First.Serial = Shown->FData->FSerial;
                    Second.Serial = Next ? Next->FData->FSerial : 0;
                    First.Images[0] = &Shown->FData->FImages[0];
                    if (Shown->FData->FImages[1].Buffer) First.Images[1] = &Shown->FData->FImages[1];
                    if (Next) {
                        Second.Images[0] = &Next->FData->FImages[0];
                        if (Next->FData->FImages[1].Buffer) Second.Images[1] = &Next->FData->FImages[1];
                    }
                    Params.BlendFactor = F;
                    // The buffer goes on owning the frame, so there is nothing to release after
                    // the drawing.
                    std::function<void()> None;
                    Result = deliver(First, Next ? &Second : nullptr, None);
                    if (!Failed(Result)) {
                        // Drawing the same frame again with another weight, or for a repaint, does
                        // not count as a new frame shown.
                        if (T != FLastDeliveredFrameTime.load()) FFramesShown.fetch_add(1);
                        FLastDeliveredFrameTime = T;
                        FLastDrawnBlendFactor = F;
                    }
                }
            }
        }
        // Cleared even if the buffer was busy; Deferred then makes sure that the next call draws.
        FSampleReadyToRender = false;
    } else {
        TQMX_VideoRendererMediaSample* S = nullptr;
        TQMX_VideoFrameLayout L;
        int64_t T = -1;
        uint64_t Serial = 0;
        {
            // With the slot busy nothing is taken and the ready flag stays set, so the next call
            // finds the frame.
            std::unique_lock Guard(FPendingLock, std::try_to_lock);
            if (Guard.owns_lock()) {
                S = FPendingSample;
                FPendingSample = nullptr;
                L = FPendingLayout;
                T = FPendingStart;
                Serial = FPendingSerial;
                FSampleReadyToRender = false;
            }
        }
        if (S) {
            // The reference of the pending slot moves into this function. Whoever empties Keep has
            // taken over the duty to release the sample.
            std::function<void()> Keep = [S] { S->Release(); };
            TQMX_VideoFrameToDraw First;
            First.Layout = L;
            First.Serial = Serial;
            First.Images[0] = &S->FImages[0];
            if (S->FImages[1].Buffer) First.Images[1] = &S->FImages[1];
            Result = deliver(First, nullptr, Keep);
            if (!Keep) S = nullptr;  // the copier holds (or gave back) the sample
            if (S) {
                // Tried again on the next render frame unless a newer frame came.
                std::lock_guard Guard(FPendingLock);
                if (!FPendingSample) {
                    FPendingSample = S;
                    FPendingLayout = L;
                    FPendingStart = T;
                    FPendingSerial = Serial;
                    FSampleReadyToRender = true;
                    S = nullptr;
                }
                // A newer frame has taken the slot while this one was being drawn without success,
                // so this one goes back to the pool.
                if (S) S->Release();
            }
            if (!Failed(Result)) {
                if (T != FLastDeliveredFrameTime.load()) FFramesShown.fetch_add(1);
                FLastDeliveredFrameTime = T;
            }
        }
    }
    if (Deferred) {
        // The delivery record is not finished for a deferred drawing. Marked as not rendered, it
        // keeps the idle test from passing on the next call.
        FDelivery->Last_ActualStreamFrameRenderedOK = false;
    } else {
        // The destinations remember which frame they hold; the buffered path compares this time
        // before it skips a drawing.
        if (!Failed(Result)) Destinations.SetFrameTime(FLastDeliveredFrameTime.load());
        VideoDeliveryFinish(*FDelivery, Result, PositionSoll, Tag);
    }
    // Shortens the caller's wait after a drawing: anything above 1 becomes 1, and 1 becomes 0.
    if (WaitTime > 0) WaitTime = WaitTime > 1 ? 1 : 0;
    return Result;
}

bool TQMX_VideoRenderFilter::LastDrawingIdled() const { return FLastDrawingIdled.load(); }

QString TQMX_VideoRenderFilter::NextFrameDistanceInfoStr() const {
    const int64_t N = FNextFrameDistanceMS.load();
    if (FUseMultibufferEngine || N <= 0) return QString();
    return QStringLiteral(" (Next frame in ") + IntToStrGrouped(N) + QStringLiteral("ms)");
}

// Keeps the times of the last frame as the end position and then tells the player, with the lock
// released. Flushed clears FEOSStartTime, while the two values ending in _Last stay until the next
// load.
void TQMX_VideoRenderFilter::EndOfStream() {
    FIsEOS = true;
    const int64_t End = FActualEndTime.load();
    FEOSStartTime = FActualStartTime.load();
    FEOSStartTime_Last = FActualStartTime.load();
    FEOSEndTime_Last = End;
    IQMX_VideoRendererPlayer* P = nullptr;
    {
        std::lock_guard Guard(fLock);
        P = FPlayer;
    }
    if (P) P->Multibuffer_RendererSignalsEndPositionReached();
}

// Drops the pending frame and lets the next one count as the first again. The multibuffer and the
// generation are not touched; emptying those is the task of ResetDelivery.
void TQMX_VideoRenderFilter::Flushed() {
    // A frame from before the flush is no longer due.
    ReleasePendingSample();
    FFirstFramePosition = -1;
    FIsEOS = false;
    FEOSStartTime = 0;
}

// The bytes are filled only while FKeepLastFrame or FKeepFrameHashes is set, whereas the start
// time follows each received frame and is negative for a frame without a time.
QByteArray TQMX_VideoRenderFilter::LastFrameBytes(int64_t* Start) const {
    std::lock_guard Guard(FLastFrameLock);
    if (Start) *Start = FLastFrameStart;
    return FLastFrame;
}

QStringList TQMX_VideoRenderFilter::ReceivedFrameHashes() const {
    std::lock_guard Guard(FLastFrameLock);
    return FFrameHashes;
}

void TQMX_VideoRenderFilter::ClearReceivedFrameHashes() {
    std::lock_guard Guard(FLastFrameLock);
    FFrameHashes.clear();
}
