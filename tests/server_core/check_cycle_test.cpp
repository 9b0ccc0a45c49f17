// The check cycle: six copies, the query, the alert decision.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include "shared/alert_file.h"
#include "store_fixture.h"

namespace korvel::test {
namespace {

const char* const kDefault = ", it's time to drop some CASH from Tray #";

class CheckCycle : public ::testing::Test {
protected:
    TempFolder dir;
    Store store;
};

TEST_F(CheckCycle, BillRangeFromFirstAndLastSaleInRecordOrder)
{
    store.drawer(1, 10, 1);
    // Record order 105, 101, 110; a sale of another session and a card sale after them.
    store.cashSale(105, 1, {10});
    store.cashSale(101, 1, {20});
    store.cashSale(110, 1, {40});
    store.sales.push_back({I(120), I(6), I(1), I(1)});
    store.sales.push_back({I(130), I(7), I(3), I(1)});
    store.payments.push_back({I(100), I(1), F(1)});
    store.payments.push_back({I(108), I(1), F(2)});  // in range, no sale: copied, joins nothing
    store.payments.push_back({I(110), I(2), F(4)});  // not cash
    store.payments.push_back({I(111), I(1), F(8)});
    store.write();

    Server s;
    s.srv.Check();
    EXPECT_EQ(s.memColumn("SELECT BILL_NO FROM SLS"), (std::vector<double>{105, 101, 110}));
    // 101 lies below the first sale's bill: its payment is not copied.
    EXPECT_EQ(s.memColumn("SELECT BILL_NO FROM PMT"), (std::vector<double>{105, 110, 108}));
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 50, 0, 0}}));
}

TEST_F(CheckCycle, FirstBillAboveLastCopiesNoPayment)
{
    store.drawer(1, 10, 1);
    store.cashSale(110, 1, {40});
    store.cashSale(105, 1, {10});
    store.write();
    Server s;
    s.srv.Check();
    EXPECT_TRUE(s.memColumn("SELECT BILL_NO FROM PMT").empty());
    EXPECT_TRUE(s.rows().empty());
    EXPECT_FALSE(exists("KVAlert1.alt"));
}

TEST_F(CheckCycle, CopiesOnlyOpenDrawersOfTheSessionWithEveryField)
{
    store.drawer(1, 10, 1);
    store.drawers.push_back({I(2), I(11), I(2), T("20:00:00"), I(7)});  // closed
    store.drawers.push_back({I(3), I(12), I(3), N(), I(6)});            // other session
    store.cashSale(101, 1, {10});
    store.write();
    Server s;
    s.srv.Check();
    EXPECT_EQ(s.memColumn("SELECT DRAW_NO FROM DRAW"), (std::vector<double>{1}));
    // Fields the data module does not type are present and empty.
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM DRAW WHERE END_TIME IS NULL AND SESSION_NO IS NULL"),
              (std::vector<double>{1}));
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM MoneyDrops"), (std::vector<double>{1}));  // the marker row
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM KVPOSAlrt"), (std::vector<double>{99}));
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM EMPLOYEE"), (std::vector<double>{3}));
    EXPECT_FALSE(s.dm.tblDraw.active());
    EXPECT_FALSE(s.dm.tblSLS.active());
    EXPECT_FALSE(s.dm.tblPMT.active());
    EXPECT_FALSE(s.dm.tblEmp.active());
    EXPECT_FALSE(s.dm.tblAlerts.active());
    EXPECT_TRUE(s.dm.tblMoneyDrops.active());
}

TEST_F(CheckCycle, OneAlertPerPosForItsLowestQualifyingDrawer)
{
    store.drawer(2, 11, 1);
    store.drawer(1, 10, 1);
    store.drawer(3, 12, 2);
    store.cashSale(101, 1, {300});
    store.cashSale(102, 2, {400});
    store.cashSale(103, 3, {50});
    store.write();
    writeAlertAmounts({{1, 200}, {2, 100}});

    Server s;
    s.srv.Check();
    EXPECT_EQ(readFile("KVAlert1.alt"), std::string("CLERK A") + kDefault + "1\r\n");
    EXPECT_FALSE(exists("KVAlert2.alt"));
    // Not written again while it is pending; written again once it is gone.
    writeFile("KVAlert1.alt", "X");
    s.srv.Check();
    EXPECT_EQ(readFile("KVAlert1.alt"), "X");
    std::filesystem::remove("KVAlert1.alt");
    s.srv.Check();
    EXPECT_EQ(readFile("KVAlert1.alt"), std::string("CLERK A") + kDefault + "1\r\n");
    // The status grid stands on the last row.
    EXPECT_EQ(s.dm.mqryKVs.current(), s.dm.mqryKVs.rowCount() - 1);
}

