// Paints the programs' pictures into a folder (checked in: the glyph under
// client/resources, the icon under shell/resources):
//   snooze_glyph.bmp  the SNOOZE button's glyph, a sleeping alarm clock:
//                     128 x 128, 32 bits, uncompressed, bottom-up, every pixel
//                     fully transparent (black) or fully opaque
//   korvel.ico        the program icon, a cash register marked POS, in 48, 32,
//                     24 and 16 pixels at 32 bits
// With --icon-theme it writes the program icon for the desktop instead, as
// PNG files in an icon-theme tree: <folder>/<N>x<N>/apps/korvel.png.
// Usage: korvel_art <output folder>
//        korvel_art --icon-theme <folder> <size>...
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Writes v little-endian, low byte first, which is how the BMP and ICO headers below store their
// numbers; 0x0102 gives the bytes 02 01.
void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

// Writes v as four little-endian bytes. Given an ARGB32 pixel 0xAARRGGBB, it yields B, G, R, A,
// which is the byte order of a 32-bit BMP or ICO pixel.
void put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}

// Every pixel becomes fully opaque or fully transparent black.
QImage binaryAlpha(const QImage& src)
{
    // The image is converted to straight ARGB32 first, so alpha can be read directly and each
    // pixel's colour bits can be kept while its alpha is forced.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // An alpha of 128 or more becomes 255 with its RGB kept. Anything lower becomes 0, so the
        // whole pixel is zero. For example, 0x80 stays opaque and 0x7f vanishes, which turns
        // antialiased edges into hard ones.
        for (int x = 0; x < img.width(); ++x) line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xff000000u) : 0u;
    }
    return img;
}

// BGRA rows from the bottom up.
QByteArray bottomUpPixels(const QImage& argb)
{
    QByteArray px;
    // Starts at the last scan line because both formats store the bottom row first whenever the
    // stored height is positive.
    for (int y = argb.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) put32(px, line[x]);
    }
    return px;
}

QByteArray bmpFile(const QImage& argb)
{
    // Lays out a 14-byte file header and a 40-byte info header, 54 bytes in all, then the pixels.
    // A 128 x 128 image has 65536 pixel bytes, so the file size written is 65590.
    const QByteArray px = bottomUpPixels(argb);
    QByteArray b;
    b.append("BM");
    put32(b, 54 + px.size());
    // Writes the two reserved 16-bit words as a single zero.
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, argb.width());
    // A positive height tells readers the rows run bottom-up, matching bottomUpPixels.
    put32(b, argb.height());
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);  // uncompressed
    put32(b, px.size());
    put32(b, 3780);  // 96 dpi
    put32(b, 3780);
    // Zero colours used and zero important colours, as there is no palette at 32 bits.
    put32(b, 0);
    put32(b, 0);
    return b + px;
}

// Builds every image entry first, so each size is known before the directory records its offset.
// An entry is an info header without a file header, followed by its colour rows and a 1-bit mask.
QByteArray icoFile(const QList<QImage>& images)
{
    QList<QByteArray> entries;
    for (const QImage& img : images) {
        QByteArray e;
        const int w = img.width(), h = img.height();
        put32(e, 40);
        put32(e, w);
        // The stored height is doubled because the colour rows are followed by the same number of
        // mask rows. A 48-pixel image is stored as 96.
        put32(e, 2 * h);  // colour rows plus mask rows
        put16(e, 1);
        put16(e, 32);
        // Compression, image size, resolutions and colour counts stay zero here.
        put32(e, 0);
        put32(e, 0);
        put32(e, 0);
        put32(e, 0);
        put32(e, 0);
        put32(e, 0);
        e += bottomUpPixels(img);
        // Each mask row holds one bit per pixel, padded to a multiple of four bytes. For w = 48
        // this is (48 + 31) / 32 * 4 = 8 bytes, of which 6 carry bits. For w = 16 it is 4 bytes.
        const int maskStride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            // Bits are set most significant first, and only for fully transparent pixels. For
            // example, x = 10 sets bit 0x80 >> 2 = 0x20 of byte 1. Partly transparent pixels keep
            // a clear mask bit, so their alpha channel decides.
            for (int x = 0; x < w; ++x)
                if (qAlpha(img.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            e += row;
        }
        entries << e;
    }
    QByteArray b;
    // The icon directory header: a reserved zero, type 1 for icons, then the image count.
    put16(b, 0);
    put16(b, 1);
    put16(b, uint16_t(images.size()));
    // Image data begins after the 6-byte header and one 16-byte directory entry per image. For the
    // four icons this gives 6 + 64 = 70.
    uint32_t offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const int w = images[i].width();
        // Width and height bytes both come from the width, since cashRegister makes square images.
        // 256 and above are written as 0.
        b.append(char(w >= 256 ? 0 : w));
        b.append(char(w >= 256 ? 0 : w));
        // The palette colour count and the reserved byte are both zero.
        b.append('\0');
        b.append('\0');
        put16(b, 1);
        put16(b, 32);
        put32(b, entries[i].size());
        put32(b, offset);
        // Entries follow one another with no gaps, in directory order.
        offset += entries[i].size();
    }
    for (const QByteArray& e : entries) b += e;
    return b;
}

