// The tray client's window run in-process, in a temporary working folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "client/form_korvel_main.h"
#include "folder_fault.h"
#include "qt_wait.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "shell/application.h"
#include "shell/box_queue.h"
#include "shell/end_request.h"
#include "timer_probe.h"

using namespace korvel;
using korvel::test::isTicking;
using korvel::test::remainingTime;

namespace {

const QString kUsage =
    "Application format:\n\r     Korvel.exe <POS#>\n\rwhere <POS#> is the POS number\n\r\n\rApplication will be closed";
const QString kDesignCaption = "It's Time For Money Drop!!";

void writeBytes(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// The windows raised, in order.
class RaiseLog : public QObject {
public:
    RaiseLog() { qApp->installEventFilter(this); }
    ~RaiseLog() override { qApp->removeEventFilter(this); }
    QList<QObject*> raised;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) raised << o;
        return false;
    }
};

class ClientWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString home = QDir::currentPath();
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmKorvel> frm;
    QStringList errors, messages;
    int ends = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        Application::setErrorSink([this](const QString& m) { errors << m; });
        Application::setMessageSink([this](const QString& m) { messages << m; });
        setEndSink([this] { ++ends; });
        writeBytes("CONFIG.DBF", "");  // a store's folder, as far as the client looks
        dm = std::make_unique<TdmMain>();
    }

    void TearDown() override
    {
        BoxQueue::discard();
        frm.reset();
        dm.reset();
        Application::setErrorSink(nullptr);
        Application::setMessageSink(nullptr);
        setEndSink(nullptr);
        QDir::setCurrent(home);
    }

    // Korvel.db with the given poll interval, written the way the server would.
    void setPollInterval(int seconds)
    {
        TdmMain other;
        other.tblKorvelConfig.open();
        other.tblKorvelConfig.edit();
        other.tblKorvelConfig.buffer().posFetchInterval = seconds;
        other.tblKorvelConfig.post();
        other.tblKorvelConfig.close();
    }

    void start(const QByteArrayList& args) { frm = std::make_unique<TfrmKorvel>(*dm, args); }

    // Boxes as the program shows them, in place of the sinks.
    void useRealBoxes()
    {
        Application::setErrorSink(nullptr);
        Application::setMessageSink(nullptr);
    }
    static QMessageBox* shownBox()
    {
        QMessageBox* box = BoxQueue::current();
        return box && box->isVisible() ? box : nullptr;
    }
    // OK on the box that shows, pressed a little later from the event loop.
    static void pressOkSoon()
    {
        QTimer::singleShot(50, [] {
            if (QMessageBox* box = shownBox()) box->button(QMessageBox::Ok)->click();
        });
    }

    // A poll as the event loop delivers it, so that errors reach the error box.
    void poll()
    {
        QMetaObject::invokeMethod(frm.get(), &TfrmKorvel::tmrAlertTimer, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }

    void clickSnooze() { QTest::mouseClick(frm->btnSnooze, Qt::LeftButton); }

    // Window up, polling off, keep-on-top on, message blinking.
    void expectAlerting(const QString& caption)
    {
        EXPECT_TRUE(frm->isVisible());
        EXPECT_FALSE(frm->tmrAlert->enabled());
        EXPECT_TRUE(frm->tmrTop->enabled());
        EXPECT_TRUE(isTicking(*frm->tmrTop));
        EXPECT_EQ(frm->tmrTop->interval(), 1000u);
        EXPECT_TRUE(frm->lblMoneyDrop->blinking());
        EXPECT_EQ(frm->lblMoneyDrop->text(), caption);
    }

    // Window hidden, polling every POSFetchSeconds, keep-on-top off.
    void expectPolling(unsigned intervalMs)
    {
        EXPECT_FALSE(frm->isVisible());
        EXPECT_TRUE(frm->tmrAlert->enabled());
        EXPECT_EQ(frm->tmrAlert->interval(), intervalMs);
        EXPECT_FALSE(frm->tmrTop->enabled());
    }
};

}  // namespace

