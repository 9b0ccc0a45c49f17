#include "window_fit.h"

#include <algorithm>

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace korvel {

QRect fitIntoArea(const QRect& frame, const QRect& area)
{
    const int w = std::min(frame.width(), area.width());
    const int h = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.x(), area.x() + area.width() - w);
    const int y = std::clamp(frame.y(), area.y(), area.y() + area.height() - h);
    return {x, y, w, h};
}

namespace {

void fitWindow(QWidget* w)
{
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect fitted = fitIntoArea(frame, area);
    if (fitted == frame) return;

    const QSize size = fitted.size().shrunkBy(margins);
    if (size.width() < client.width()) {
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(size.width());
        else
            w->setMinimumWidth(std::min(w->minimumWidth(), size.width()));
    }
    if (size.height() < client.height()) {
        if (w->minimumHeight() == w->maximumHeight())
            w->setFixedHeight(size.height());
        else
            w->setMinimumHeight(std::min(w->minimumHeight(), size.height()));
    }
    w->resize(size.boundedTo(client.size()));
    // What the window took (its contents may hold it larger) is placed in the area.
    w->move(fitIntoArea(QRect(frame.topLeft(), w->size().grownBy(margins)), area).topLeft());
}

// Fits the window at each show and once more at the first expose after it,
// when the window manager's frame is known.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window_ && e->type() == QEvent::Show && !e->spontaneous()) {
            fitWindow(window_);
            if (QWindow* handle = window_->windowHandle(); handle && handle != handle_) {
                if (handle_) handle_->removeEventFilter(this);
                handle_ = handle;
                handle_->installEventFilter(this);
            }
            exposePending_ = true;
        } else if (watched == handle_ && e->type() == QEvent::Expose && exposePending_ && handle_->isExposed()) {
            exposePending_ = false;
            fitWindow(window_);
        }
        return false;
    }

private:
    QWidget* window_;
    QPointer<QWindow> handle_;
    bool exposePending_ = false;
};

}  // namespace

void keepWindowOnScreen(QWidget* window) { new ScreenKeeper(window); }

}  // namespace korvel
