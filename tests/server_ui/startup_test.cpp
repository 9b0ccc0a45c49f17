// Start-up: the first run in a store folder, the failure to create the own
// tables, the window's settings.
#include <QLabel>
#include <QTabWidget>
#include <QTableView>

#include "platform/settings_file.h"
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
    EXPECT_EQ(f.colNextAlert->highValueBound(), 95);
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
    ASSERT_NE(frmDeclareCash, nullptr);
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
    EXPECT_FALSE(app.form->tmrCheckData->isTicking());
    EXPECT_EQ(app.form->colNextAlert->highValueBound(), 80);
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
    EXPECT_TRUE(f.tmrCheckData->isTicking());
}
