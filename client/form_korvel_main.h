#pragma once
// The tray client's only window: hidden behind its tray icon until a poll
// finds the POS's alert file, then on top, blinking, until SNOOZE.
#include <cstdint>
#include <string>

#include <QByteArrayList>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "shell/timer.h"

namespace korvel {

// The POS number as typed on the command line, trimmed, in the argument's own
// bytes (no character conversion); set by FormCreate.
extern QByteArray POSNumber;
// POSFetchInterval as last read, in seconds; the poll interval is this x 1000 ms.
extern int32_t POSFetchSeconds;

// The POS number's word of a command line: the first argument, from its
// first code above 32 up to the next run of codes 1 to 32 outside double
// quotes (the quotes group and are dropped), then trimmed of codes 0 to 32 at
// both ends. So `Korvel " 3 "` and `Korvel "3 x"` both watch POS 3. Bytes
// above 127 stay as they are.
QByteArray firstArgument(const QByteArrayList& arguments);

// "KVAlert" + the POS number as typed + ".alt"; empty when there is no number,
// or when it holds a path separator or "..", so that it could name a file
// outside the working folder.
std::string alertFileFor(const QByteArray& posNumber);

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
    QColor shownColour() const;  // the text colour right now
    // The text's pixel size: `size`, or less where the wrapped text would not
    // fit the label at that size (never below kMinPixelSize).
    void setFittedPixelSize(int size);
    static constexpr int kMinPixelSize = 12;
    // Whether the whole wrapped text fits the label in its present font.
    bool textFits() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyColour();
    void fitText();
    int fittedSize_ = 0;  // 0: the font as set
    QTimer blink_;
    bool blinking_ = false;
    bool off_ = false;
    QColor colour_ = Qt::red;
    QColor blinkColour_;
};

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

class TfrmKorvel : public QWidget {
    Q_OBJECT
public:
    // `arguments`: the command line after the program's name, as its bytes.
    explicit TfrmKorvel(const QByteArrayList& arguments, QWidget* parent = nullptr);
    ~TfrmKorvel() override;

    QFrame* RzPanel1;
    QWidget* RzPanel2;
    GlyphButton* btnSnooze;
    BlinkLabel* lblMoneyDrop;
    QSystemTrayIcon* trayApp;
    Timer* tmrAlert;
    QMenu* popMain;
    QAction* Close1;
    Timer* tmrTop;

    // The designed size, in pixels at 96 dpi.
    static constexpr QSize kDesignSize{620, 420};
    // Sizes the window for a screen: as designed where that fits the screen's
    // available area, else scaled down with all its contents to fit it;
    // centred on the screen, then moved wholly into the available area.
    void fitTo(const QRect& screen, const QRect& available);
    double scale() const { return scale_; }

public slots:
    void btnSnoozeClick();
    void tmrAlertTimer();
    void trayAppRestoreApp();
    void FormCreate();
    void Close1Click();
    void tmrTopTimer();

private:
    // What the tray icon does to the window.
    void restoreFromTray();
    void minimizeToTray();
    void setPollSeconds(int32_t seconds);
    void readPollSeconds();            // opens, reads and closes the settings
    void bringToFront();               // in front of all, under the client's box if one shows
    bool stackUnder(QWidget* window);  // X11 only: false where it cannot
    void applyScale(double s);
    void checkStoreFolder();  // once: says so when the folder is no store's

protected:
    // Only SNOOZE and the tray menu's "Close" put the alert away: a close
    // request from the window manager (Alt+F4) is refused.
    void closeEvent(QCloseEvent* e) override;

private:
    QByteArrayList arguments_;
    std::string alertFile_;  // empty: this POS number never has an alert
    double scale_ = 1.0;
    bool folderWarned_ = false;
};

// The SNOOZE glyph: a 32-bit bottom-up BMP whose fourth byte is the alpha.
QImage imageFromBitmap32(const QByteArray& bmp);
// The program's icon in all its sizes.
QIcon programIcon();

}  // namespace korvel
