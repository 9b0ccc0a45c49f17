// Start-up: the first run in a store folder, the failure to create the own
// tables, the window's settings.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>

#include "platform/settings_file.h"
#include "qt_wait.h"
#include "server/numeric_edit.h"
#include "settings_content.h"
#include "shell/run_handler.h"
#include "timer_probe.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

class ServerStartup : public StoreFolderTest {};

TEST_F(ServerStartup, FirstStartCreatesTablesAndSettingsAndChecksOnceAtShow)
{
    touch("KVAlert9.alt");  // left from an earlier run; POS 9 has no drawer
    ServerApp& app = start();
    TfrmAlertServer& f = *app.form;

    EXPECT_TRUE(exists("KVPOSALRT.DBF"));
    EXPECT_TRUE(exists("MONEYDROPS.DBF"));
    EXPECT_TRUE(exists("Korvel.db"));
    EXPECT_EQ(readTable("KVPOSALRT.DBF").size(), 99u);
    EXPECT_TRUE(f.tmrCheckData->enabled());
    EXPECT_EQ(f.tmrCheckData->interval(), 600000u);
    EXPECT_EQ(redBound(*f.colNextAlert), 95);
    EXPECT_EQ(f.alertSetupModel->rowCount(), 99);
    // Nothing is checked before the window shows.
    EXPECT_TRUE(f.spStatus->text().isEmpty());
    EXPECT_EQ(f.statusModel->rowCount(), 0);

    app.show();
    EXPECT_FALSE(exists("KVAlert9.alt"));
    EXPECT_TRUE(f.spStatus->text().startsWith("Last updated on "));
    EXPECT_EQ(f.statusModel->rowCount(), 5);
    EXPECT_TRUE(exists("KVAlert3.alt"));  // alert value 0: every drawer qualifies
    EXPECT_TRUE(app.errors.empty()) << app.errors.front().toStdString();
    EXPECT_TRUE(app.events.empty());
}

TEST_F(ServerStartup, AlertFilesLeftFromAnEarlierRunAreDeletedAtFirstShow)
{
    writeMoneyDrops({{I(7), I(0), I(0), F(0)}});  // same session: no reset at creation
    touch("KVAlert9.alt");
    touch("KVAlertX.alt");
    ServerApp& app = start();
    EXPECT_TRUE(exists("KVAlert9.alt"));
    app.show();
    EXPECT_FALSE(exists("KVAlert9.alt"));
    EXPECT_FALSE(exists("KVAlertX.alt"));
}

TEST_F(ServerStartup, MinimiseAndRestoreRunNoCheck)
{
    ServerApp& app = startShown();
    std::filesystem::remove("KVAlert3.alt");
    app.form->showMinimized();
    QApplication::processEvents();
    app.form->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(exists("KVAlert3.alt"));
}

TEST_F(ServerStartup, OwnTablesThatCannotBeCreatedEndTheProgramAfterStartUp)
{
    workInGoneFolder(dir);

    ServerApp& app = start();
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0], "Unable to create necessary DB files. Application will now terminate");
    EXPECT_EQ(app.events, (std::vector<std::string>{"message", "end"}));
    // The rest of the start-up still runs: the dialog exists and the window shows once.
    ASSERT_NE(app.form->frmDeclareCash, nullptr);
    app.show();
    EXPECT_TRUE(app.form->isVisible());
    EXPECT_FALSE(app.errors.empty());  // the session step cannot read the missing tables
}

TEST_F(ServerStartup, SecondServerOnTheFolderEndsWithAMessage)
{
    writeMoneyDrops({{I(6), I(0), I(0), F(0)}});
    DbfTable::create("./KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}});
    touch("KVAlert3.alt");
    // The server already working here holds the claim on its alert set-up table.
    DbfTable running("tblKVPOSAlrt", "KVPOSALRT.DBF", DbfTable::Mode::ReadWrite);
    running.open();
    ASSERT_TRUE(running.claimSoleUse());
    const std::string drops = readFile("MONEYDROPS.DBF");

    ServerApp& app = start();
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0],
              "Another Korvel Server is already working in this folder. Application will now terminate");
    EXPECT_EQ(app.events, (std::vector<std::string>{"message", "end"}));
    app.show();
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops);
    // It checked nothing, so it shows no check time, neither at a later tick.
    EXPECT_EQ(app.form->spStatus->text().toStdString(), "");
    app.form->tmrCheckDataTimer();
    EXPECT_EQ(app.form->spStatus->text().toStdString(), "");
}

