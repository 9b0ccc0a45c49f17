#include "box_queue.h"

#include <algorithm>
#include <deque>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "shell/application.h"
#include "shell/run_handler.h"

namespace korvel {

namespace {

// Centred on the screen itself: Qt's own placement allows for a title bar that
// may not be there.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
};

struct BoxRequest {
    QMessageBox::Icon icon;
    QString text;
    std::function<void()> afterClose;
    bool operator==(const BoxRequest& o) const { return icon == o.icon && text == o.text; }
};

// Enough for every distinct failure a program has; a fault that repeats
// all weekend adds nothing once its text is waiting.
constexpr size_t kMaxWaiting = 16;

struct Boxes {
    std::deque<BoxRequest> waiting;
    QPointer<QMessageBox> showing;
    BoxRequest shown{};
    std::function<void(QMessageBox*)> setup;
    std::function<void()> afterEachClose;
    bool dropNew = false;
    bool retryPending = false;
};

Boxes& boxes()
{
    static Boxes b;
    return b;
}

void showNextBox()
{
    Boxes& b = boxes();
    if (b.showing || b.waiting.empty()) return;
    // A box showing up would close an open menu (the tray's included): it
    // waits until the menu has gone.
    if (QApplication::activePopupWidget()) {
        if (!b.retryPending) {
            b.retryPending = true;
            QTimer::singleShot(100, QCoreApplication::instance(), [] {
                boxes().retryPending = false;
                showNextBox();
            });
        }
        return;
    }
    b.shown = b.waiting.front();
    b.waiting.pop_front();
    // Line breaks may come as CR LF, LF CR or a lone CR; the box shows each as one.
    QString text = b.shown.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\n\r"), QStringLiteral("\n"))
        .replace(u'\r', u'\n');
    auto* box = new CentredBox(b.shown.icon, Application::title(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    // No parent: the box blocks input to the whole program, but not its caller.
    box->setWindowModality(Qt::ApplicationModal);
    if (b.setup) b.setup(box);
    b.showing = box;
    QObject::connect(box, &QDialog::finished, box, [box] {
        Boxes& bs = boxes();
        if (bs.showing != box) return;
        bs.showing = nullptr;
        const std::function<void()> after = std::move(bs.shown.afterClose);
        box->close();
        if (after) runHandler(after);
        showNextBox();
        if (bs.afterEachClose) bs.afterEachClose();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace

void BoxQueue::add(QMessageBox::Icon icon, const QString& text, std::function<void()> afterClose)
{
    Boxes& b = boxes();
    BoxRequest r{icon, text, std::move(afterClose)};
    // A box with work to follow is always queued: dropping it would drop the work.
    if (!r.afterClose) {
        if (b.dropNew) return;
        if ((b.showing && b.shown == r) || std::find(b.waiting.begin(), b.waiting.end(), r) != b.waiting.end()) return;
        if (b.waiting.size() >= kMaxWaiting) return;
    }
    b.waiting.push_back(std::move(r));
    showNextBox();
}

QMessageBox* BoxQueue::current() { return boxes().showing.data(); }
int BoxQueue::waiting() { return int(boxes().waiting.size()); }

void BoxQueue::discard()
{
    Boxes& b = boxes();
    b.waiting.clear();
    if (b.showing) b.showing->done(QMessageBox::Ok);
}

void BoxQueue::setSetup(std::function<void(QMessageBox*)> setup) { boxes().setup = std::move(setup); }

bool BoxQueue::holds(QMessageBox::Icon icon)
{
    const Boxes& b = boxes();
    if (b.showing && b.shown.icon == icon) return true;
    return std::any_of(b.waiting.begin(), b.waiting.end(), [icon](const BoxRequest& r) { return r.icon == icon; });
}

bool BoxQueue::empty() { return !current() && waiting() == 0; }

void BoxQueue::dropNew(bool on) { boxes().dropNew = on; }

void BoxQueue::setAfterEachClose(std::function<void()> afterEachClose)
{
    boxes().afterEachClose = std::move(afterEachClose);
}

void BoxQueue::keepAbove(QWidget* shown)
{
    // Menus and tips stay above it.
    QMessageBox* box = boxes().showing.data();
    if (box && shown != box && shown->isWindow() && shown->windowType() != Qt::Popup &&
        shown->windowType() != Qt::ToolTip)
        QTimer::singleShot(0, box, [box] { box->raise(); });
}

void BoxQueue::clear()
{
    Boxes& b = boxes();
    b.waiting.clear();
    delete b.showing.data();
}

}  // namespace korvel
