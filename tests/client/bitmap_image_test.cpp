// The SNOOZE glyph's decoder: 32-bit bottom-up bitmaps with alpha, and
// nothing read outside the file for any other.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include "client/bitmap_image.h"

using korvel::imageFromBitmap32;

namespace {

// A BMP file of `w` x `h` pixels at 32 bits, its pixels after the 54 header bytes.
QByteArray bitmap(int w, int h, const QList<quint32>& pixels, quint32 offset = 54, quint16 bits = 32)
{
    QByteArray b(54, '\0');
    auto put = [&](int at, quint32 v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, quint32(54 + pixels.size() * 4), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, quint32(w), 4);
    put(22, quint32(h), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    for (quint32 p : pixels) {
        b.append(char(p));
        b.append(char(p >> 8));
        b.append(char(p >> 16));
        b.append(char(p >> 24));
    }
    return b;
}

TEST(BitmapImage, RowsBottomUpWithAlpha)
{
    // Stored bottom row first: an opaque red pixel below a clear one.
    const QImage img = imageFromBitmap32(bitmap(1, 2, {0xFFFF0000u, 0x00000000u}));
    ASSERT_EQ(img.size(), QSize(1, 2));
    EXPECT_EQ(img.pixel(0, 1), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(0, 0), 0x00000000u);
}

TEST(BitmapImage, AnyOtherFileIsNoImage)
{
    const QList<quint32> four = {1, 2, 3, 4};
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", bitmap(2, 2, four).left(54)},
        {"24 bits", bitmap(2, 2, four, 54, 24)},
        {"pixels cut short", bitmap(2, 2, four).chopped(1)},
        {"pixels past the end", bitmap(2, 2, four, 58)},
        {"pixels before the start", bitmap(2, 2, four, 0xFFFFFFF0u)},
        {"too wide", bitmap(2000, 1, four)},
        {"no pixels", bitmap(0, 2, four)},
    };
    for (const auto& c : cases) EXPECT_TRUE(imageFromBitmap32(c.file).isNull()) << c.what;
}

}  // namespace