// A template that was never read writes no alert: the check stops after the
// session step and says so, and runs whole once the settings are open.
TEST_F(CheckCycle, WithoutTheSettingsOpenNoAlertIsWritten)
{
    store.drawer(1, 10, 1);
    store.cashSale(101, 1, {300});
    store.write();
    writeAlertAmounts({{1, 200}});

    Server s;
    s.dm.tblKorvelConfig.close();
    EXPECT_FALSE(s.srv.Check());
    EXPECT_FALSE(exists("KVAlert1.alt"));
    EXPECT_TRUE(s.dm.tblMoneyDrops.active());  // the session step ran

    s.dm.tblKorvelConfig.open();
    EXPECT_TRUE(s.srv.Check());
    EXPECT_EQ(readFile("KVAlert1.alt"), std::string("CLERK A") + kDefault + "1\r\n");
}

struct AlertCase {
    const char* what;
    std::vector<double> cash;
    double declared;  // < -1e9: no money-drop row
    double alert;     // < -1e9: no alert row for the POS
    bool alerts;
};

void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.what; }

class AlertTest : public CheckCycle, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, Decides)
{
    const AlertCase& c = GetParam();
    store.drawer(2, 10, 4);
    store.cashSale(101, 2, c.cash);
    store.write();
    if (c.alert > -1e9)
        writeAlertAmounts({{4, c.alert}});
    else
        writeAlertAmounts({{5, 1000}});
    Server s;
    s.srv.RefreshSession();
    if (c.declared > -1e9) s.srv.ChangeDeclaredAmount(4, 2, c.declared, true);
    s.srv.CheckTrays();
    EXPECT_EQ(exists("KVAlert4.alt"), c.alerts);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertTest,
                         ::testing::Values(AlertCase{"zero alert value", {0.01}, -2e9, 0, true},
                                           AlertCase{"zero alert value, nothing taken", {0}, -2e9, 0, true},
                                           AlertCase{
                                               "zero alert value, more declared than taken", {10}, 10.5, 0, false},
                                           AlertCase{"no set-up row reads 0", {10}, -2e9, -2e9, true},
                                           AlertCase{"exactly at the alert value", {200, 300}, 0, 500, true},
                                           AlertCase{"a cent below", {499.99}, 0, 500, false},
                                           AlertCase{"no rounding to cents", {1000.30}, 100.10, 900.20, false},
                                           AlertCase{"declared brings it under", {800}, 301, 500, false},
                                           AlertCase{"negative payments lower the cash", {600, -150}, 0, 500, false},
                                           AlertCase{"negative alert value", {100}, 150, -50, true}),
                         [](const ::testing::TestParamInfo<AlertCase>& i) {
                             std::string name = i.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(CheckCycle, MissingEmployeeTableEndsTheCheckAfterThreeCopies)
{
    store.drawer(1, 10, 1);
    store.cashSale(101, 1, {50});
    store.write();
    Server s;
    s.srv.Check();
    ASSERT_EQ(s.rows().size(), 1u);
    std::filesystem::remove("KVAlert1.alt");

    store.cashSale(102, 1, {70});
    store.writeSales();
    store.writePayments();
    s.srv.ChangeDeclaredAmount(1, 1, 5, false);  // a money-drop row the failed check must not copy
    std::filesystem::remove("EMPLOYEE.DBF");
    try {
        s.srv.Check();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Table does not exist.\rFile or directory does not exist.\rFile: ./EMPLOYEE.DBF"
                  "\rFolder: " +
                      std::filesystem::current_path().string());
    }
    EXPECT_EQ(s.memColumn("SELECT BILL_NO FROM SLS"), (std::vector<double>{101, 102}));
    EXPECT_EQ(s.memColumn("SELECT BILL_NO FROM PMT"), (std::vector<double>{101, 102}));
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM MoneyDrops"), (std::vector<double>{1}));
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 50, 0, 0}}));
    EXPECT_FALSE(exists("KVAlert1.alt"));
}

