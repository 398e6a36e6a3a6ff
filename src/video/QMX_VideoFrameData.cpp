/*
 * Copies, clears and destroys frame records through shared steps: copy construction runs through
 * assignment and destruction through SetToNil, so the closing and duplicating of descriptors each
 * live in one helper.
 */
#include "video/QMX_VideoFrameData.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Leaves -1 behind, so a second call on the same handle does nothing.
void closeVideoFrameHandle(int& Handle) {
    if (Handle != -1) ::close(Handle);
    Handle = -1;
}

// A handle of its own for the copy; -1 when the source has none or it
// cannot be duplicated.
int duplicateVideoFrameHandle(int Handle) { return Handle == -1 ? -1 : ::fcntl(Handle, F_DUPFD_CLOEXEC, 0); }

}  // namespace

TQMX_VideoFrameData::TQMX_VideoFrameData() { Descr.Reset(); }

TQMX_VideoFrameData::TQMX_VideoFrameData(const TQMX_VideoFrameData& Source) {
    Descr.Reset();
    *this = Source;
}

TQMX_VideoFrameData& TQMX_VideoFrameData::operator=(const TQMX_VideoFrameData& Source) {
    // Without this test a self-assignment would close each handle and then try to duplicate the
    // closed one.
    if (this == &Source) return *this;
    for (int i = 0; i < 2; ++i) {
        Texture[i] = Source.Texture[i];
        Surface[i] = Source.Surface[i];
        D3D11_Texture2D[i] = Source.D3D11_Texture2D[i];
        closeVideoFrameHandle(SharedHandle_Texture[i]);
        SharedHandle_Texture[i] = duplicateVideoFrameHandle(Source.SharedHandle_Texture[i]);
        Chrominance_SRViewDesc12[i] = Source.Chrominance_SRViewDesc12[i];
        Chrominance_SRVDescriptorHandle12[i] = Source.Chrominance_SRVDescriptorHandle12[i];
    }
    Descr = Source.Descr;
    HasData = Source.HasData;
    FrameTime = Source.FrameTime;
    return *this;
}

TQMX_VideoFrameData::~TQMX_VideoFrameData() { SetToNil(); }

void TQMX_VideoFrameData::SetToNil() {
    for (int i = 0; i < 2; ++i) {
        Texture[i].SetToNil(true);
        Surface[i].SetToNil();
        D3D11_Texture2D[i].reset();
        closeVideoFrameHandle(SharedHandle_Texture[i]);
        Chrominance_SRViewDesc12[i] = {};
        Chrominance_SRVDescriptorHandle12[i] = 0;
    }
    Descr.Reset();
    HasData = false;
    FrameTime = -1;
}

// For an eye other than 0 or 1 the handle is not taken and stays the caller's to close. Handle
// must differ from the one held, which is closed first.
void TQMX_VideoFrameData::AdoptSharedHandle(int Eye, int Handle) {
    if (Eye < 0 || Eye > 1) return;
    closeVideoFrameHandle(SharedHandle_Texture[Eye]);
    SharedHandle_Texture[Eye] = Handle;
}