TEST_F(ClientWindow, CommandLineArguments)
{
    const struct {
        QByteArrayList args;
        QByteArray pos;
    } cases[] = {
        {{}, ""},
        {{""}, ""},
        {{"\"\""}, ""},
        {{"   \t "}, ""},
        {{" 3 "}, "3"},
        {{"\" 3 \""}, "3"},
        {{"3", "7"}, "3"},
        {{"3 7"}, "3"},
        {{"03"}, "03"},
        {{"\x01\x1f"
          "12\x7f\x02"},
         "12\x7f"},
        {{"\"4 2\""}, "4 2"},
        {{"\xe9\xff"}, "\xe9\xff"},  // bytes above 127 as given, whatever the locale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join('|').toHex(' ').toStdString());
        messages.clear();
        ends = 0;
        QFile::remove("Korvel.db");
        start(c.args);
        EXPECT_EQ(frm->POSNumber, c.pos);
        if (c.pos.isEmpty()) {
            EXPECT_EQ(messages, QStringList{kUsage});
            EXPECT_EQ(ends, 1);
        } else {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(ends, 0);
        }
        // The rest of the start runs either way: the settings were read and written.
        EXPECT_TRUE(QFile::exists("Korvel.db"));
        EXPECT_EQ(frm->POSFetchSeconds, 600);
        EXPECT_FALSE(frm->isVisible());
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, FirstStartCreatesSettingsAndPollsEvery600s)
{
    ASSERT_FALSE(QFile::exists("Korvel.db"));
    start({"3"});
    EXPECT_TRUE(QFile::exists("Korvel.db"));
    EXPECT_EQ(frm->POSFetchSeconds, 600);
    expectPolling(600000);
    EXPECT_TRUE(isTicking(*frm->tmrAlert));
    EXPECT_EQ(frm->lblMoneyDrop->text(), kDesignCaption);
    EXPECT_FALSE(frm->lblMoneyDrop->blinking());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    TdmMain reader;
    reader.tblKorvelConfig.open();
    EXPECT_EQ(reader.tblKorvelConfig.posFetchInterval(), 600);
    EXPECT_EQ(reader.tblKorvelConfig.serverFetchInterval(), 600);
    reader.tblKorvelConfig.close();
}

TEST_F(ClientWindow, PollIntervalFromSettings)
{
    const struct {
        int seconds;
        unsigned ms;
        bool ticking;
    } cases[] = {{0, 0, false}, {5, 5000, true}, {-3, 0, false}, {3000000, 2147483647u, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        setPollInterval(c.seconds);
        start({"3"});
        EXPECT_EQ(frm->POSFetchSeconds, c.seconds);
        EXPECT_TRUE(frm->tmrAlert->enabled());
        EXPECT_EQ(frm->tmrAlert->interval(), c.ms);
        EXPECT_EQ(isTicking(*frm->tmrAlert), c.ticking);
        frm.reset();
    }
}

TEST_F(ClientWindow, EveryPollRereadsTheInterval)
{
    setPollInterval(600);
    start({"3"});
    QTest::qWait(50);
    poll();  // unchanged: the count goes on
    EXPECT_LT(remainingTime(*frm->tmrAlert), 600000 - 40);
    setPollInterval(60);
    poll();
    EXPECT_EQ(frm->tmrAlert->interval(), 60000u);
    EXPECT_GT(remainingTime(*frm->tmrAlert), 59000);
    setPollInterval(0);
    poll();
    EXPECT_EQ(frm->tmrAlert->interval(), 0u);
    EXPECT_TRUE(frm->tmrAlert->enabled());
    EXPECT_FALSE(isTicking(*frm->tmrAlert));
    EXPECT_FALSE(frm->isVisible());
}

TEST_F(ClientWindow, PollFindingTheFileShowsTheAlert)
{
    setPollInterval(5);
    start({"3"});
    poll();
    expectPolling(5000);

    writeBytes("KVAlert3.alt", "Ann, it's time to drop some CASH from Tray #2\r\n");
    poll();
    expectAlerting("Ann, it's time to drop some CASH from Tray #2");
    EXPECT_TRUE(fileExists("KVAlert3.alt"));  // reading leaves the alert pending

    // On top, centred, the size of the design.
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frm->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frm->size(), QSize(620, 420));
    const QRect screen = frm->screen()->geometry();
    EXPECT_LE((frm->geometry().center() - screen.center()).manhattanLength(), 2);

    // Blinking: red, then the window's background, and back.
    const QColor red(Qt::red), face = frm->palette().color(QPalette::Window);
    EXPECT_EQ(frm->lblMoneyDrop->blinkOnMs(), 250);
    EXPECT_EQ(frm->lblMoneyDrop->blinkOffMs(), 250);
    EXPECT_EQ(frm->lblMoneyDrop->shownColour(), red);
    ASSERT_SOON(frm->lblMoneyDrop->shownColour() == face);
    ASSERT_SOON(frm->lblMoneyDrop->shownColour() == red);
    EXPECT_TRUE(errors.isEmpty());
}

// The share of the label's pixels in exactly this colour, as it is painted.
static double shareOf(QWidget* w, const QColor& colour)
{
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qint64 n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour.rgb();
    return double(n) / (qint64(img.width()) * img.height());
}

// A desktop's dark palette or style sheet leaves the message red: a style
// sheet on the application outweighs every palette.
TEST_F(ClientWindow, TheMessageStaysRedUnderADarkPaletteOrAStyleSheet)
{
    const QPalette dark(QColor(0x30, 0x30, 0x30));  // light text on dark grey, as Qt derives it
    const struct {
        const char* what;
        QString styleSheet;
        std::optional<QPalette> palette;
        QColor theirs;  // the text colour the desktop asks for
    } cases[] = {
        {"a label style sheet", "QLabel { color: white; }", std::nullopt, Qt::white},
        {"a dark style sheet", "QWidget { color: #e0e0e0; background-color: #202020; }", std::nullopt, "#e0e0e0"},
        {"a dark palette", "", dark, dark.color(QPalette::WindowText)},
    };
    const QPalette plain = QApplication::palette();
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qApp->setStyleSheet(c.styleSheet);
        if (c.palette) QApplication::setPalette(*c.palette);
        writeBytes("KVAlert3.alt", "Drop the cash now\r\n");
        start({"3"});
        poll();
        expectAlerting("Drop the cash now");
        // Red in its shown phase, never the desktop's colour.
        EXPECT_SOON(shareOf(frm->lblMoneyDrop, Qt::red) > 0.01);
        EXPECT_SOON(frm->lblMoneyDrop->shownColour() == QColor(Qt::red));
        EXPECT_EQ(shareOf(frm->lblMoneyDrop, c.theirs), 0);
        frm.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(plain);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, NoFileNoAlert)
{
    const struct {
        const char* arg;
        const char* file;
    } cases[] = {
        {"03", "KVAlert3.alt"},  // spelled otherwise: never found
        {"3", "KVAlert03.alt"},
    };
    for (const auto& c : cases) {
        writeBytes(c.file, "x\r\n");
        start({c.arg});
        poll();
        EXPECT_FALSE(frm->isVisible()) << c.arg;
        EXPECT_TRUE(frm->tmrAlert->enabled());
        frm.reset();
        QFile::remove(c.file);
    }
    // A folder of the name is no alert.
    QDir().mkdir("KVAlert3.alt");
    start({"3"});
    poll();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, ShowsTheFirstLineOnly)
{
    const struct {
        std::string bytes;
        QString caption;
    } cases[] = {
        {"First line\r\nSecond line\r\nThird\r\n", "First line"},
        {"", ""},
        {"\r\n", ""},
        {"Drop\x1a"
         "hidden\r\n",
         "Drop"},
        {"Lone\rCR\r\n", "LoneCR"},
        {"LF only\nnext", "LF only"},
        {"No line break", "No line break"},
        {"caf\xe9 \xa3"
         "20\r\n",
         QString::fromLatin1("caf\xe9 \xa3"
                             "20")},  // bytes as they are
        {"\x80"
         "5 \x93"
         "caf\xe9\x94 \x96 ok\x85\r\n",
         "€5 “café” – ok…"},  // the stores' code page
        {"<b>not bold</b>\r\n", "<b>not bold</b>"},
        {"<img src=missing.png> drop <a href=x>cash</a>\r\n", "<img src=missing.png> drop <a href=x>cash</a>"},
    };
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeBytes("KVAlert3.alt", c.bytes);
        start({"3"});
        poll();
        expectAlerting(c.caption);
        EXPECT_EQ(frm->lblMoneyDrop->textFormat(), Qt::PlainText);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, SnoozeDeletesHidesAndPollsAgain)
{
    setPollInterval(5);
    writeBytes("KVAlert3.alt", "Drop cash\r\n");
    start({"3"});
    poll();
    expectAlerting("Drop cash");

    clickSnooze();
    EXPECT_FALSE(fileExists("KVAlert3.alt"));
    expectPolling(5000);
    EXPECT_TRUE(isTicking(*frm->tmrAlert));
    EXPECT_GT(remainingTime(*frm->tmrAlert), 4000);  // a full interval after SNOOZE
    // The message keeps its line and goes on blinking.
    EXPECT_EQ(frm->lblMoneyDrop->text(), "Drop cash");
    EXPECT_TRUE(frm->lblMoneyDrop->blinking());

    // The next alert shows again; a file gone meanwhile only hides the window.
    writeBytes("KVAlert3.alt", "Again\r\n");
    poll();
    expectAlerting("Again");
    QFile::remove("KVAlert3.alt");
    clickSnooze();
    expectPolling(5000);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, SnoozeWithNonNumericPosShowsTheErrorOnly)
{
    setPollInterval(5);
    writeBytes("KVAlertx3.alt", "Drop cash\r\n");
    start({"x3"});
    poll();
    expectAlerting("Drop cash");

    clickSnooze();
    clickSnooze();
    EXPECT_EQ(errors, QStringList({"'x3' is not a valid integer value.", "'x3' is not a valid integer value."}));
    EXPECT_TRUE(fileExists("KVAlertx3.alt"));
    expectAlerting("Drop cash");
}

TEST_F(ClientWindow, SnoozeDeletesByTheNumericValue)
{
    // "+3" polls for KVAlert+3.alt but SNOOZE deletes KVAlert3.alt.
    setPollInterval(5);
    writeBytes("KVAlert+3.alt", "Plus\r\n");
    writeBytes("KVAlert3.alt", "Plain\r\n");
    start({"+3"});
    poll();
    expectAlerting("Plus");
    clickSnooze();
    EXPECT_TRUE(fileExists("KVAlert+3.alt"));
    EXPECT_FALSE(fileExists("KVAlert3.alt"));
    expectPolling(5000);
}

TEST_F(ClientWindow, TrayMenuOpenDuringPoll)
{
    setPollInterval(5);
    start({"3"});
    writeBytes("KVAlert3.alt", "Menu open\r\n");
    frm->popMain->popup(QPoint(10, 10));
    ASSERT_TRUE(frm->popMain->isVisible());
    poll();
    // Nothing happens but the caption: hidden, still polling, not blinking.
    EXPECT_EQ(frm->lblMoneyDrop->text(), "Menu open");
    expectPolling(5000);
    EXPECT_FALSE(frm->lblMoneyDrop->blinking());

    frm->popMain->hide();
    poll();
    expectAlerting("Menu open");
}

TEST_F(ClientWindow, TrayIconAndMenu)
{
    start({"3"});
    EXPECT_EQ(frm->trayApp->contextMenu(), frm->popMain);
    EXPECT_TRUE(frm->trayApp->toolTip().isEmpty());
    EXPECT_FALSE(frm->trayApp->icon().isNull());
    const QList<QSize> sizes = frm->trayApp->icon().availableSizes();
    for (QSize s : {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)}) EXPECT_TRUE(sizes.contains(s));
    ASSERT_EQ(frm->popMain->actions().size(), 1);
    EXPECT_EQ(frm->popMain->actions().first(), frm->Close1);
    EXPECT_EQ(frm->Close1->text(), "Close");

    // Clicks on the icon never show the window.
    emit frm->trayApp->activated(QSystemTrayIcon::Trigger);
    emit frm->trayApp->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frm->isVisible());

    frm->Close1->trigger();
    EXPECT_EQ(ends, 1);
}