TEST_F(ServerStartup, EndRequestEndsTheMessageLoop)
{
    workInGoneFolder(dir);
    {
        ServerApp app(ServerApp::RealEndRequest);
        app.form->show();
        // A request lost before the loop would leave exec() running until the guard fires.
        bool guard = false;
        QTimer::singleShot(5000, [&] {
            guard = true;
            QApplication::quit();
        });
        QApplication::exec();
        EXPECT_FALSE(guard);
    }
}

TEST_F(ServerStartup, WindowSettings)
{
    ServerApp& app = start();
    TfrmAlertServer& f = *app.form;
    EXPECT_EQ(f.windowTitle(), "Korvel Server");
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(f.minimumWidth(), 544);
    EXPECT_EQ(f.maximumWidth(), 544);
    EXPECT_EQ(f.minimumHeight(), 219);
    EXPECT_GT(f.maximumHeight(), 1000);
    ASSERT_EQ(f.RzPageControl1->count(), 2);
    EXPECT_EQ(f.RzPageControl1->tabText(0), "Current Status");
    EXPECT_EQ(f.RzPageControl1->tabText(1), "Setup Alerts");
    EXPECT_EQ(f.RzPageControl1->currentWidget(), f.tsCurrentStatus);
    EXPECT_EQ(f.RzClockStatus1->width(), 150);
    EXPECT_EQ(app.dialog->windowTitle(), "Cash Declaration");
    EXPECT_EQ(app.dialog->size(), QSize(374, 94));
}

TEST_F(ServerStartup, ZeroIntervalChecksOnlyAtShow)
{
    SettingsTableData t;
    t.fields = makeSettingsFields(t.objectCounter);
    SettingsRecord r;
    r.serverFetchInterval = 0;
    r.posFetchInterval = 600;
    r.redAlert = 80;
    r.posMessage = "<EmpName>";
    r.useZB = false;
    t.records.push_back(r);
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);

    ServerApp& app = start();
    EXPECT_EQ(app.form->tmrCheckData->interval(), 0u);
    EXPECT_TRUE(app.form->tmrCheckData->enabled());
    EXPECT_FALSE(isTicking(*app.form->tmrCheckData));
    EXPECT_EQ(redBound(*app.form->colNextAlert), 80);
    app.show();
    EXPECT_TRUE(app.form->spStatus->text().startsWith("Last updated on "));
}

TEST_F(ServerStartup, AFailingTimerCheckIsShownAndKeepsTheLastStatusText)
{
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    ASSERT_TRUE(app.errors.empty());
    f.spStatus->setText("Last updated on earlier");
    std::filesystem::remove("EMPLOYEE.DBF");
    emit f.tmrCheckData->timeout();
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(f.spStatus->text(), "Last updated on earlier");
    EXPECT_TRUE(f.tmrCheckData->enabled());
    EXPECT_TRUE(isTicking(*f.tmrCheckData));
}

