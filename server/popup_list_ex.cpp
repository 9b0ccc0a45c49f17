#include "popup_list_ex.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace korvel {

namespace {

// The three numbers are the program's own; registering them keeps Qt from
// handing them out to anyone else.
const bool registered = [] {
    QEvent::registerEventType(MSG_MENU_CLOSED);
    QEvent::registerEventType(MSG_MENU_LOOP_ENTER);
    QEvent::registerEventType(MSG_MENU_LOOP_EXIT);
    return true;
}();

// A popup menu of the program's own; a submenu belongs to its parent's loop,
// and Qt's standard edit context menus carry this name.
bool isProgramMenu(QObject* o)
{
    auto* menu = qobject_cast<QMenu*>(o);
    return menu && menu->objectName() != QLatin1String("qt_edit_menu") && !qobject_cast<QMenu*>(menu->parentWidget());
}

}  // namespace

TPopupListEx::TPopupListEx(QObject* parent) : QObject(parent)
{
    (void)registered;
    qApp->installEventFilter(this);
}

TPopupListEx::~TPopupListEx()
{
    if (qApp) qApp->removeEventFilter(this);
}

void TPopupListEx::NotifyActiveForm(int message, QWidget* menu)
{
    QWidget* form = QApplication::activeWindow();
    // A popup is no form, though some platforms make an open menu the active window.
    if (form && form->windowType() == Qt::Popup) form = nullptr;
    if (!form && menu && menu->parentWidget()) form = menu->parentWidget()->window();
    if (form) {
        QEvent e(static_cast<QEvent::Type>(message));
        QApplication::sendEvent(form, &e);
    }
}

bool TPopupListEx::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if ((t == QEvent::Show || t == QEvent::Hide) && !event->spontaneous() && isProgramMenu(watched)) {
        auto* menu = static_cast<QWidget*>(watched);
        if (t == QEvent::Show) {
            NotifyActiveForm(MSG_MENU_LOOP_ENTER, menu);
        } else {
            NotifyActiveForm(MSG_MENU_CLOSED, menu);
            NotifyActiveForm(MSG_MENU_LOOP_EXIT, menu);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvel
