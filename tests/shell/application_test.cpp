#include <gtest/gtest.h>

#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app_shell.h"
#include "errors.h"

using korvel::Application;

namespace {

// An object whose handler fails the way a form's handler can.
class Thrower : public QObject {
public:
    enum class Kind { Korvel, Std, None };
    Kind kind = Kind::Korvel;
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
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
    void TearDown() override
    {
        Application::setErrorSink(nullptr);
        Application::setMessageSink(nullptr);
        Application::setEndSink(nullptr);
    }
};

// Runs `check` on the first modal box that opens, then presses its OK.
void onNextBox(std::function<void(QMessageBox*)> check)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            check(box);
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll->start(10);
}

}  // namespace

TEST(FullStop, AddedWhenLastCharacterSortsAfterDot)
{
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"File not found", u"File not found."},
        {u"Done.", u"Done."},
        {u"Stop!", u"Stop!"},        // '!' sorts before '.'
        {u"(x)", u"(x)"},            // so does ')'
        {u"C:/", u"C:/."},           // '/' sorts after '.'
        {u"Count 5", u"Count 5."},
        {u"trailing ", u"trailing "},
        {u"caf\u00e9", u"caf\u00e9."},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Application::withFullStop(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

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
    EXPECT_EQ(errors, QStringList({"'x3' is not a valid integer value.", "Disk full."}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Sinks, ErrorInTimerHandlerReachesTheBox)
{
    korvel::Timer timer(nullptr, 5);
    int ticks = 0;
    QObject::connect(&timer, &korvel::Timer::timeout, [&] {
        ++ticks;
        throw korvel::IoError(5);
    });
    QTRY_VERIFY(ticks >= 2);
    timer.setEnabled(false);
    ASSERT_GE(errors.size(), 2);
    EXPECT_EQ(errors.first(), "File access denied.");
}

TEST(ErrorBox, CriticalIconTitleOkAndTimersTickMeanwhile)
{
    korvel::Timer timer(nullptr, 20);
    int ticks = 0;
    QObject::connect(&timer, &korvel::Timer::timeout, [&] { ++ticks; });
    int ticksWhileOpen = -1;
    bool seen = false;
    EXPECT_FALSE(Application::errorBoxOpen());
    onNextBox([&](QMessageBox* box) {
        seen = true;
        EXPECT_TRUE(Application::errorBoxOpen());
        const int before = ticks;
        QTRY_VERIFY(ticks > before + 1);  // a tick runs while the box is open
        ticksWhileOpen = ticks - before;
        EXPECT_EQ(box->windowTitle(), "Korvel Test");
        EXPECT_EQ(box->text(), "Cannot open file.");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->isModal());
    });
    Application::showError("Cannot open file");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Application::errorBoxOpen());
    EXPECT_GT(ticksWhileOpen, 1);
}

TEST(MessageBox, NoIconTitleOkCentred)
{
    bool seen = false;
    onNextBox([&](QMessageBox* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Korvel Test");
        EXPECT_EQ(box->text(), "Line one\nLine two\nthree\nfour");  // one break each
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_TRUE(box->isModal());
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE((box->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    });
    Application::showMessage("Line one\n\rLine two\r\nthree\rfour");
    EXPECT_TRUE(seen);
}

TEST(RequestEnd, TakesEffectOnceTheLoopRuns)
{
    int after = 0;
    Application::requestEnd();
    ++after;  // the caller goes on
    QTimer::singleShot(0, [&] { ++after; });
    QElapsedTimer clock;
    clock.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(after, 2);
}

TEST_F(Sinks, SinksReceiveTheTextAsItIs)
{
    Application::showMessage("a\n\rb");
    Application::showError("Table does not exist.\rFile: X");
    EXPECT_EQ(messages, QStringList{"a\n\rb"});
    EXPECT_EQ(errors, QStringList{"Table does not exist.\rFile: X."});
}

TEST_F(Sinks, EndSinkReplacesTheRequest)
{
    int ends = 0;
    Application::setEndSink([&] { ++ends; });
    Application::requestEnd();
    EXPECT_EQ(ends, 1);
}
