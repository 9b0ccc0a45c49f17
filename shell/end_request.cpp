#include "end_request.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "shell/box_queue.h"

namespace korvel {

namespace {

std::function<void()>& endSink()
{
    static std::function<void()> s;
    return s;
}

bool requested = false;

void checkEnd();

void postEndCheck()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { checkEnd(); }, Qt::QueuedConnection);
}

void checkEnd()
{
    if (!requested) return;
    BoxQueue::dropNew(true);         // the event loop has seen the request
    if (!BoxQueue::empty()) return;  // the last box to close checks again
    QCoreApplication::quit();
    // quit() does nothing in a loop run before the main one: look again a
    // little later, until the main loop has ended.
    QTimer::singleShot(50, QCoreApplication::instance(), [] { checkEnd(); });
}

// Once the main loop has ended, a new one (a program run again in the same
// process) starts with no request.
void forgetAtLoopEnd()
{
    static QMetaObject::Connection atEnd;
    if (atEnd) return;
    atEnd = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        requested = false;
        BoxQueue::dropNew(false);
        BoxQueue::setAfterEachClose(nullptr);
    });
}

}  // namespace

void requestEnd()
{
    if (endSink()) {
        endSink()();
        return;
    }
    // quit() before exec() would be lost, and one inside a box's or menu's
    // loop could be too: the request stays until the loop itself ends.
    requested = true;
    forgetAtLoopEnd();
    BoxQueue::setAfterEachClose([] { postEndCheck(); });
    postEndCheck();
}

bool endRequested() { return requested; }

void setEndSink(std::function<void()> sink) { endSink() = std::move(sink); }

}  // namespace korvel