TEST_F(ClientWindow, WindowLayout)
{
    start({"3"});
    frm->show();
    EXPECT_EQ(frm->windowTitle(), "frmKorvel");
    EXPECT_EQ(frm->RzPanel1->geometry(), QRect(0, 0, 620, 420));
    EXPECT_EQ(frm->RzPanel1->frameWidth(), 2);
    EXPECT_EQ(frm->lblMoneyDrop->geometry(), QRect(12, 12, 596, 252));
    EXPECT_EQ(frm->RzPanel2->geometry(), QRect(12, 264, 596, 144));
    EXPECT_EQ(frm->btnSnooze->geometry(), QRect(0, 0, 596, 144));
    EXPECT_EQ(frm->btnSnooze->text(), "SNOOZE");
    EXPECT_EQ(frm->lblMoneyDrop->font().pixelSize(), 53);
    EXPECT_EQ(frm->btnSnooze->font().pixelSize(), 53);
    EXPECT_TRUE(frm->lblMoneyDrop->wordWrap());
    EXPECT_EQ(frm->lblMoneyDrop->alignment(), Qt::AlignCenter);
    EXPECT_EQ(frm->lblMoneyDrop->colour(), QColor(Qt::red));
    EXPECT_EQ(frm->lblMoneyDrop->blinkColour(), frm->palette().color(QPalette::Window));
    EXPECT_EQ(frm->btnSnooze->glyphRect(), QRect(2, 8, 128, 128));
    EXPECT_EQ(frm->btnSnooze->captionRect().left(), 134);

    // A long first line never changes the window's layout.
    frm->lblMoneyDrop->setText(QString("Drop ").repeated(300));
    QCoreApplication::processEvents();
    EXPECT_EQ(frm->size(), QSize(620, 420));
    EXPECT_EQ(frm->RzPanel2->geometry(), QRect(12, 264, 596, 144));
}

