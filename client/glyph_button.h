#pragma once
// The SNOOZE button: a picture at its left and the caption beside it.
#include <QImage>
#include <QPushButton>
#include <QRect>

namespace korvel {

// A push button with its glyph 2 px from the left edge and the caption in the
// space to the glyph's right, 4 px after it.
class GlyphButton : public QPushButton {
public:
    explicit GlyphButton(QWidget* parent = nullptr);
    QImage glyph() const { return glyph_; }
    void setGlyph(const QImage& g)
    {
        glyph_ = g;
        update();
    }
    // The glyph is drawn this many pixels square (0: its own size).
    void setGlyphSize(int size)
    {
        glyphSize_ = size;
        update();
    }
    QRect glyphRect() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QImage glyph_;
    int glyphSize_ = 0;
};

}  // namespace korvel
