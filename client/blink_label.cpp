#include "blink_label.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPalette>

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

QColor BlinkLabel::shownColour() const { return palette().color(QPalette::WindowText); }

void BlinkLabel::applyColour()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, blinking_ && off_ ? blinkColour_ : colour_);
    setPalette(p);
}

}  // namespace korvel