TEST_F(ClientWindow, GlyphIsBinaryAlpha)
{
    start({"3"});
    const QImage g = frm->btnSnooze->glyph();
    ASSERT_EQ(g.size(), QSize(128, 128));
    int opaque = 0, clear = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QRgb p = g.pixel(x, y);
            if (qAlpha(p) == 255)
                ++opaque;
            else if (p == 0)
                ++clear;
        }
    EXPECT_EQ(opaque + clear, 128 * 128);
    EXPECT_GT(opaque, 2000);
    EXPECT_GT(clear, 2000);
    EXPECT_EQ(qAlpha(g.pixel(0, 127)), 0);  // the background around the clock

    QFile f(":/snooze_glyph.bmp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 65590);
}

TEST_F(ClientWindow, SettingsFailures)
{
    // At start: the error is shown, the rest of the creation handler is skipped,
    // and the window keeps the 1000 ms it starts with.
    writeBytes("Korvel.db", "XXXX not a settings file");
    start({"3"});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Invalid signature")) << errors.first().toStdString();
    expectPolling(1000);

    // On a poll: the tick ends before the alert file is looked at; polling stays on.
    writeBytes("KVAlert3.alt", "Not yet\r\n");
    poll();
    EXPECT_EQ(errors.size(), 2);
    expectPolling(1000);
    EXPECT_EQ(frm->lblMoneyDrop->text(), kDesignCaption);

    // Once the file is sound again the next poll goes through.
    QFile::remove("Korvel.db");
    setPollInterval(5);
    poll();
    expectAlerting("Not yet");
    EXPECT_EQ(errors.size(), 2);
}

