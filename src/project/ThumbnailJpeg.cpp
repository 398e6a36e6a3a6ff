/*
 * Turns a QImage into JPEG bytes in memory: EncodeJpegRGB converts the image to packed RGB and
 * hands its rows to encodeThumbJpeg, which drives libjpeg. A libjpeg error comes back as a jump
 * and a false result, which the caller turns into an empty array. The buffer libjpeg filled is
 * copied and then freed on either outcome.
 */
#include "project/ThumbnailJpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// Manager stays the first member: the error handler gets a pointer to it and casts that to the
// whole struct.
struct TThumbJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// libjpeg expects this handler not to return; its default one ends the process.
void thumbJpegErrorExit(j_common_ptr Info) {
    auto* error = reinterpret_cast<TThumbJpegError*>(Info->err);
    std::longjmp(error->Jump, 1);
}

void thumbJpegNoMessage(j_common_ptr) {}

// Encodes Width x Height RGB rows (3 bytes a pixel, Stride bytes a row).
// Only plain data lives between setjmp and the jumps into it; *Out is
// allocated by libjpeg and freed by the caller.
bool encodeThumbJpeg(const unsigned char* Pixels, int Width, int Height, int Stride, int Quality, unsigned char** Out,
                     unsigned long* OutSize) {
    jpeg_compress_struct info;
    TThumbJpegError error;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = thumbJpegErrorExit;
    error.Manager.output_message = thumbJpegNoMessage;
    *Out = nullptr;
    *OutSize = 0;
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, Out, OutSize);
    info.image_width = JDIMENSION(Width);
    info.image_height = JDIMENSION(Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, Quality, TRUE);
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Stride can exceed three bytes a pixel: QImage pads rows to 4 bytes, so 10 pixels take 32
        // bytes, not 30.
        JSAMPROW row = const_cast<JSAMPROW>(Pixels + size_t(info.next_scanline) * size_t(Stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

QByteArray EncodeJpegRGB(const QImage& Image, int Quality) {
    if (Image.isNull()) return {};
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool ok = encodeThumbJpeg(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                                    std::clamp(Quality, 0, 100), &data, &size);
    QByteArray bytes;
    if (ok && data) bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    std::free(data);
    return bytes;
}
