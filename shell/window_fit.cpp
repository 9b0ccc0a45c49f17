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

QMargins frameMargins(const QWidget* w)
{
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void fitWindow(QWidget* w)
{
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    const QMargins margins = frameMargins(w);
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

// Fits the window at each show, and again whenever its frame turns out other
// than at the last fit: the window manager adds its frame after the window
// was placed, at a moment no event names. A move or resize by the user keeps
// the frame and is left alone.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != window_ && watched != handle_) return false;
        switch (e->type()) {
        case QEvent::Show:
            if (watched == window_ && !e->spontaneous()) {
                fit();
                if (QWindow* handle = window_->windowHandle(); handle && handle != handle_) {
                    if (handle_) handle_->removeEventFilter(this);
                    handle_ = handle;
                    handle_->installEventFilter(this);
                }
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            if (window_->isVisible() && frameMargins(window_) != fittedWith_) fit();
            break;
        default: break;
        }
        return false;
    }

private:
    void fit()
    {
        fittedWith_ = frameMargins(window_);
        fitWindow(window_);
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    QMargins fittedWith_;
};

}  // namespace

void keepWindowOnScreen(QWidget* window) { new ScreenKeeper(window); }

}  // namespace korvel
