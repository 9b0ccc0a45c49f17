#pragma once
// The pictures the tray client keeps as bitmap files (the SNOOZE glyph).
#include <QByteArray>
#include <QImage>

namespace korvel {

// A 32-bit uncompressed BMP file, rows stored bottom-up, whose fourth byte
// of each pixel is its alpha; a null image for any other file, or one larger
// than 1024 pixels a side.
QImage imageFromBitmap32(const QByteArray& bmp);

}  // namespace korvel
