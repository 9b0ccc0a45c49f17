#include "app_shell.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <deque>
#include <exception>
#include <string>
#include <string_view>

#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

namespace korvel {

namespace {

QString& appTitle()
{
    static QString t;
    return t;
}

std::function<void(const QString&)>& errorSink()
{
    static std::function<void(const QString&)> s;
    return s;
}

std::function<void(const QString&)>& messageSink()
{
    static std::function<void(const QString&)> s;
    return s;
}

std::function<void()>& endSink()
{
    static std::function<void()> s;
    return s;
}

int sinkErrors = 0;  // error sinks running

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
    bool endRequested = false;
    bool endTaken = false;  // the event loop has seen the request
    bool retryPending = false;
};

Boxes& boxes()
{
    static Boxes b;
    return b;
}

void checkEnd();

void postEndCheck()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { checkEnd(); }, Qt::QueuedConnection);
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
        if (bs.endRequested) postEndCheck();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

void queueBox(QMessageBox::Icon icon, const QString& text, std::function<void()> afterClose = {})
{
    Boxes& b = boxes();
    BoxRequest r{icon, text, std::move(afterClose)};
    // A box with work to follow is always queued: dropping it would drop the work.
    if (!r.afterClose) {
        if (b.endTaken) return;
        if ((b.showing && b.shown == r) || std::find(b.waiting.begin(), b.waiting.end(), r) != b.waiting.end()) return;
        if (b.waiting.size() >= kMaxWaiting) return;
    }
    b.waiting.push_back(std::move(r));
    showNextBox();
}

void checkEnd()
{
    Boxes& b = boxes();
    if (!b.endRequested) return;
    b.endTaken = true;
    if (b.showing || !b.waiting.empty()) return;  // the last box to close checks again
    QCoreApplication::quit();
    // quit() does nothing in a loop run before the main one: look again a
    // little later, until the main loop has ended.
    QTimer::singleShot(50, QCoreApplication::instance(), [] { checkEnd(); });
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    connect(this, &QCoreApplication::aboutToQuit, [] {
        boxes().endRequested = false;
        boxes().endTaken = false;
    });
}

