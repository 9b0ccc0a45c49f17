#pragma once
// The alert window's message: a label whose text colour alternates with a
// blink colour, and whose font shrinks where a long text would not fit.
#include <QColor>
#include <QLabel>
#include <QTimer>

namespace korvel {

// A label whose text colour alternates with a blink colour, 250 ms each.
class BlinkLabel : public QLabel {
public:
    explicit BlinkLabel(QWidget* parent = nullptr);
    bool blinking() const { return blinking_; }
    void setBlinking(bool on);
    QColor colour() const { return colour_; }
    void setColour(const QColor& c);
    QColor blinkColour() const { return blinkColour_; }
    void setBlinkColour(const QColor& c) { blinkColour_ = c; }
    // At most this many characters: a message fills the label long before,
    // and every blink lays the text out again.
    static constexpr qsizetype kMaxText = 4096;
    void setText(const QString& text);  // cut at kMaxText
    int blinkOnMs() const { return 250; }
    int blinkOffMs() const { return 250; }
    QColor shownColour() const { return shown_; }  // the text colour right now
    // The text's pixel size: `size`, or less where the wrapped text would not
    // fit the label at that size (never below kMinPixelSize).
    void setFittedPixelSize(int size);
    static constexpr int kMinPixelSize = 12;
    // Whether the whole wrapped text fits the label in its present font.
    bool textFits() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyColour();
    void fitText();
    int fittedSize_ = 0;  // 0: the font as set
    QTimer blink_;
    bool blinking_ = false;
    bool off_ = false;
    QColor colour_ = Qt::red;
    QColor blinkColour_;
    QColor shown_ = Qt::red;
};

}  // namespace korvel
