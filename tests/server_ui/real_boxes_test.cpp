// The server with real message boxes on the (offscreen) screen: checks go on
// while an error box is open, and a failed start-up ends once its boxes are
// closed. Boxes are pressed by a timer, as a user would.
#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "server/server_program.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

QMessageBox* modalBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Runs the event loop until the condition holds or the time is up. (QTRY_*
// report to QTest's log only: a gtest test would pass with them failing.)
bool waitFor(const std::function<bool()>& condition, int ms = 10000) { return QTest::qWaitFor(condition, ms); }

// Stops the checks and presses OK once a box has stayed open far too long, so
// that a box that blocks its caller fails the test instead of hanging it.
struct Watchdog {
    bool pressed = false;
    QTimer timer;
    Watchdog(int ms, Timer* checks)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, checks] {
            if (QMessageBox* box = modalBox()) {
                pressed = true;
                checks->setEnabled(false);
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start(ms);
    }
};

}  // namespace

TEST(ServerRealBoxes, ChecksGoOnWhileAnErrorBoxIsOpen)
{
    TempFolder dir;
    writeStore();
    ServerApp app(ServerApp::RecordEndRequest, ServerApp::RealBoxes);
    app.show();
    TfrmAlertServer& f = *app.form;
    ASSERT_EQ(modalBox(), nullptr);
    ASSERT_TRUE(exists("KVAlert3.alt"));
    int ticks = 0;
    QObject::connect(f.tmrCheckData, &Timer::timeout, [&] { ++ticks; });
    f.tmrCheckData->setInterval(20);
    Watchdog watchdog(8000, f.tmrCheckData);

    // A back-office table gone for a while: every check fails.
    std::filesystem::rename("EMPLOYEE.DBF", "EMPLOYEE.away");
    ASSERT_TRUE(waitFor([] { return modalBox() != nullptr && modalBox()->isVisible(); }));
    QMessageBox* box = modalBox();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_TRUE(box->text().contains("EMPLOYEE")) << box->text().toStdString();
    const QString status = f.spStatus->text();
    const int before = ticks;
    EXPECT_TRUE(waitFor([&] { return ticks >= before + 5; }));  // the box does not hold the timer up
    EXPECT_EQ(modalBox(), box);
    EXPECT_EQ(BoxQueue::waiting(), 0);  // the same error is not queued again
    EXPECT_EQ(f.spStatus->text(), status);

    // The fault is gone: the next tick writes the alerts, nobody has touched the box.
    std::filesystem::remove("KVAlert3.alt");
    std::filesystem::rename("EMPLOYEE.away", "EMPLOYEE.DBF");
    EXPECT_TRUE(waitFor([] { return exists("KVAlert3.alt"); }));
    EXPECT_TRUE(waitFor([&] { return f.spStatus->text() != status; }));
    EXPECT_EQ(modalBox(), box);
    EXPECT_FALSE(watchdog.pressed);
    f.tmrCheckData->setEnabled(false);
}

// The program's own start-up and message loop, with a timer that presses OK
// on every box that shows and notes its text.
struct FailedStart : ::testing::Test {
    QStringList seen;
    int run()
    {
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            QMessageBox* box = modalBox();
            if (!box || !box->isVisible()) return;
            seen << box->text();
            box->button(QMessageBox::Ok)->click();
        });
        presser.start(50);
        QTimer guard;  // exec() gives 7 if nothing ends the program
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(20000);
        return runServerProgram(*static_cast<Application*>(QCoreApplication::instance()));
    }
};

TEST_F(FailedStart, EndsOnceTheBoxesAreClosed)
{
    const struct {
        const char* fault;
        std::function<void(TempFolder&)> make;
        const char* followUp;
    } cases[] = {
        {"a folder named MONEYDROPS.DBF", [](TempFolder&) { std::filesystem::create_directory("MONEYDROPS.DBF"); },
         "MONEYDROPS.DBF"},
        {"a data folder nobody can write to",
         [](TempFolder& dir) { workInGoneFolder(dir); },  // root cannot create a file in it either
         "Korvel.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        seen.clear();
        TempFolder dir;
        writeStore();
        c.make(dir);
        EXPECT_EQ(run(), 0);  // ended by the program, not by the guard
        ASSERT_GE(seen.size(), 2);
        EXPECT_EQ(seen[0], "Unable to create necessary DB files. Application will now terminate");
        // The follow-up errors show too.
        EXPECT_TRUE(seen.mid(1).join("\n").contains(c.followUp)) << seen.join(" | ").toStdString();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        for (QWidget* w : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<TfrmAlertServer*>(w), nullptr);
    }
}