Application::~Application()
{
    Boxes& b = boxes();
    b.waiting.clear();
    delete b.showing.data();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // A window that shows while a box is up (the main window after a start-up
    // error, say) would cover it: the box comes back on top. Menus and tips
    // stay above it.
    if (event->type() == QEvent::Show && receiver->isWidgetType()) {
        auto* w = static_cast<QWidget*>(receiver);
        QMessageBox* box = boxes().showing.data();
        if (box && w != box && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            QTimer::singleShot(0, box, [box] { box->raise(); });
    }
    bool handled = false;
    runHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void Application::setTitle(const QString& title) { appTitle() = title; }
QString Application::title() { return appTitle(); }

void Application::showError(const QString& message)
{
    const QString text = withFullStop(message);
    if (errorSink()) {
        ++sinkErrors;
        struct Done {
            ~Done() { --sinkErrors; }
        } done;
        errorSink()(text);
    } else {
        queueBox(QMessageBox::Critical, text);
    }
}

bool Application::errorBoxOpen()
{
    const Boxes& b = boxes();
    if (sinkErrors > 0 || (b.showing && b.shown.icon == QMessageBox::Critical)) return true;
    return std::any_of(b.waiting.begin(), b.waiting.end(),
                       [](const BoxRequest& r) { return r.icon == QMessageBox::Critical; });
}

void Application::setErrorSink(std::function<void(const QString&)> sink) { errorSink() = std::move(sink); }

void Application::showMessage(const QString& text, std::function<void()> afterClose)
{
    if (messageSink()) {
        messageSink()(text);
        if (afterClose) afterClose();
    } else {
        queueBox(QMessageBox::NoIcon, text, std::move(afterClose));
    }
}

void Application::setMessageSink(std::function<void(const QString&)> sink) { messageSink() = std::move(sink); }

QMessageBox* Application::currentBox() { return boxes().showing.data(); }
int Application::boxesWaiting() { return int(boxes().waiting.size()); }

void Application::discardBoxes()
{
    Boxes& b = boxes();
    b.waiting.clear();
    if (b.showing) b.showing->done(QMessageBox::Ok);
}

void Application::setBoxSetup(std::function<void(QMessageBox*)> setup) { boxes().setup = std::move(setup); }

QString Application::withFullStop(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

void Application::requestEnd()
{
    if (endSink()) {
        endSink()();
        return;
    }
    // quit() before exec() would be lost, and one inside a box's or menu's
    // loop could be too: the request stays until the loop itself ends.
    boxes().endRequested = true;
    postEndCheck();
}

bool Application::endRequested() { return boxes().endRequested; }

void Application::setEndSink(std::function<void()> sink) { endSink() = std::move(sink); }

// ---------------------------------------------------------------------------

Timer::Timer(QObject* parent, unsigned intervalMs, bool enabled)
    : QObject(parent), enabled_(enabled), interval_(intervalMs)
{
    // Coarse timers may fire 5 % late: a 600 s poll half a minute late.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
    apply();
}

void Timer::setEnabled(bool on)
{
    if (on == enabled_) return;
    enabled_ = on;
    apply();
}

void Timer::setInterval(unsigned ms)
{
    if (ms == interval_) return;
    interval_ = ms;
    apply();
}

void Timer::apply()
{
    // QTimer with 0 would fire on every loop turn; here 0 means "no ticks".
    if (enabled_ && interval_ > 0)
        timer_.start(static_cast<int>(interval_ > unsigned(INT_MAX) ? unsigned(INT_MAX) : interval_));
    else
        timer_.stop();
}

// ---------------------------------------------------------------------------

namespace {

// |v| rounded half away from zero to `decimals` places, taken from its
// 15-digit decimal form, so 1.005 gives 1.01 as the user expects. The digits
// are written and read back with to_chars/from_chars: the C library's own
// conversions follow LC_NUMERIC, which the application takes from the user.
double roundedMagnitude(double v, int decimals)
{
    if (!std::isfinite(v)) return std::fabs(v);
    char buf[40];
    const std::to_chars_result w =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<size_t>(w.ptr - buf));
    const size_t e = text.find('e');
    std::string digits;
    for (char ch : text.substr(0, e))
        if (ch >= '0' && ch <= '9') digits += ch;
    int exp = 0;
    const std::string_view expText = text.substr(e + 1);
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exp);
    int intDigits = exp + 1;
    const int keep = intDigits + decimals;
    if (keep < 0) return 0.0;
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else {
                digits.insert(digits.begin(), '1');
                ++intDigits;
            }
        }
    }
    if (digits.empty()) return 0.0;
    const std::string rounded = "0." + digits + "e" + std::to_string(intDigits);
    double r = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), r);
    return r;
}

QLocale withGroups(const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l;
}

// The locale's long time format without its time-zone part.
QString longTimeFormat(const QLocale& locale)
{
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

QString formatMoney(double v, const QLocale& locale)
{
    const double r = roundedMagnitude(v, 2);
    return withGroups(locale).toString(v < 0 && r != 0 ? -r : r, 'f', 2);
}

QString formatCount(double v, const QLocale& locale)
{
    const double r = roundedMagnitude(v, 0);
    const QString s = withGroups(locale).toString(r, 'f', 0);
    return v < 0 && r != 0 ? u'(' + s + u')' : s;
}

QString formatDateTime(const QDateTime& t, const QLocale& locale)
{
    QString s = locale.toString(t.date(), QLocale::ShortFormat);
    if (t.time() != QTime(0, 0)) s += u' ' + locale.toString(t.time(), longTimeFormat(locale));
    return s;
}

QString formatMoney(double v) { return formatMoney(v, QLocale()); }
QString formatCount(double v) { return formatCount(v, QLocale()); }
QString formatDateTime(const QDateTime& t) { return formatDateTime(t, QLocale()); }

}  // namespace korvel
