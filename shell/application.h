#pragma once
// The application object of both programs: its title, the default error box
// that catches every error escaping an event handler, and the programs' own
// message boxes.
#include <functional>

#include <QApplication>
#include <QString>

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

    // Adds a full stop when the last character sorts after '.'.
    static QString withFullStop(const QString& message);
};

}  // namespace korvel