// "Korvel.db" held by another program (a lock) while the server starts: one
// box for it, no alert written from the unread template, the same error not
// shown again while the server keeps trying; once the lock is gone the server
// runs as after a normal start.
TEST_F(ServerStartup, SettingsHeldAtTheStartAreReadOnceFree)
{
    SettingsTableData t;
    t.fields = makeSettingsFields(t.objectCounter);
    t.records.push_back(SettingsRecord{60, 30, 80, "<EmpName> at tray <TrayNo>", false});
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);
    const int held = ::open("Korvel.db", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    int fd = held;
    struct Release {
        int& fd;
        ~Release()
        {
            if (fd >= 0) ::close(fd);
        }
    } releaseAtEnd{fd};

    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_TRUE(app.errors[0].contains("Korvel.db")) << app.errors[0].toStdString();
    auto anyAlert = [] {
        for (int pos = 1; pos <= 5; ++pos)
            if (exists("KVAlert" + std::to_string(pos) + ".alt")) return true;
        return false;
    };
    EXPECT_FALSE(anyAlert());
    EXPECT_EQ(f.spStatus->text().toStdString(), "");
    EXPECT_FALSE(f.RzPanel2->isEnabled());  // nothing to edit before the settings are read

    // Two tries with the lock still held: no new box, still no alert.
    QSignalSpy tries(f.tmrSettingsRetry, &Timer::timeout);
    ASSERT_TRUE(tries.wait(10000));
    ASSERT_TRUE(tries.wait(10000));
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_FALSE(anyAlert());
    // Nor does a forced alert write one: it shows why.
    app.selectPos(3);
    runHandler([&] { f.ForceAlert1Click(); });
    ASSERT_EQ(app.errors.size(), 2u);
    EXPECT_EQ(app.errors[1], app.errors[0]);
    EXPECT_FALSE(anyAlert());
    app.errors.pop_back();

    ::close(fd);  // the other program lets go
    fd = -1;
    ASSERT_SOON(app.dm->tblKorvelConfig.active());
    // The check that waited writes the alerts from the template as read.
    ASSERT_SOON(exists("KVAlert3.alt"));
    EXPECT_EQ(readFile("KVAlert3.alt").substr(0, 19), "CLERK 2 at tray 2\r\n");
    EXPECT_TRUE(f.spStatus->text().startsWith("Last updated on "));
    // Checks at the stored interval, the red bound, the set-up page filled and editable.
    EXPECT_EQ(f.tmrCheckData->interval(), 60000u);
    EXPECT_TRUE(isTicking(*f.tmrCheckData));
    EXPECT_EQ(redBound(*f.colNextAlert), 80);
    EXPECT_TRUE(f.RzPanel2->isEnabled());
    EXPECT_EQ(f.RzDBNumericEdit3->text(), "30");
    EXPECT_FALSE(f.tmrSettingsRetry->enabled());
    f.RzPageControl1->setCurrentWidget(f.tsSetup);
    f.RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    f.RzDBNumericEdit1->selectAll();
    QTest::keyClicks(f.RzDBNumericEdit1, "90");
    QTest::keyClick(f.RzDBNumericEdit1, Qt::Key_Tab);
    EXPECT_EQ(loadSettingsFile("Korvel.db").records.at(0).serverFetchInterval, 90);
    EXPECT_EQ(f.tmrCheckData->interval(), 90000u);
    EXPECT_EQ(app.errors.size(), 1u) << app.errors.back().toStdString();
}

// A settings save that fails closes the settings: while they stay closed the
// checks write no alert from an empty template, and the server opens them
// again by itself, keeping the edit that was to be saved.
TEST_F(ServerStartup, SettingsClosedByAFailedSaveAreOpenedAgain)
{
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    for (int pos = 1; pos <= 5; ++pos) std::filesystem::remove("KVAlert" + std::to_string(pos) + ".alt");
    // A folder in the file's place: no save and no load can succeed.
    std::filesystem::remove("Korvel.db");
    std::filesystem::create_directory("Korvel.db");
    f.RzPageControl1->setCurrentWidget(f.tsSetup);
    f.RzDBNumericEdit2->setFocus(Qt::TabFocusReason);
    f.RzDBNumericEdit2->selectAll();
    QTest::keyClicks(f.RzDBNumericEdit2, "70");
    QTest::keyClick(f.RzDBNumericEdit2, Qt::Key_Tab);  // the save fails
    ASSERT_EQ(app.errors.size(), 1u);
    ASSERT_FALSE(app.dm->tblKorvelConfig.active());
    f.tmrCheckDataTimer();
    EXPECT_FALSE(exists("KVAlert3.alt"));
    QSignalSpy tries(f.tmrSettingsRetry, &Timer::timeout);
    ASSERT_TRUE(tries.wait(10000));
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_FALSE(exists("KVAlert3.alt"));
    std::filesystem::remove("Korvel.db");  // the fault is gone
    ASSERT_SOON(app.dm->tblKorvelConfig.active());
    EXPECT_EQ(loadSettingsFile("Korvel.db").records.at(0).redAlert, 70);
    EXPECT_EQ(redBound(*f.colNextAlert), 70);
    EXPECT_EQ(f.RzDBNumericEdit2->text(), "70");
    ASSERT_SOON(exists("KVAlert3.alt"));
    EXPECT_EQ(readFile("KVAlert3.alt").substr(0, 9), "CLERK 2, ");
    EXPECT_EQ(app.errors.size(), 1u) << app.errors.back().toStdString();
}
