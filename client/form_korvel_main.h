#pragma once
// The tray client's only window: hidden behind its tray icon until a poll
// finds the POS's alert file, then on top, blinking, until SNOOZE.
#include <cstdint>
#include <string>

#include <QByteArray>
#include <QByteArrayList>
#include <QFrame>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "blink_label.h"
#include "glyph_button.h"
#include "shell/timer.h"

namespace korvel {

class TdmMain;

class TfrmKorvel : public QWidget {
    Q_OBJECT
public:
    // `dm`: the program's data module, of which the window reads the
    // settings; `arguments`: the command line after the program's name, as
    // its bytes.
    TfrmKorvel(TdmMain& dm, const QByteArrayList& arguments, QWidget* parent = nullptr);
    ~TfrmKorvel() override;

    // The POS number as typed on the command line, trimmed, in the argument's
    // own bytes (no character conversion); set by FormCreate.
    QByteArray POSNumber;
    // POSFetchInterval as last read, in seconds; the poll interval is this x 1000 ms.
    int32_t POSFetchSeconds = 0;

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
    TdmMain& dm_;
    QByteArrayList arguments_;
    std::string alertFile_;  // empty: this POS number never has an alert
    double scale_ = 1.0;
    bool folderWarned_ = false;
};

}  // namespace korvel
