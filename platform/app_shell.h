#pragma once
// What the programs' original platform gave them and Qt does not: the default
// error box, an end request that waits for the event loop, timers with
// interval-0 semantics, and the user's locale formats.
#include <functional>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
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
    bool notify(QObject* receiver, QEvent* event) override;

    // The title message boxes carry ("Korvel Server", "Korvel POS Client").
    static void setTitle(const QString& title);
    static QString title();

    // The default error box; tests can replace what shows it.
    static void showError(const QString& message);
    static void setErrorSink(std::function<void(const QString&)> sink);  // nullptr restores the box
    // True while an error box (or the sink standing in for it) is showing.
    static bool errorBoxOpen();
    // The programs' own boxes: modal, centred, title as caption, no icon, OK.
    static void showMessage(const QString& text);
    static void setMessageSink(std::function<void(const QString&)> sink);

    // Adds a full stop when the last character sorts after '.'.
    static QString withFullStop(const QString& message);

    // Ends the application when the event loop next runs; the caller and the
    // rest of the start-up still run.
    static void requestEnd();
    static void setEndSink(std::function<void()> sink);  // tests: called in place of the request
};

// A timer with the original platform's rules: interval 0 never ticks though
// the timer stays enabled; enabling, or a different interval, restarts the
// count; the interval it already has changes nothing.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr, unsigned intervalMs = 1000, bool enabled = true);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    unsigned interval() const { return interval_; }
    void setInterval(unsigned ms);
    bool isTicking() const { return timer_.isActive(); }  // for tests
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

// The same in a given locale (the ones above use QLocale::system()).
QString formatMoney(double v, const QLocale& locale);
QString formatCount(double v, const QLocale& locale);
QString formatDateTime(const QDateTime& t, const QLocale& locale);

}  // namespace korvel
