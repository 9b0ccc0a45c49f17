/*
 * Checks how the shell's Application reports failures and messages. The Sinks fixture swaps boxes
 * for string lists, so the tests can read what texts arrive, with what full stop, and whether the
 * code goes on after a throw from an event, a timer or a connected handler. The RealBoxes fixture
 * installs no sink, so texts reach BoxQueue's real message boxes. Those tests check that boxes
 * show one at a time, drop duplicates, stay bounded, and wait for an open menu. The end-request
 * tests run the main loop through execGuarded and check when requestEnd takes effect relative to
 * queued work and boxes.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "platform/errors.h"
#include "qt_wait.h"
#include "shell/application.h"
#include "shell/box_queue.h"
#include "shell/end_request.h"
#include "shell/run_handler.h"
#include "shell/timer.h"

using korvel::Application;
using korvel::BoxQueue;
using korvel::endRequested;
using korvel::requestEnd;
using korvel::setEndSink;

namespace {

// An object whose handler fails the way a window's handler can.
class Thrower : public QObject {
public:
    // Picks what event() does with the next User event: throw a korvel error, throw a standard
    // exception, or return normally.
    enum class Kind { Korvel, Std, None };
    Kind kind = Kind::Korvel;
    // Counts every User event that reached the handler, thrown or not, so a test can tell the loop
    // carried on after each throw.
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        // Only QEvent::User is intercepted; every other event goes to QObject so the object
        // behaves normally.
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        if (kind == Kind::Korvel) throw korvel::ConvertError("'x3' is not a valid integer value");
        if (kind == Kind::Std) throw std::runtime_error("Disk full");
        return true;
    }
};

struct Sinks : ::testing::Test {
    QStringList errors, messages;
    void SetUp() override
    {
        Application::setErrorSink([this](const QString& m) { errors << m; });
        Application::setMessageSink([this](const QString& m) { messages << m; });
    }
    // Resets all three sinks to null, so later tests, RealBoxes among them, get real boxes and a
    // real end request again.
    void TearDown() override
    {
        Application::setErrorSink(nullptr);
        Application::setMessageSink(nullptr);
        setEndSink(nullptr);
    }
};

}  // namespace

// The cases show a dot is added only when the last character's code sorts after '.' (U+002E): '!'
// (U+0021), ')' (U+0029) and a space stay as they are, while '/' (U+002F), digits and letters, é
// included, get one; an empty text stays empty.
TEST(FullStop, AddedWhenLastCharacterSortsAfterDot)
{
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"File not found", u"File not found."},
        {u"Done.", u"Done."},
        {u"Stop!", u"Stop!"},  // '!' sorts before '.'
        {u"(x)", u"(x)"},      // so does ')'
        {u"C:/", u"C:/."},     // '/' sorts after '.'
        {u"Count 5", u"Count 5."},
        {u"trailing ", u"trailing "},
        {u"caf\u00e9", u"caf\u00e9."},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::withFullStop(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

// Each event is processed before the next is posted, so each throw is caught separately; handled
// reaching 3 shows the third, normal event was still delivered after two failures.
TEST_F(Sinks, NotifyShowsEachErrorOnceAndGoesOn)
{
    Thrower t;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    t.kind = Thrower::Kind::Std;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    t.kind = Thrower::Kind::None;
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();

    EXPECT_EQ(t.handled, 3);
    // Each error reaches the sink once, with its full stop already added; nothing goes to the
    // message sink.
    EXPECT_EQ(errors, QStringList({"'x3' is not a valid integer value.", "Disk full."}));
    EXPECT_TRUE(messages.isEmpty());
}

// With a sink installed, the same error from every tick reaches it, so at least two entries are
// expected, not one; the 5 ms timer keeps firing after its handler throws.
TEST_F(Sinks, ErrorInTimerHandlerReachesTheBox)
{
    korvel::Timer timer(nullptr, 5);
    int ticks = 0;
    QObject::connect(&timer, &korvel::Timer::timeout, [&] {
        ++ticks;
        throw korvel::IoError(5);
    });
    ASSERT_SOON(ticks >= 2);
    timer.setEnabled(false);
    ASSERT_GE(errors.size(), 2);
    EXPECT_EQ(errors.first(), "File access denied.");
}

// Real boxes: what the tests below look at is on the (offscreen) screen.
struct RealBoxes : ::testing::Test {
    // ASSERT_SOON lets events run until no box is current, so a box from one test never shows in
    // the next.
    void TearDown() override
    {
        BoxQueue::discard();
        ASSERT_SOON(BoxQueue::current() == nullptr);
    }
    // A failing ASSERT_NE here returns from pressOk only; the calling test goes on.
    static void pressOk()
    {
        QMessageBox* box = BoxQueue::current();
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
    }
};

// Boxes show texts that come from files (names, contents): always as plain text.
TEST_F(RealBoxes, BoxesShowTheirTextAsPlainText)
{
    // With an error the box reads the markup plus '.', since '>' sorts after '.'; hence startsWith
    // rather than equality for the label.
    const QString markup = "<b>X</b> in <img src=missing-picture.png>";
    for (const bool error : {true, false}) {
        if (error)
            Application::showError(markup);
        else
            Application::showMessage(markup);
        // The box is current as soon as show returns; it becomes visible only once events run.
        QMessageBox* box = BoxQueue::current();
        ASSERT_NE(box, nullptr);
        ASSERT_SOON(box->isVisible());
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The label's own format is checked too, since it is what draws the text; the name is the
        // one Qt gives its message box label.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().startsWith(markup));
        pressOk();
        ASSERT_SOON(BoxQueue::current() == nullptr);
    }
}

TEST_F(RealBoxes, ErrorBoxHasCriticalIconTitleOkAndLetsTheCallerGoOn)
{
    bool after = false;
    Application::showError("Cannot open file");
    after = true;  // the caller is not held up by the box
    QMessageBox* box = BoxQueue::current();
    ASSERT_NE(box, nullptr);
    ASSERT_SOON(box->isVisible());
    EXPECT_TRUE(after);
    EXPECT_TRUE(Application::errorBoxOpen());
    // The title is the one the test program's main sets.
    EXPECT_EQ(box->windowTitle(), "Korvel Test");
    EXPECT_EQ(box->text(), "Cannot open file.");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    pressOk();
    ASSERT_SOON(BoxQueue::current() == nullptr);
    EXPECT_FALSE(Application::errorBoxOpen());
}

// The handler goes through connectHandler, so its throw becomes a box instead of escaping the
// loop.
TEST_F(RealBoxes, AFailingTimerKeepsTickingWhileItsBoxIsOpen)
{
    // A check that fails at every tick: its box opens once, and the checks go on.
    korvel::Timer timer(nullptr, 10);
    int ticks = 0;
    korvel::connectHandler(&timer, &korvel::Timer::timeout, &timer, [&] {
        ++ticks;
        throw korvel::IoError(5);
    });
    ASSERT_SOON(BoxQueue::current() != nullptr);
    QMessageBox* first = BoxQueue::current();
    const int before = ticks;
    // More than five further ticks while the modal box is open show the modal box does not block
    // the timer.
    ASSERT_SOON(ticks > before + 5);
    EXPECT_EQ(BoxQueue::current(), first);
    EXPECT_EQ(BoxQueue::waiting(), 0);  // the same text is not queued again
    EXPECT_EQ(first->text(), "File access denied.");

    // Once the fault is gone, the next tick works with nobody touching the box.
    int good = 0;
    // Removes every timeout connection, the throwing one included; the box stays, since a good
    // tick never closes it.
    QObject::disconnect(&timer, nullptr, nullptr, nullptr);
    QObject::connect(&timer, &korvel::Timer::timeout, [&] { ++good; });
    ASSERT_SOON(good >= 2);
    EXPECT_EQ(BoxQueue::current(), first);
    timer.setEnabled(false);
}

// "First" is dropped because it is showing, and the second "Second" because it is already waiting,
// so one remains waiting; then 100 distinct faults leave at most 16 waiting.
TEST_F(RealBoxes, BoxesShowOneAtATimeInOrderAndTheQueueIsBounded)
{
    Application::showError("First");
    Application::showMessage("Second");
    Application::showError("First");     // showing already
    Application::showMessage("Second");  // waiting already
    EXPECT_EQ(BoxQueue::waiting(), 1);
    for (int i = 0; i < 100; ++i) Application::showError(QString("Fault %1").arg(i));
    EXPECT_LE(BoxQueue::waiting(), 16);

    QMessageBox* box = BoxQueue::current();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "First.");
    pressOk();
    // Waits for the next box to replace the pressed one; comparing with box rules out the one
    // still closing.
    ASSERT_SOON(BoxQueue::current() != nullptr && BoxQueue::current() != box);
    // A message keeps its text as given, with no full stop and no icon, unlike an error.
    EXPECT_EQ(BoxQueue::current()->text(), "Second");
    EXPECT_EQ(BoxQueue::current()->icon(), QMessageBox::NoIcon);
}

TEST_F(RealBoxes, WorkAfterAMessageRunsOnceItIsClosed)
{
    int after = 0;
    // Both boxes are queued; each piece of work runs only after its own box is closed, so after is
    // still 0 before the first Ok.
    Application::showMessage("Usage", [&] { ++after; });
    Application::showMessage("Usage", [&] { ++after; });  // queued all the same: it carries work
    EXPECT_EQ(after, 0);
    pressOk();
    ASSERT_SOON(after == 1);
    ASSERT_SOON(BoxQueue::current() != nullptr);
    pressOk();
    ASSERT_SOON(after == 2);
}

// With a sink, showMessage runs its work synchronously, right after the sink gets the text.
TEST_F(Sinks, WorkAfterAMessageRunsRightAfterTheSink)
{
    QStringList order;
    Application::setMessageSink([&](const QString& m) { order << m; });
    Application::showMessage("Usage", [&] { order << "after"; });
    EXPECT_EQ(order, QStringList({"Usage", "after"}));
}

// While the popup is up the error is only queued: no box is current, yet errorBoxOpen already
// reports it; the 300 ms wait gives a box time to appear had it not waited.
TEST_F(RealBoxes, ABoxWaitsUntilAnOpenMenuHasGone)
{
    QMenu menu;
    menu.addAction("Close");
    menu.popup(QPoint(10, 10));
    ASSERT_SOON(menu.isVisible());
    Application::showError("Cannot open file");
    QTest::qWait(300);
    EXPECT_TRUE(menu.isVisible());  // not closed by the box
    EXPECT_EQ(BoxQueue::current(), nullptr);
    EXPECT_TRUE(Application::errorBoxOpen());
    menu.close();
    ASSERT_SOON(BoxQueue::current() != nullptr);
    EXPECT_EQ(BoxQueue::current()->text(), "Cannot open file.");
}

TEST_F(RealBoxes, MessageBoxHasNoIconAndIsCentred)
{
    // "\n\r", "\r\n" and a lone "\r" each become one "\n": four lines, three breaks.
    Application::showMessage("Line one\n\rLine two\r\nthree\rfour");
    QMessageBox* box = BoxQueue::current();
    ASSERT_NE(box, nullptr);
    ASSERT_SOON(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Korvel Test");
    EXPECT_EQ(box->text(), "Line one\nLine two\nthree\nfour");  // one break each
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_TRUE(box->isModal());
    const QRect screen = box->screen()->availableGeometry();
    // Centred on the available area to within 4 pixels of Manhattan distance, measured on the
    // frame.
    ASSERT_SOON((box->frameGeometry().center() - screen.center()).manhattanLength() <= 4);
}

// Runs the main loop with a guard: exec() gives 7 if nothing ended it.
int execGuarded(int ms = 10000)
{
    // A test expecting 0 then fails with 7 instead of hanging when nothing ends the loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(ms);
    return QCoreApplication::exec();
}

// The caller goes on after requestEnd, a zero-delay timer queued later still runs before the loop
// ends (after becomes 2), and endRequested is false again afterwards.
TEST(RequestEnd, TakesEffectOnceTheLoopRuns)
{
    int after = 0;
    requestEnd();
    ++after;  // the caller goes on
    QTimer::singleShot(0, [&] { ++after; });
    EXPECT_EQ(execGuarded(), 0);
    EXPECT_EQ(after, 2);
    EXPECT_FALSE(endRequested());
}

// Both boxes shown before the loop are seen and closed before exec returns 0; the presser clicks
// every 100 ms and records each box once.
TEST_F(RealBoxes, EndWaitsForTheBoxesShownBeforeTheLoop)
{
    // "... will now terminate", then a follow-up error, then the main loop.
    Application::showMessage("Unable to start. Application will now terminate");
    requestEnd();
    Application::showError("Table does not exist");
    QStringList seen;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        QMessageBox* box = BoxQueue::current();
        // Skips ticks with no box, a box not yet visible, or the box just recorded while it is
        // still going away.
        if (!box || !box->isVisible() || (!seen.isEmpty() && seen.back() == box->text())) return;
        seen << box->text();
        Application::showError("Check failed");  // the loop has the request: dropped
        box->button(QMessageBox::Ok)->click();
    });
    presser.start(100);
    EXPECT_EQ(execGuarded(), 0);
    // The message keeps its text; the error gets a full stop; "Check failed" never appears.
    EXPECT_EQ(seen, QStringList({"Unable to start. Application will now terminate", "Table does not exist."}));
    EXPECT_EQ(BoxQueue::current(), nullptr);
}

// The nested loop runs for its full 3 s and the request survives it: the main loop still returns
// 0, not the guard's 7.
TEST(RequestEnd, SurvivesALoopRunBeforeTheMainLoop)
{
    requestEnd();
    QEventLoop early;  // a box's or dialog's loop before the main one
    QTimer::singleShot(3000, &early, &QEventLoop::quit);
    early.exec();
    EXPECT_EQ(execGuarded(), 0);
}

// The second handler takes no argument although currentChanged carries an int; both are connected
// through connectHandler.
TEST_F(Sinks, ConnectedHandlersShowTheirErrorsAndGoOn)
{
    // Two tabs, so setCurrentIndex(1) changes the index and emits currentChanged(1).
    QTabWidget tabs;  // any sender with an argument
    tabs.addTab(new QWidget, "a");
    tabs.addTab(new QWidget, "b");
    int seen = -1;
    int calls = 0;
    korvel::connectHandler(&tabs, &QTabWidget::currentChanged, &tabs, [&](int i) {
        seen = i;
        throw korvel::ConvertError("'x' is not a valid integer value");
    });
    korvel::connectHandler(&tabs, &QTabWidget::currentChanged, &tabs, [&] { ++calls; });
    tabs.setCurrentIndex(1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(calls, 1);  // the second handler still ran
    EXPECT_EQ(errors, QStringList{"'x' is not a valid integer value."});
}

// The sinks get line breaks untouched; only the error gains its full stop, as 'X' sorts after '.'.
TEST_F(Sinks, SinksReceiveTheTextAsItIs)
{
    Application::showMessage("a\n\rb");
    Application::showError("Table does not exist.\rFile: X");
    EXPECT_EQ(messages, QStringList{"a\n\rb"});
    EXPECT_EQ(errors, QStringList{"Table does not exist.\rFile: X."});
}

// With an end sink set, requestEnd calls it at once, exactly once; TearDown clears it again.
TEST_F(Sinks, EndSinkReplacesTheRequest)
{
    int ends = 0;
    setEndSink([&] { ++ends; });
    requestEnd();
    EXPECT_EQ(ends, 1);
}
