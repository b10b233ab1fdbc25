#pragma once
// PNG bytes of an image, for pictures written into test RTF.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace viewer_testing {

inline QByteArray PngBytes(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace viewer_testing
