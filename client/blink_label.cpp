#include "blink_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStyle>

namespace korvel {

BlinkLabel::BlinkLabel(QWidget* parent) : QLabel(parent)
{
    blink_.setInterval(blinkOnMs());
    connect(&blink_, &QTimer::timeout, this, [this] {
        off_ = !off_;
        applyColour();
    });
    applyColour();
}

void BlinkLabel::setBlinking(bool on)
{
    if (on == blinking_) return;
    blinking_ = on;
    off_ = false;
    if (on)
        blink_.start();
    else
        blink_.stop();
    applyColour();
}

void BlinkLabel::setText(const QString& text)
{
    qsizetype n = std::min(text.size(), kMaxText);
    if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;  // never half a character
    QLabel::setText(n < text.size() ? text.left(n) : text);
    fitText();
}

void BlinkLabel::setFittedPixelSize(int size)
{
    fittedSize_ = size;
    fitText();
}

bool BlinkLabel::textFits() const
{
    const QRect area = contentsRect();
    const QRect need = QFontMetrics(font()).boundingRect(area, int(alignment()) | Qt::TextWordWrap, text());
    return area.contains(need);
}

void BlinkLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    fitText();
}

// A long message is shown whole in a smaller font rather than cut off, down
// to a size that can still be read.
void BlinkLabel::fitText()
{
    if (fittedSize_ <= 0) return;
    QFont f = font();
    int size = fittedSize_;
    f.setPixelSize(size);
    const QRect area = contentsRect();
    const int flags = int(alignment()) | Qt::TextWordWrap;
    while (size > kMinPixelSize && !area.contains(QFontMetrics(f).boundingRect(area, flags, text()))) {
        size = std::max(kMinPixelSize, size * 9 / 10);
        f.setPixelSize(size);
    }
    if (f != font()) setFont(f);
}

void BlinkLabel::setColour(const QColor& c)
{
    colour_ = c;
    applyColour();
}

void BlinkLabel::applyColour()
{
    shown_ = blinking_ && off_ ? blinkColour_ : colour_;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, shown_);
    setPalette(p);
    update();
}

// The text is drawn in the label's own colour: a style sheet on the
// application (a dark desktop theme) outweighs every palette, and would turn
// the alert white or grey.
void BlinkLabel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter painter(this);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, shown_);
    const int m = margin();
    const int flags =
        int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? Qt::TextWordWrap : 0);
    style()->drawItemText(&painter, contentsRect().adjusted(m, m, -m, -m), flags, p, isEnabled(), text(),
                          QPalette::WindowText);
}

}  // namespace korvel
