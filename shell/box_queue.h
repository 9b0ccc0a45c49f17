#pragma once
// The programs' message boxes, one at a time. A box never blocks its caller,
// so timers and handlers go on while one is open.
#include <functional>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace korvel {

class BoxQueue {
public:
    // Shows a box with the application's title as caption once the boxes
    // before it have been closed. A text already showing or waiting is not
    // queued again, and the queue is bounded; a box with `afterClose` (run
    // once it has been closed) is always queued.
    static void add(QMessageBox::Icon icon, const QString& text, std::function<void()> afterClose = {});

    static QMessageBox* current();  // the box on screen, if any
    static int waiting();           // not yet shown
    static void discard();          // closes the box on screen and drops the rest
    // Runs on each box before it shows (flags, modality).
    static void setSetup(std::function<void(QMessageBox*)> setup);

    // Whether a box with this icon shows or waits.
    static bool holds(QMessageBox::Icon icon);
    static bool empty();  // none shows or waits

    // For the end request: from `on`, new boxes with no work to follow are
    // dropped; `afterEachClose` runs whenever a box has been closed.
    static void dropNew(bool on);
    static void setAfterEachClose(std::function<void()> afterEachClose);

    // A window that shows while a box is up (the main window after a start-up
    // error, say) would cover it: the box comes back on top.
    static void keepAbove(QWidget* shown);
    // Drops every box; the application is going.
    static void clear();
};

}  // namespace korvel
