/*
 * Wraps every event delivery in runHandler so that an escaping error becomes an error box, and
 * sends errors and messages either to a test sink or to BoxQueue. The title and sinks live in
 * function-local statics. sinkErrors counts error sinks still running, so errorBoxOpen also holds
 * while a sink is called.
 */
#include "application.h"

#include <QWidget>

#include "shell/box_queue.h"
#include "shell/run_handler.h"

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

int sinkErrors = 0;  // error sinks running

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() { BoxQueue::clear(); }

bool Application::notify(QObject* receiver, QEvent* event)
{
    // A window showing while a box is up goes to BoxQueue first, so the box can be raised back
    // over it.
    if (event->type() == QEvent::Show && receiver->isWidgetType()) BoxQueue::keepAbove(static_cast<QWidget*>(receiver));
    bool handled = false;
    // If the event's handler throws, handled stays false and the event counts as not handled.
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
        // Done's destructor lowers the count even when the sink throws.
        struct Done {
            ~Done() { --sinkErrors; }
        } done;
        errorSink()(text);
    } else {
        BoxQueue::add(QMessageBox::Critical, text);
    }
}

bool Application::errorBoxOpen() { return sinkErrors > 0 || BoxQueue::holds(QMessageBox::Critical); }

void Application::setErrorSink(std::function<void(const QString&)> sink) { errorSink() = std::move(sink); }

void Application::showMessage(const QString& text, std::function<void()> afterClose)
{
    if (messageSink()) {
        messageSink()(text);
        if (afterClose) afterClose();
    } else {
        BoxQueue::add(QMessageBox::NoIcon, text, std::move(afterClose));
    }
}

void Application::setMessageSink(std::function<void(const QString&)> sink) { messageSink() = std::move(sink); }

QString Application::withFullStop(const QString& message)
{
    // An empty message stays empty; "Disk full" becomes "Disk full.", while "Saved." and "Stop!"
    // stay as they are, since '!' sorts before '.'.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

}  // namespace korvel
