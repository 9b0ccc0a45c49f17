/*
 * Decodes a 32-bit BMP by reading its header at fixed little-endian offsets and copying each
 * pixel's four bytes as one QRgb.
 */
#include "bitmap_image.h"

#include "platform/little_endian.h"

namespace korvel {

QImage imageFromBitmap32(const QByteArray& bmp)
{
    auto u16 = [&](qsizetype at) { return readLe16(bmp.constData() + at); };
    auto u32 = [&](qsizetype at) { return readLe32(bmp.constData() + at); };
    if (bmp.size() < 54 || !bmp.startsWith("BM") || u16(28) != 32 || u32(30) != 0) return {};
    const int w = int(u32(18)), h = int(u32(22));
    const qsizetype offset = u32(10);
    // The 1024 limit keeps w*h*4 at most 4 MiB, so the end-of-pixels test cannot overflow.
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || offset + qsizetype(w) * h * 4 > bmp.size()) return {};
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        // Stored row y is image row h-1-y; 32-bit rows need no padding.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) line[x] = u32(offset + (qsizetype(y) * w + x) * 4);
    }
    return img;
}

}  // namespace korvel
