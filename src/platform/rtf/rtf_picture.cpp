/*
 * Turns \pict bytes into a QImage by kind. PNG goes to Qt, and JPEG goes to libjpeg with
 * setjmp/longjmp error recovery. A DIB gets a BMP file header in front and goes to Qt's BMP
 * reader, while \wbitmap rows are converted by hand; every other kind gives a null image. Each
 * decoder checks sizes and lengths before a pixel buffer is made and returns a null image on any
 * failure. PlaceholderImage draws the framed grey box shown when no image can be made.
 */
#include "platform/rtf/rtf_picture.h"

#include <QPainter>

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace platform::rtf {
namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in DecodeJpeg. info->err
// points at mgr, the first member of JpegError, so the cast reaches the jump buffer.
void JpegFail(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(error->jump, 1);
}

// Warnings are dropped without output.
void JpegSilence(j_common_ptr, int) {}

// Little-endian reads. The caller ensures the bytes at `at` to at+3 (or at+1) exist.
quint32 Le32(const QByteArray& b, qsizetype at) {
    return static_cast<quint32>(static_cast<unsigned char>(b[at])) |
           (static_cast<quint32>(static_cast<unsigned char>(b[at + 1])) << 8) |
           (static_cast<quint32>(static_cast<unsigned char>(b[at + 2])) << 16) |
           (static_cast<quint32>(static_cast<unsigned char>(b[at + 3])) << 24);
}
quint16 Le16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
void PutLe32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

QImage DecodeJpeg(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegSilence;
    // Everything the longjmp may cross is plain data; the QImage lives outside.
    QImage* image = new QImage();
    // setjmp returns nonzero after JpegFail's longjmp: the decoder is destroyed, the image freed
    // and a null image returned.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Rows are copied straight into RGB888 scan lines, so RGB output is asked for and anything
    // that does not give 3 components is rejected below.
    info.out_color_space = JCS_RGB;
    // The header's dimensions are checked before jpeg_start_decompress and before the QImage
    // allocates.
    if (static_cast<long long>(info.image_width) * info.image_height > kMaxPicturePixels || info.image_width == 0 ||
        info.image_height == 0) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    jpeg_start_decompress(&info);
    *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    if (image->isNull() || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        delete image;
        return {};
    }
    while (info.output_scanline < info.output_height) {
        // One scan line is read at a time, directly into the image row, so the image's row padding
        // does not matter.
        JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage result = std::move(*image);
    delete image;
    return result;
}

QImage DecodeDib(const QByteArray& bytes) {
    // A DIB is a BMP file without its 14-byte file header: rebuild the header and let
    // Qt's bounded BMP reader do the rest.
    if (bytes.size() < 16) return {};
    // The first field is the header size: 12 is the core header, and 40 or more the info header
    // with larger fields.
    const quint32 headerSize = Le32(bytes, 0);
    if (headerSize < 12 || headerSize > static_cast<quint32>(bytes.size())) return {};
    quint64 paletteBytes = 0;
    quint32 masks = 0;
    if (headerSize == 12) {
        const quint16 bitCount = Le16(bytes, 10);
        // Core header: 3 bytes per palette entry, 2^bitCount entries. Example: 8 bpp gives 768
        // bytes.
        if (bitCount <= 8) paletteBytes = 3ull << bitCount;
    } else if (headerSize >= 40 && bytes.size() >= 36) {
        const quint16 bitCount = Le16(bytes, 14);
        const quint32 compression = Le32(bytes, 16);
        const quint32 used = Le32(bytes, 32);
        // A used-colour count in 1..256 sets the palette at 4 bytes each; otherwise images of up
        // to 8 bpp have 2^bitCount entries. Example: 8 bpp with a count of 0 gives 1024 bytes.
        if (used > 0 && used <= 256) paletteBytes = 4ull * used;
        else if (bitCount <= 8) paletteBytes = 4ull << bitCount;
        // With a 40-byte header, compression 3 stores three 4-byte masks after it and compression
        // 6 stores four.
        if (headerSize == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
    } else {
        return {};
    }
    // The pixel offset counts the 14-byte file header, the DIB header, masks and palette. Example:
    // 40-byte header, 8 bpp, no count gives 14 + 40 + 1024 = 1078.
    const quint64 offset = 14ull + headerSize + masks + paletteBytes;
    // Pixel data that would start past the end of the rebuilt file is rejected.
    if (offset > static_cast<quint64>(bytes.size()) + 14) return {};
    QByteArray file;
    file.reserve(bytes.size() + 14);
    file.append("BM");
    // File size, four zero reserved bytes, then the pixel offset, all little-endian.
    PutLe32(file, static_cast<quint32>(bytes.size() + 14));
    PutLe32(file, 0);
    PutLe32(file, static_cast<quint32>(offset));
    file.append(bytes);
    return QImage::fromData(file, "BMP");
}

QImage DecodeBitmap(const QByteArray& bytes, const BitmapParams& p) {
    // Requires positive dimensions, one plane, enough bytes for height rows of widthBytes, a row
    // wide enough for width pixels, and 1, 8, 24 or 32 bpp. Only then is the image allocated.
    if (p.width <= 0 || p.height <= 0 || p.planes != 1 || p.widthBytes <= 0) return {};
    if (static_cast<long long>(p.width) * p.height > kMaxPicturePixels) return {};
    if (static_cast<long long>(p.widthBytes) * p.height > bytes.size()) return {};
    if (static_cast<long long>(p.width) * p.bitsPerPixel > static_cast<long long>(p.widthBytes) * 8) return {};
    if (p.bitsPerPixel != 1 && p.bitsPerPixel != 8 && p.bitsPerPixel != 24 && p.bitsPerPixel != 32) return {};
    QImage image(p.width, p.height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < p.height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(bytes.constData()) + static_cast<qsizetype>(y) * p.widthBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            switch (p.bitsPerPixel) {
                // 1 bpp reads the high bit first, with a set bit as white. 8 bpp is a grey level.
                // 24 and 32 bpp store blue, green, red.
                case 1: out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0); break;
                case 8: out[x] = qRgb(row[x], row[x], row[x]); break;
                case 24: out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
                default: out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
        }
    }
    return image;
}

QImage DecodePicture(PictureKind kind, const QByteArray& bytes, const BitmapParams& params) {
    switch (kind) {
        case PictureKind::Png: return QImage::fromData(bytes, "PNG");
        case PictureKind::Jpeg: return DecodeJpeg(bytes);
        case PictureKind::Dib: return DecodeDib(bytes);
        case PictureKind::Bitmap: return DecodeBitmap(bytes, params);
        default: return {};
    }
}

QImage PlaceholderImage(QSize size) {
    // Each side is kept within 1..2048 pixels.
    QImage image(size.boundedTo(QSize(2048, 2048)).expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    return image;
}

}  // namespace platform::rtf
