/*
 * Paints a push button as the style's bare face, then draws a glyph image at the left and the
 * caption centred in the space to its right. Both shift one pixel down and right while the button
 * is held down. An unmodified Enter clicks the button.
 */
#include "glyph_button.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace korvel {

GlyphButton::GlyphButton(QWidget* parent) : QPushButton(parent) {}

QRect GlyphButton::glyphRect() const
{
    // A positive glyphSize_ scales the image to a square of that size; otherwise the image keeps
    // its own size. Either way it is centred vertically, so a 16 px glyph in a 30 px button starts
    // at y 7.
    const QSize size = glyphSize_ > 0 ? QSize(glyphSize_, glyphSize_) : glyph_.size();
    return QRect(QPoint(2, (height() - size.height()) / 2), size);
}

QRect GlyphButton::captionRect() const
{
    // With a 16 px glyph the caption starts at 2 + 16 + 4 = 22; with no glyph it takes the whole
    // width.
    const int left = glyph_.isNull() ? 0 : 2 + glyphRect().width() + 4;
    return QRect(left, 0, width() - left, height());
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Text and icon are cleared so that drawControl paints only the face and focus frame, not a
    // second caption.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);  // the button face and its focus frame

    const QPoint pressed = isDown() ? QPoint(1, 1) : QPoint();
    if (!glyph_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(glyphRect().translated(pressed), glyph_);
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(captionRect().translated(pressed), Qt::AlignCenter, text());
}

void GlyphButton::keyPressEvent(QKeyEvent* e)
{
    // Enter presses the focused button as Space does.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Auto-repeats are ignored, so holding Enter clicks once.
        if (!e->isAutoRepeat()) click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

}  // namespace korvel
