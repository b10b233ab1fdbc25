#pragma once
// Turns the bytes of an RTF \pict group into an image to show. Dimensions are checked
// before any pixel buffer is allocated; a picture that cannot be decoded gives a null
// image (the caller shows a placeholder instead).
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "platform/rtf/rtf.h"

namespace platform::rtf {

// Largest picture this engine will decode, in pixels.
inline constexpr long long kMaxPicturePixels = 40'000'000;

// Parameters of a \wbitmap (device-dependent bitmap) picture.
struct BitmapParams {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 1;
    int planes = 1;
    int widthBytes = 0;
};

QImage DecodeJpeg(const QByteArray& bytes);
QImage DecodeDib(const QByteArray& bytes);
QImage DecodeBitmap(const QByteArray& bytes, const BitmapParams& params);
QImage DecodePicture(PictureKind kind, const QByteArray& bytes, const BitmapParams& params);
// A framed grey box of the given size: the stand-in for metafiles.
QImage PlaceholderImage(QSize size);

}  // namespace platform::rtf