// The sans-serif hint picks a substitute when DejaVu Sans is not installed. The pixel size is
// rounded to the nearest whole pixel because setPixelSize takes an int.
QFont boldFont(qreal pixels)
{
    QFont f("DejaVu Sans");
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPixelSize(int(std::lround(pixels)));
    return f;
}

// A red twin-bell alarm clock, its face asleep, with "Zzz" rising beside it.
QImage sleepingClock()
{
    // Painting happens in the premultiplied format. binaryAlpha at the end gives the glyph its
    // all-or-nothing alpha.
    QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xd3, 0x2f, 0x2f), darkRed(0x8e, 0x1b, 0x1b), steel(0x60, 0x68, 0x70), ink(0x26, 0x2b, 0x33),
        face(0xff, 0xfb, 0xee), blue(0x1e, 0x63, 0xc4);
    // The clock sits left of and below the canvas centre to leave the top-right corner for the
    // Zzz. With r = 40 the body spans x 16 to 96 and y 32 to 112, and the legs end at y 118.
    const QPointF c(56, 72);
    const qreal r = 40;

    // Legs.
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-26, 30), c + QPointF(-36, 46));
    p.drawLine(c + QPointF(26, 30), c + QPointF(36, 46));

    // Hammer and bells.
    p.setPen(QPen(steel, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(0, -r), c + QPointF(0, -r - 12));
    p.setPen(Qt::NoPen);
    p.setBrush(steel);
    p.drawEllipse(c + QPointF(0, -r - 13), 5, 5);
    // Each bell is drawn in a frame translated to the clock centre and turned 40 degrees to one
    // side, so a single path serves both bells.
    for (int side : {-1, 1}) {
        p.save();
        p.translate(c);
        p.rotate(side * 40);
        QPainterPath bell;
        // The bell is the upper half of a 34-unit circle centred 2 units above the body's top. The
        // arc sweeps from the left end of its diameter over the top to the right end, and the
        // subpath closes along the diameter.
        bell.moveTo(-17, -r - 2);
        bell.arcTo(QRectF(-17, -r - 19, 34, 34), 180, -180);
        bell.closeSubpath();
        p.setBrush(red);
        p.setPen(QPen(darkRed, 3));
        p.drawPath(bell);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // A small dark block joins each bell to the body.
        p.drawRoundedRect(QRectF(-4, -r - 4, 8, 8), 2, 2);
        p.restore();
    }

    // Body and face.
    p.setPen(QPen(darkRed, 3));
    p.setBrush(red);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0xb0, 0x24, 0x24), 2));
    p.setBrush(face);
    // The face is inset 8 units, leaving a red rim of radius 32 to 40.
    p.drawEllipse(c, r - 8, r - 8);

    // Hour marks.
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    // Only h = 0, 3, 6 and 9 are drawn, giving marks at 12, 3, 6 and 9 o'clock. Angle a is h × 30
    // degrees, and d points clockwise from the top because y grows downward. Each mark runs 28 to
    // 24 units from the centre, inside the face.
    for (int h = 0; h < 12; h += 3) {
        const qreal a = h * M_PI / 6;
        const QPointF d(std::sin(a), -std::cos(a));
        p.drawLine(c + d * (r - 12), c + d * (r - 16));
    }

    // Closed eyes, a small smile, rosy cheeks.
    p.setPen(QPen(ink, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree. The arcs run from 200 through 270 to 340 degrees, the
    // lower part of each ellipse, which draws the closed eyes and the smile as downward curves.
    p.drawArc(QRectF(c.x() - 20, c.y() - 12, 14, 10), 200 * 16, 140 * 16);
    p.drawArc(QRectF(c.x() + 6, c.y() - 12, 14, 10), 200 * 16, 140 * 16);
    p.drawArc(QRectF(c.x() - 7, c.y() + 6, 14, 9), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0x9a, 0x9a));
    p.drawEllipse(QPointF(c.x() - 19, c.y() + 5), 4.5, 3.5);
    p.drawEllipse(QPointF(c.x() + 19, c.y() + 5), 4.5, 3.5);

    // Zzz.
    p.setPen(blue);
    p.setFont(boldFont(22));
    // The letters shrink from 22 to 12 pixels while their baselines climb from y 36 to 10, rising
    // toward the corner.
    p.drawText(QPointF(92, 36), "Z");
    p.setFont(boldFont(16));
    p.drawText(QPointF(108, 20), "z");
    p.setFont(boldFont(12));
    p.drawText(QPointF(117, 10), "z");
    p.end();
    return binaryAlpha(img);
}

