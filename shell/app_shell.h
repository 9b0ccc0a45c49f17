#pragma once
// What both programs' windows build on besides Qt: the default error box, an
// end request that waits for the event loop, timers for which interval 0 means
// "off", and the user's locale formats.
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace korvel {

// Catches every error that escapes an event handler and shows it in one message
// box (message with a full stop added by the rule, the application title as
// caption, error icon, OK); the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;
    bool notify(QObject* receiver, QEvent* event) override;

    // The title message boxes carry ("Korvel Server", "Korvel POS Client").
    static void setTitle(const QString& title);
    static QString title();

    // The default error box; tests can replace what shows it.
    static void showError(const QString& message);
    static void setErrorSink(std::function<void(const QString&)> sink);  // nullptr restores the box
    // True while an error box shows or waits its turn (or the sink runs).
    static bool errorBoxOpen();
    // The programs' own boxes: modal, centred, title as caption, no icon, OK;
    // `afterClose`, if given, runs once the box has been closed (at once after a sink).
    static void showMessage(const QString& text, std::function<void()> afterClose = {});
    static void setMessageSink(std::function<void(const QString&)> sink);

    // Boxes never block their caller, so timers and handlers go on while one
    // is open. They show one at a time in the order asked for; a text already
    // showing or waiting is not queued again, and the queue is bounded.
    static QMessageBox* currentBox();  // the box on screen, if any
    static int boxesWaiting();         // not yet shown
    static void discardBoxes();        // closes the box on screen and drops the rest
    // Runs on each box before it shows (flags, modality).
    static void setBoxSetup(std::function<void(QMessageBox*)> setup);

    // Adds a full stop when the last character sorts after '.'.
    static QString withFullStop(const QString& message);

    // Ends the application once the event loop runs and no box is left: the
    // caller and the rest of the start-up still run, and every box already
    // showing or waiting is seen first. Once the loop has taken the request,
    // new boxes are dropped, so failing timers cannot hold the end off.
    static void requestEnd();
    static void setEndSink(std::function<void()> sink);  // tests: called in place of the request
    static bool endRequested();
};

// The programs' timer, as the fetch intervals need it: interval 0 never ticks
// though the timer stays enabled (0 turns fetching off); enabling, or a
// different interval, restarts the count; the interval it already has changes
// nothing, so saving unchanged settings leaves the next check where it was.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, unsigned intervalMs = 1000, bool enabled = true);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    unsigned interval() const { return interval_; }
    void setInterval(unsigned ms);
    bool isTicking() const { return timer_.isActive(); }          // for tests
    int remainingTime() const { return timer_.remainingTime(); }  // for tests; -1 when not ticking

signals:
    void timeout();

private:
    void apply();
    QTimer timer_;
    bool enabled_;
    unsigned interval_;
};

// "#,##0.00" in the user's locale.
QString formatMoney(double v);
// ",0;(,0)": thousands separators, no decimals, negatives in parentheses.
QString formatCount(double v);
// Short date, a blank, long time; the date alone at exactly midnight.
QString formatDateTime(const QDateTime& t);

// The same in a given locale. The ones above use QLocale(), the user's locale
// (the system's, as long as nothing sets another default).
QString formatMoney(double v, const QLocale& locale);
QString formatCount(double v, const QLocale& locale);
QString formatDateTime(const QDateTime& t, const QLocale& locale);

// Runs an event handler: an error that escapes it shows in the default error
// box and the program goes on, as if the handler had ended there. No
// exception ever crosses Qt's signal delivery.
template <class F>
void runHandler(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        Application::showError(QString::fromLocal8Bit(e.what()));
    }
}

namespace detail {
// Passes the signal's arguments on, or none. A function of its own: clang
// instantiates both branches of an if constexpr in a lambda nested in a
// generic lambda.
template <class F, class... Args>
void callWithArgsOrNone(const F& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const F&, Args&&...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
}  // namespace detail

// The one way a handler is connected to a signal: through runHandler. The
// handler takes either all of the signal's arguments or none.
template <class Sender, class Signal, class F>
QMetaObject::Connection connectHandler(const Sender* sender, Signal signal, const QObject* context, F handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        runHandler([&] { detail::callWithArgsOrNone(handler, std::forward<decltype(args)>(args)...); });
    });
}

}  // namespace korvel