// A check that fails between opening a back-office table and closing it
// still closes it, so a later session step can point it at another file.
TEST_F(CheckCycle, FailedCheckLeavesNoBackOfficeTableOpen)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"drawers without END_TIME",
         [] {
             writeTable(
                 "DRAW09.DBF",
                 {{"DRAW_NO", 'N', 2, 0}, {"EMP_NO", 'N', 4, 0}, {"STN_NO", 'N', 3, 0}, {"SESSION_NO", 'N', 6, 0}}, {});
         }},
        {"sales without SESSION_NO",
         [] {
             writeTable("SLS0912.DBF", {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"CASH_DRAW", 'N', 2, 0}},
                        {});
         }},
        {"config without Year_Sufx",
         [] {
             writeTable("CONFIG.DBF", {{"SESSION_NO", 'N', 6, 0}, {"SALES_SUFX", 'C', 4, 0}}, {{I(7), T("0912")}});
         }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        Store before;
        before.drawer(1, 10, 1);
        before.cashSale(101, 1, {50});
        before.write();
        c.damage();
        Server s;
        EXPECT_THROW(s.srv.Check(), Error) << c.name;
        for (const DbfTable* t :
             {&s.dm.tblConfig, &s.dm.tblDraw, &s.dm.tblSLS, &s.dm.tblPMT, &s.dm.tblEmp, &s.dm.tblAlerts})
            EXPECT_FALSE(t->active()) << c.name << ": " << t->componentName();

        // The next session has other suffixes; its files are the ones read.
        Store after;
        after.session = 8;
        after.yearSufx = "10";
        after.salesSufx = "1001";
        after.drawer(2, 11, 3);
        after.cashSale(201, 2, {70});
        after.write();
        EXPECT_NO_THROW(s.srv.Check()) << c.name;
        EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{3, 2, 70, 0, 0}})) << c.name;
    }
}

// The memory copy holds an employee name cut to the 25 characters of its
// typed field, as a read through the table gives it, so the query groups on that.
TEST_F(CheckCycle, EmployeeNamesCutToTheirTypedWidthInTheCopy)
{
    store.drawer(1, 10, 1);
    store.cashSale(101, 1, {50});
    store.write();
    const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 30, 0}},
               {{I(10), T(name25 + "11111")}, {I(10), T(name25 + "22")}});
    Server s;
    s.srv.Check();
    EXPECT_EQ(s.memColumn("SELECT LENGTH(EMP_NAME) FROM EMPLOYEE"), (std::vector<double>{25, 25}));
    // Both employee rows join the drawer; with one name they form one group.
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 100, 0, 0}}));
    ASSERT_EQ(s.dm.mqryKVs.rowCount(), 1);
    EXPECT_EQ(s.dm.mqryKVs.at(0, s.dm.mqryKVs.columnIndex("EMP_NAME")).s, name25);
}

// A message file that cannot be written keeps no other POS from its alert:
// the check goes on and ends with one error naming that file once (POS 2 has
// two qualifying drawers), and the folder.
TEST_F(CheckCycle, UnwritableMessageFileKeepsNoOtherPosFromItsAlert)
{
    store.drawer(1, 10, 1);
    store.drawer(2, 11, 2);
    store.drawer(4, 11, 2);
    store.drawer(3, 12, 3);
    store.cashSale(101, 1, {10});
    store.cashSale(102, 2, {10});
    store.cashSale(103, 4, {10});
    store.cashSale(104, 3, {10});
    store.write();
    std::filesystem::create_directory("KVAlert2.alt");
    Server s;
    try {
        s.srv.Check();
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 5);
        EXPECT_EQ(std::string(e.what()),
                  "File access denied\rFile: KVAlert2.alt\rFolder: " + std::filesystem::current_path().string());
    }
    EXPECT_TRUE(exists("KVAlert1.alt"));
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_EQ(s.rows().size(), 4u);
}

// A whole check on the demo store of the sample tool: POS 1, 2 and 5 are over
// the alert amount of 500, the others are not.
TEST(SampleStore, SmallDemoStore)
{
    TempFolder dir;
    const std::string cmd = std::string(KORVEL_SAMPLE_STORE) + " store --small > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::filesystem::current_path("store");
    Server s;
    s.srv.Check();
    std::vector<std::vector<double>> expected{{1, 1, 742.35, 0, 500},  {2, 2, 512.80, 0, 500}, {3, 3, 488.10, 0, 500},
                                              {4, 54, 263.45, 0, 500}, {5, 5, 611.90, 0, 500}, {6, 6, 95.20, 0, 500}};
    std::vector<std::vector<double>> rows = s.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], expected[i][0]);
        EXPECT_EQ(rows[i][1], expected[i][1]);
        EXPECT_NEAR(rows[i][2], expected[i][2], 1e-6);
        EXPECT_EQ(rows[i][4], 500);
    }
    for (int pos = 1; pos <= 6; ++pos) EXPECT_EQ(exists(alertFileName(pos)), pos == 1 || pos == 2 || pos == 5) << pos;
    std::filesystem::current_path(dir.path());
}

}  // namespace
}  // namespace korvel::test