// A cash register marked POS, drawn on a 48-unit grid and scaled.
QImage cashRegister(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Shapes are antialiased only from 24 pixels up, so a 16-pixel icon keeps hard edges. Text is
    // always smoothed.
    p.setRenderHint(QPainter::Antialiasing, size >= 24);
    p.setRenderHint(QPainter::TextAntialiasing);
    // All coordinates below are on the 48-unit grid. At size 16 a unit is a third of a pixel.
    p.scale(size / 48.0, size / 48.0);
    const QColor body(0x2e, 0x7d, 0x32), bodyDark(0x1b, 0x5e, 0x20), screen(0x26, 0x32, 0x38), lcd(0x9c, 0xf1, 0x96),
        drawer(0x42, 0x42, 0x42), keys(0xe8, 0xf5, 0xe9), paper(0xff, 0xff, 0xff);

    // Receipt and display.
    if (size >= 24) {
        p.setPen(QPen(QColor(0x75, 0x75, 0x75), 1.2));
        p.setBrush(paper);
        p.drawRect(QRectF(31, 3, 10, 13));
        p.drawLine(QPointF(33.5, 7), QPointF(38.5, 7));
        p.drawLine(QPointF(33.5, 10), QPointF(38.5, 10));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(screen);
    p.drawRoundedRect(QRectF(5, 4, 22, 11), 2, 2);
    p.setBrush(lcd);
    p.drawRect(QRectF(8, 7, 16, 5));

    // Body with keys and the POS marking.
    QPainterPath shell;
    shell.moveTo(6, 16);
    shell.lineTo(42, 16);
    shell.lineTo(46, 38);
    shell.lineTo(2, 38);
    shell.closeSubpath();
    p.setBrush(body);
    p.setPen(QPen(bodyDark, 1.5));
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(keys);
    if (size >= 32) {
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col) p.drawRect(QRectF(9 + col * 6.5, 18.5 + row * 3.5, 4, 2));
    }
    p.setPen(paper);
    QFont f("DejaVu Sans");
    f.setBold(true);
    // The font size is in grid units. At 32 pixels and above, 12 units become 8 pixels or more,
    // placed below the keys. Without keys the text grows to 14 units and moves up to y 21.
    f.setPixelSize(size >= 32 ? 12 : 14);
    p.setFont(f);
    p.drawText(QRectF(2, size >= 32 ? 25 : 21, 44, 13), Qt::AlignCenter, "POS");

    // Cash drawer.
    p.setPen(Qt::NoPen);
    p.setBrush(drawer);
    p.drawRect(QRectF(1, 39, 46, 8));
    p.setBrush(QColor(0xbd, 0xbd, 0xbd));
    p.drawRect(QRectF(19, 42, 10, 2.5));
    p.end();
    // Converted back to straight alpha because bottomUpPixels and the ICO mask read raw pixel
    // values.
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Fails on an open error or a short write, naming the path on stderr.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writeIconTheme(const QString& folder, const QList<int>& sizes)
{
    for (int s : sizes) {
        // Builds <folder>/<s>x<s>/apps; the size argument fills both %2 places.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(s);
        // Missing folders are created. The first size that fails stops the loop, and later sizes
        // are not written.
        if (!QDir().mkpath(dir) || !cashRegister(s).save(dir + "/korvel.png", "PNG")) {
            std::fprintf(stderr, "cannot write %s/korvel.png\n", qPrintable(dir));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool paint without a display; a platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* usage = "usage: korvel_art <output folder>\n       korvel_art --icon-theme <folder> <size>...\n";
    // The icon-theme form needs at least one size, hence four arguments. A shorter call falls
    // through to the usage check.
    if (argc >= 4 && qstrcmp(argv[1], "--icon-theme") == 0) {
        QList<int> sizes;
        for (int i = 3; i < argc; ++i) {
            bool ok = false;
            const int s = QByteArray(argv[i]).toInt(&ok);
            // Every size must parse and lie in 16 to 1024. A single bad size ends the run with
            // status 2 before anything is written.
            if (!ok || s < 16 || s > 1024) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            sizes << s;
        }
        return writeIconTheme(QString::fromLocal8Bit(argv[2]), sizes) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QList<QImage> icons;
    // The order here is the order of the ICO directory, largest first.
    for (int s : {48, 32, 24, 16}) icons << cashRegister(s);
    // The && means the icon is not written when the glyph cannot be written. The exit status is 1
    // for a write failure and 2 for bad usage.
    const bool ok = writeFile(out + "/snooze_glyph.bmp", bmpFile(sleepingClock())) &&
                    writeFile(out + "/korvel.ico", icoFile(icons));
    return ok ? 0 : 1;
}
