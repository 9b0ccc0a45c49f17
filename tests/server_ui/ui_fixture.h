#pragma once
// A temporary working folder with a small back-office store, and the server's
// start-up as the program runs it: data module, main window, cash dialog.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QTableView>
#include <QTest>

#include "server/alert_setup_model.h"
#include "server/form_alert_server.h"
#include "server/form_declare_cash.h"
#include "server/numeric_edit.h"
#include "server/popup_list_ex.h"
#include "server/status_model.h"
#include "shared/data_module.h"
#include "shell/app_shell.h"
#include "shell/typed_input.h"
#include "store_tables.h"
#include "work_folder.h"

namespace korvel::test {

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }
inline void touch(const std::string& name)
{
    FILE* f = fopen(name.c_str(), "wb");
    if (f) fclose(f);
}

// Session 7; five open drawers: POS 1 drawer 1 (1,234.50), POS 2 drawer 4,
// POS 3 drawer 2 (250.00, CLERK 2), POS 4 drawer 5, POS 5 drawer 6.
inline void writeStore()
{
    writeTable("CONFIG.DBF", {{"SESSION_NO", 'N', 6, 0}, {"SALES_SUFX", 'C', 4, 0}, {"YEAR_SUFX", 'C', 2, 0}},
               {{I(7), T("0001"), T("26")}});
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}},
               {{I(1), T("CLERK 1")}, {I(2), T("CLERK 2")}});
    const int pos[] = {1, 2, 3, 4, 5}, drawer[] = {1, 4, 2, 5, 6}, emp[] = {1, 1, 2, 1, 2};
    const double cash[] = {1234.5, 30, 250, 40, 50};
    std::vector<Row> draws, sales, pmts;
    for (int i = 0; i < 5; ++i) {
        draws.push_back({I(drawer[i]), I(emp[i]), I(pos[i]), Value::null(), I(7)});
        sales.push_back({I(100 + i), I(1), I(drawer[i]), I(7)});
        pmts.push_back({I(100 + i), F(cash[i]), I(1)});
    }
    writeTable("DRAW26.DBF",
               {{"DRAW_NO", 'N', 2, 0},
                {"EMP_NO", 'N', 4, 0},
                {"STN_NO", 'N', 2, 0},
                {"END_TIME", 'C', 8, 0},
                {"SESSION_NO", 'N', 5, 0}},
               draws);
    writeTable("SLS0001.DBF",
               {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"CASH_DRAW", 'N', 2, 0}, {"SESSION_NO", 'N', 5, 0}},
               sales);
    writeTable("PMT0001.DBF", {{"BILL_NO", 'N', 10, 0}, {"BASE_AMT", 'N', 12, 2}, {"PAY_TYPE", 'N', 2, 0}}, pmts);
}

inline void writeMoneyDrops(const std::vector<Row>& rows)
{
    writeTable("MONEYDROPS.DBF",
               {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               rows);
}

// The program's start-up, with the message boxes and the end request recorded.
class ServerApp {
public:
    std::vector<QString> errors, messages;
    std::vector<std::string> events;  // "message", "end", in order
    TPopupListEx popupList;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TfrmAlertServer> form;
    std::unique_ptr<TfrmDeclareCash> dialog;

    enum EndRequest { RecordEndRequest, RealEndRequest };
    enum Boxes { RecordBoxes, RealBoxes };  // real ones show on the offscreen screen
    explicit ServerApp(EndRequest end = RecordEndRequest, Boxes boxes = RecordBoxes)
    {
        Application::setTitle("Korvel Server");
        if (boxes == RecordBoxes) {
            Application::setErrorSink([this](const QString& m) { errors.push_back(m); });
            Application::setMessageSink([this](const QString& m) {
                messages.push_back(m);
                events.push_back("message");
            });
        }
        if (end == RecordEndRequest) Application::setEndSink([this] { events.push_back("end"); });
        dm = std::make_unique<TdmMain>();
        form = std::make_unique<TfrmAlertServer>(*dm);
        frmAlertServer = form.get();
        dialog = std::make_unique<TfrmDeclareCash>(form.get());
        frmDeclareCash = dialog.get();
    }
    ~ServerApp()
    {
        dialog.reset();
        form.reset();
        frmDeclareCash = nullptr;
        frmAlertServer = nullptr;
        dm.reset();
        Application::setErrorSink(nullptr);
        Application::setMessageSink(nullptr);
        Application::setEndSink(nullptr);
        Application::discardBoxes();
    }

    // Shows the window and makes it the active one, as the message loop does.
    void show()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Selects the status row of a POS, making it the query's current row.
    int selectPos(int pos)
    {
        StatusModel* m = form->statusModel;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->row(r).STN_NO.asInt() == pos) {
                form->gCurrentStatus->selectRow(r);
                return r;
            }
        return -1;
    }
};

// A new working folder holding the small store; start() runs the server's
// start-up in it, startShown() also shows the window.
class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override { writeStore(); }

    ServerApp& start()
    {
        app_.emplace();
        return *app_;
    }
    ServerApp& startShown()
    {
        start().show();
        return *app_;
    }

    TempFolder dir;

private:
    std::optional<ServerApp> app_;
};

// Makes the working folder one that is gone: nobody, root included, can
// create a file in it.
inline void workInGoneFolder(const TempFolder& dir)
{
    const auto gone = dir.path() / "gone";
    std::filesystem::create_directory(gone);
    std::filesystem::current_path(gone);
    std::filesystem::remove(gone);
}

// Counts the refusals the windows signal (the beep) while it lives.
class RefusalCounter {
public:
    RefusalCounter()
    {
        setRefusalSink([this] { ++count; });
    }
    ~RefusalCounter() { setRefusalSink(nullptr); }
    int count = 0;
};

// The declared amount of a POS and drawer in MONEYDROPS.DBF; -1 when it has no row.
inline double declared(int pos, int drawNo, int* session = nullptr)
{
    for (const Row& r : readTable("MONEYDROPS.DBF"))
        if (r[1].asInt() == pos && r[2].asInt() == drawNo) {
            if (session) *session = static_cast<int>(r[0].asInt());
            return r[3].asFloat();
        }
    return -1;
}

}  // namespace korvel::test
