#pragma once
// Passes the loop of every popup menu of the program on to the active window:
// MSG_MENU_LOOP_ENTER when a menu opens; MSG_MENU_CLOSED, then
// MSG_MENU_LOOP_EXIT when it closes, which is before the chosen item's action
// runs. Edit controls' own context menus are not the program's menus and pass
// nothing on.
#include <QEvent>
#include <QObject>

class QWidget;

namespace korvel {

constexpr int MSG_MENU_CLOSED = 46057;
constexpr int MSG_MENU_LOOP_ENTER = 46058;
constexpr int MSG_MENU_LOOP_EXIT = 46059;

class TPopupListEx : public QObject {
    Q_OBJECT
public:
    // Watches every menu of the application from now on (needs the application).
    explicit TPopupListEx(QObject* parent = nullptr);
    ~TPopupListEx() override;

    // Sends the message to the active window at once. While a popup is open
    // the window it was opened from counts as active when the desktop names
    // none (no window manager) or names the menu itself; without either
    // nothing is sent.
    static void NotifyActiveForm(int message, QWidget* menu = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace korvel
