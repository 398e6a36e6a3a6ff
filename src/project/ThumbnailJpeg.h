#pragma once
// JPEG encoding of thumbnails through libjpeg: baseline (not progressive),
// the fast integer DCT, 4:2:0 chroma.

#include <QByteArray>
#include <QImage>

// The JPEG file bytes of Image at Quality (0..100); empty on failure.
QByteArray EncodeJpegRGB(const QImage& Image, int Quality);