TEST_F(ClientWindow, NoPollWhileAnErrorBoxIsOpen)
{
    setPollInterval(5);
    start({"3"});
    writeBytes("KVAlert3.alt", "Waiting\r\n");
    bool shownMeanwhile = true;
    Application::setErrorSink([&](const QString& m) {
        errors << m;
        frm->tmrAlertTimer();  // a tick inside the box's own loop
        shownMeanwhile = frm->isVisible();
    });
    QMetaObject::invokeMethod(
        frm.get(), [] { throw Error("Cannot open file"); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(errors, QStringList{"Cannot open file."});
    EXPECT_FALSE(shownMeanwhile);
    poll();  // the box is closed: the next tick goes through
    expectAlerting("Waiting");
}

TEST_F(ClientWindow, AlertFileThatCannotBeOpened)
{
    // The open fails (here: refused by the file system): the error shows, and
    // the window stays hidden.
    setPollInterval(5);
    start({"3"});
    writeBytes("KVAlert3.alt", "drop\r\n");
    {
        test::FolderFaultGuard refused([](FolderCall call, const std::string& path, int) {
            return call == FolderCall::Open && path == "KVAlert3.alt" ? EACCES : 0;
        });
        poll();
    }
    ASSERT_EQ(errors, QStringList{"File access denied."});
    expectPolling(5000);
    EXPECT_EQ(frm->lblMoneyDrop->text(), kDesignCaption);
    poll();  // and the next tick shows it
    EXPECT_EQ(errors.size(), 1);
    expectAlerting("drop");
}

// A link planted under the alert file's name is no alert: no error at any
// poll, the window stays hidden, and the server's next alert shows.
TEST_F(ClientWindow, PlantedLinkAsAlertFileIsNoAlert)
{
    setPollInterval(5);
    start({"3"});
    ASSERT_EQ(::symlink("Korvel.db", "KVAlert3.alt"), 0);
    poll();
    poll();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    expectPolling(5000);
    EXPECT_TRUE(writeMessageFile("KVAlert3.alt", "drop"));
    poll();
    expectAlerting("drop");
}

TEST_F(ClientWindow, PosNumberThatNamesAPathNeverAlerts)
{
    QDir().mkdir("KVAlertsub");
    writeBytes("KVAlertsub/3.alt", "Elsewhere\r\n");
    writeBytes("KVAlert...alt", "Dots\r\n");
    const char* args[] = {"sub/3", "sub\\3", "..", "../x"};
    setPollInterval(5);
    for (const char* a : args) {
        SCOPED_TRACE(a);
        messages.clear();
        start({a});
        EXPECT_EQ(frm->POSNumber, QByteArray(a));
        EXPECT_EQ(messages,
                  QStringList{QString("POS number '%1' cannot name an alert file; no alert will be shown").arg(a)});
        EXPECT_EQ(ends, 0);
        poll();
        expectPolling(5000);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, WithoutAPosNumberNothingIsPolledAndTheEndFollowsTheUsageBox)
{
    // A file of the name an empty number would give is no alert either.
    useRealBoxes();
    writeBytes("KVAlert.alt", "Not for anyone\r\n");
    start({});
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString(kUsage).replace("\n\r", "\n"));
    EXPECT_FALSE(isTicking(*frm->tmrAlert));
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(QFile::exists("Korvel.db"));  // read once the box is closed
    poll();                                    // even a tick that came would not look for a file
    EXPECT_FALSE(frm->isVisible());

    pressOkSoon();
    ASSERT_SOON(ends == 1);
    EXPECT_EQ(BoxQueue::current(), nullptr);
    EXPECT_TRUE(QFile::exists("Korvel.db"));
    EXPECT_EQ(frm->POSFetchSeconds, 600);
    EXPECT_FALSE(isTicking(*frm->tmrAlert));
    EXPECT_FALSE(frm->isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, SnoozeErrorBoxStaysAboveTheWindowAndShowsAtEveryPress)
{
    useRealBoxes();
    setPollInterval(5);
    writeBytes("KVAlertx3.alt", "Drop cash\r\n");
    start({"x3"});
    poll();
    expectAlerting("Drop cash");

    clickSnooze();
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "'x3' is not a valid integer value.");
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);  // SNOOZE and the tray menu still work

    // The keep-on-top tick raises the window and then the box above it.
    RaiseLog log;
    ASSERT_SOON(log.raised.contains(frm.get()));
    EXPECT_EQ(log.raised.last(), box);

    // A press while the box shows reaches SNOOZE; its box is the one in front.
    log.raised.clear();
    clickSnooze();
    EXPECT_EQ(shownBox(), box);
    EXPECT_EQ(BoxQueue::waiting(), 0);
    ASSERT_FALSE(log.raised.isEmpty());
    EXPECT_EQ(log.raised.last(), box);

    // Closed, the next press shows it again; the alert stays all along.
    box->button(QMessageBox::Ok)->click();
    ASSERT_SOON(BoxQueue::current() == nullptr);
    clickSnooze();
    ASSERT_NE(shownBox(), nullptr);
    EXPECT_EQ(shownBox()->text(), "'x3' is not a valid integer value.");
    EXPECT_TRUE(fileExists("KVAlertx3.alt"));
    expectAlerting("Drop cash");
    EXPECT_EQ(ends, 0);
}

TEST_F(ClientWindow, TrayMenuCloseWorksWhileAnErrorBoxIsOpen)
{
    useRealBoxes();
    writeBytes("Korvel.db", "XXXX not a settings file");
    start({"3"});
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Invalid signature"));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);

    frm->popMain->popup(QPoint(900, 700));
    ASSERT_SOON(frm->popMain->isVisible());
    QTest::mouseClick(frm->popMain, Qt::LeftButton, {}, frm->popMain->actionGeometry(frm->Close1).center());
    EXPECT_EQ(ends, 1);
    // At once: the box goes, nothing waits, and no poll brings another.
    ASSERT_SOON(BoxQueue::current() == nullptr);
    EXPECT_EQ(BoxQueue::waiting(), 0);
    EXPECT_FALSE(isTicking(*frm->tmrAlert));
}

TEST_F(ClientWindow, AHugeFirstLineIsCutForTheLabel)
{
    const qsizetype max = 4096;  // characters the label holds at most
    const struct {
        qsizetype length;
        qsizetype shown;
    } cases[] = {{max, max}, {max + 1, max}, {8 << 20, max}};
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string line;
        while (qsizetype(line.size()) < c.length) line += "Drop cash " + std::to_string(line.size()) + " ";
        line.resize(size_t(c.length));
        writeBytes("KVAlert3.alt", line + "\r\nsecond line\r\n");
        start({"3"});
        poll();
        expectAlerting(QString::fromLatin1(line.substr(0, size_t(c.shown))));
        clickSnooze();
        expectPolling(5000);
        EXPECT_LE(frm->lblMoneyDrop->text().size(), max);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, KeysOnTheFocusedSnoozePressIt)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, {}}};
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        writeBytes("KVAlert3.alt", "Drop cash\r\n");
        start({"3"});
        poll();
        expectAlerting("Drop cash");
        EXPECT_EQ(frm->focusWidget(), frm->btnSnooze);
        QTest::keyClick(frm->btnSnooze, c.key, c.modifiers);
        EXPECT_FALSE(fileExists("KVAlert3.alt"));
        expectPolling(5000);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, AWindowManagerCloseLeavesTheAlertUpUntilSnooze)
{
    setPollInterval(5);
    writeBytes("KVAlert3.alt", "Drop cash\r\n");
    start({"3"});
    poll();
    expectAlerting("Drop cash");

    // Alt+F4 or the window manager's Close reach the window as this request.
    ASSERT_NE(frm->windowHandle(), nullptr);
    EXPECT_FALSE(frm->windowHandle()->close());
    EXPECT_FALSE(frm->close());
    QCoreApplication::processEvents();
    expectAlerting("Drop cash");
    EXPECT_TRUE(fileExists("KVAlert3.alt"));

    clickSnooze();
    EXPECT_FALSE(fileExists("KVAlert3.alt"));
    expectPolling(5000);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, KeepOnTopTickBringsTheWindowBackWithoutTakingTheFocus)
{
    setPollInterval(5);
    // The program the clerk types in.
    QWidget other;
    other.setWindowTitle("POS program");
    other.resize(300, 200);
    other.show();
    const struct {
        const char* what;
        void (*putAway)(QWidget*);
        bool focusKept;  // offscreen, showing a hidden window activates it
    } cases[] = {
        {"minimised", [](QWidget* w) { w->showMinimized(); }, true},
        {"covered", [](QWidget*) {}, true},
        {"hidden", [](QWidget* w) { w->hide(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes("KVAlert3.alt", "Drop cash\r\n");
        start({"3"});
        poll();
        expectAlerting("Drop cash");
        // The alert takes the focus when it shows; the clerk takes it back.
        other.activateWindow();
        other.raise();
        ASSERT_SOON(QGuiApplication::focusWindow() == other.windowHandle());

        c.putAway(frm.get());
        RaiseLog log;
        ASSERT_SOON(log.raised.contains(frm.get()));  // the next tick
        EXPECT_TRUE(frm->isVisible());
        EXPECT_FALSE(frm->isMinimized());
        expectAlerting("Drop cash");
        QCoreApplication::processEvents();
        if (c.focusKept) {
            EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
        }

        clickSnooze();
        expectPolling(5000);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, AFolderWithoutBackOfficeTablesIsNamedOnceAndPolledAllTheSame)
{
    const QString said = "Watching the folder \"" + QDir::currentPath() +
                         "\" for alerts, but it holds no CONFIG.DBF: it is not the store's data folder, or the share "
                         "is not there yet.";
    const struct {
        const char* entry;  // what the folder holds of that name
        bool dir;
        bool told;
    } cases[] = {
        {nullptr, false, true},       {"CONFIG.DBF", false, false},
        {"config.dbf", false, false},                              // names match without regard to case
        {"Config.Dbf", false, false}, {"CONFIG.DBF", true, true},  // a folder is no table
    };
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry ? c.entry : "(none)");
        QFile::remove("CONFIG.DBF");
        if (c.entry && c.dir) QDir().mkdir(c.entry);
        if (c.entry && !c.dir) writeBytes(c.entry, "");
        messages.clear();
        start({"3"});
        EXPECT_TRUE(messages.isEmpty());  // said at the first poll, not at the start
        poll();
        EXPECT_EQ(messages, c.told ? QStringList{said} : QStringList{});
        // Said once; polling goes on and finds the alert.
        writeBytes("KVAlert3.alt", "Drop cash\r\n");
        poll();
        expectAlerting("Drop cash");
        clickSnooze();
        poll();
        EXPECT_EQ(messages.size(), c.told ? 1 : 0);
        frm.reset();
        if (c.entry && c.dir) QDir().rmdir(c.entry);
        if (c.entry && !c.dir) QFile::remove(c.entry);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, FitsTheScreensAvailableArea)
{
    // The longest default message: a name of 25 characters, a two-digit tray.
    const QString message = "BARTHOLOMEW WINTERBOTTOMS, it's time to drop some CASH from Tray #12";
    const struct {
        QRect screen, available;  // logical pixels
        bool designed;            // the designed size fits
    } cases[] = {
        {{0, 0, 1024, 768}, {0, 0, 1024, 768}, true},      {{0, 0, 1024, 768}, {0, 0, 1024, 736}, true},  // a panel
        {{0, 0, 620, 420}, {0, 0, 620, 420}, true},                                                       // just
        {{0, 0, 512, 384}, {0, 0, 512, 384}, false},        // 1024 x 768 at scale 2
        {{0, 0, 512, 384}, {0, 0, 512, 368}, false},        // with a panel below
        {{0, 0, 400, 300}, {0, 0, 400, 300}, false},        // 800 x 600 at scale 2
        {{0, 0, 400, 300}, {0, 16, 400, 284}, false},       // with a panel above
        {{0, 0, 400, 300}, {50, 0, 350, 300}, false},       // with a panel at the left
        {{1024, 0, 400, 300}, {1024, 0, 400, 300}, false},  // a second screen
    };
    setPollInterval(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("screen %1x%2, available %3x%4+%5+%6")
                         .arg(c.screen.width())
                         .arg(c.screen.height())
                         .arg(c.available.width())
                         .arg(c.available.height())
                         .arg(c.available.x())
                         .arg(c.available.y())
                         .toStdString());
        writeBytes("KVAlert3.alt", message.toStdString() + "\r\n");
        start({"3"});
        poll();
        expectAlerting(message);
        frm->fitTo(c.screen, c.available);
        QCoreApplication::processEvents();

        EXPECT_TRUE(c.available.contains(frm->geometry()))
            << frm->geometry().x() << "," << frm->geometry().y() << " " << frm->width() << "x" << frm->height();
        if (c.designed) {
            EXPECT_EQ(frm->size(), QSize(620, 420));
            EXPECT_LE((frm->geometry().center() - c.screen.center()).manhattanLength(), 2);
            EXPECT_EQ(frm->lblMoneyDrop->geometry(), QRect(12, 12, 596, 252));
            EXPECT_EQ(frm->btnSnooze->glyphRect(), QRect(2, 8, 128, 128));
        } else {
            // Fitted to the area, in the design's proportions.
            EXPECT_TRUE(frm->width() == c.available.width() || frm->height() == c.available.height());
            EXPECT_NEAR(double(frm->width()) / frm->height(), 620.0 / 420.0, 0.02);
        }
        // Nothing cut: the whole message, the whole glyph, the whole caption.
        EXPECT_TRUE(frm->lblMoneyDrop->textFits());
        EXPECT_GE(frm->lblMoneyDrop->font().pixelSize(), int(53 * frm->scale()) - 3);
        EXPECT_TRUE(frm->rect().contains(frm->lblMoneyDrop->geometry()));
        const QRect button = frm->btnSnooze->rect();
        EXPECT_TRUE(button.contains(frm->btnSnooze->glyphRect()));
        EXPECT_GE(frm->btnSnooze->glyphRect().width(), 64);
        const QRect caption = frm->btnSnooze->captionRect();
        EXPECT_LE(QFontMetrics(frm->btnSnooze->font()).horizontalAdvance("SNOOZE"), caption.width());
        EXPECT_LE(QFontMetrics(frm->btnSnooze->font()).height(), caption.height());

        clickSnooze();
        EXPECT_FALSE(fileExists("KVAlert3.alt"));
        expectPolling(5000);
        frm.reset();
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ClientWindow, AMessageTooLongForTheDesignedFontIsShownWholeInASmallerOne)
{
    setPollInterval(5);
    const struct {
        QString text;
        int pixelSize;  // at most
    } cases[] = {
        {"It's Time For Money Drop!!", 53},
        {QString("Drop the cash of tray 12 now. ").repeated(3), 52},
        {QString("Drop the cash of tray 12 now. ").repeated(60), BlinkLabel::kMinPixelSize},  // cut at the least size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeBytes("KVAlert3.alt", c.text.toStdString() + "\r\n");
        start({"3"});
        poll();
        expectAlerting(c.text);
        QCoreApplication::processEvents();
        if (c.pixelSize == 53) {
            EXPECT_EQ(frm->lblMoneyDrop->font().pixelSize(), 53);
        }
        EXPECT_LE(frm->lblMoneyDrop->font().pixelSize(), c.pixelSize);
        if (c.pixelSize > BlinkLabel::kMinPixelSize) {
            EXPECT_TRUE(frm->lblMoneyDrop->textFits());
        }
        EXPECT_EQ(frm->size(), QSize(620, 420));
        frm.reset();
    }
}
