// The server's own tables and the session step.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace korvel::test {
namespace {

// Server(false) skips CreateDBFiles in its constructor, so the test calls it itself and checks the
// return value. In an empty folder it makes both tables, but only the alert table is left open.
TEST(CreateDBFiles, FirstStartCreatesBothTables)
{
    TempFolder dir;
    Server s(false);
    ASSERT_TRUE(s.srv.CreateDBFiles());

    std::vector<Row> alerts = readTable("KVPOSALRT.DBF");
    // Each POS from 1 to 99 gets one row: POS_NO is i + 1 and the alert amount is 0.
    ASSERT_EQ(alerts.size(), 99u);
    for (int i = 0; i < 99; ++i) {
        EXPECT_EQ(alerts[i][0].asInt(), i + 1);
        EXPECT_EQ(alerts[i][1].asFloat(), 0.0);
    }
    EXPECT_TRUE(readTable("MONEYDROPS.DBF").empty());
    EXPECT_TRUE(s.dm.tblKVPOSAlrt.active());
    EXPECT_FALSE(s.dm.tblMoneyDrops.active());

    const std::vector<FieldDef>& defs = s.dm.tblKVPOSAlrt.fieldDefs();
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[1].name, "ALRT_VAL");
    EXPECT_EQ(defs[1].width, 15);
    EXPECT_EQ(defs[1].decimals, 3);
    DbfTable drops("t", "MONEYDROPS.DBF", DbfTable::Mode::ReadOnly);
    drops.open();
    std::vector<std::string> names;
    for (const FieldDef& f : drops.fieldDefs()) names.push_back(f.name + "/" + std::to_string(f.width));
    EXPECT_EQ(names, (std::vector<std::string>{"SESSION_NO/5", "POS_NO/2", "DRAW_NO/2", "DECL_AMT/15"}));
}

// Existing tables are kept as they are. The two alert rows are not padded out to 99, and the
// lower-case money-drops file is opened instead of a new one being made.
TEST(CreateDBFiles, ExistingTablesAreUsedUnchanged)
{
    TempFolder dir;
    writeAlertAmounts({{1, 250.5}, {2, 300}});
    // Names match without regard to letter case.
    writeTable("moneydrops.dbf",
               {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               {{I(7), I(0), I(0), F(0)}});
    Server s;
    EXPECT_EQ(readTable("KVPOSALRT.DBF").size(), 2u);
    EXPECT_EQ(readTable("moneydrops.dbf").size(), 1u);
    // On a case-sensitive file system, this shows that no second, upper-case table was made beside
    // the existing one.
    EXPECT_FALSE(exists("MONEYDROPS.DBF"));
}

TEST(CreateDBFiles, FalseWhenTheFileCannotBeCreated)
{
    TempFolder dir;
    std::filesystem::create_directory("KVPOSALRT.DBF");  // a folder is no file, and blocks the name
    Server s(false);
    // A failure on the first table leaves it closed, and the money-drops file is not made either.
    EXPECT_FALSE(s.srv.CreateDBFiles());
    EXPECT_FALSE(s.dm.tblKVPOSAlrt.active());
    EXPECT_FALSE(exists("MONEYDROPS.DBF"));
}

void writeMoneyDropsOf(int64_t session)
{
    writeTable("MONEYDROPS.DBF",
               {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               {{I(session), I(0), I(0), F(0)}});
}

// Each test gets its own folder, and SetUp writes the default store there before the body runs:
// session 7, sales suffix "0912", year suffix "09", no drawers.
class SessionStep : public ::testing::Test {
protected:
    TempFolder dir;
    Store store;
    void SetUp() override { store.write(); }
};

// The first step finds an empty money-drops table. It writes the marker row (7, 0, 0, 0) and
// deletes the pending alert file. It names DRAW from the year suffix and SLS/PMT from the sales
// suffix, and closes the config again.
TEST_F(SessionStep, FirstStartResetsMoneyDropsAndSetsNames)
{
    writeFile("KVAlert3.alt", "old\r\n");
    Server s;
    s.srv.RefreshSession();

    EXPECT_EQ(s.srv.CurrentSession, 7u);
    EXPECT_FALSE(s.srv.FirstFetch);
    std::vector<Row> drops = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][0].asInt(), 7);
    EXPECT_EQ(drops[0][1].asInt(), 0);
    EXPECT_EQ(drops[0][2].asInt(), 0);
    EXPECT_EQ(drops[0][3].asFloat(), 0.0);
    EXPECT_FALSE(exists("KVAlert3.alt"));
    EXPECT_EQ(s.dm.tblDraw.tableName(), "DRAW09.dbf");
    EXPECT_EQ(s.dm.tblSLS.tableName(), "SLS0912.dbf");
    EXPECT_EQ(s.dm.tblPMT.tableName(), "PMT0912.dbf");
    EXPECT_TRUE(s.dm.tblMoneyDrops.active());
    EXPECT_FALSE(s.dm.tblConfig.active());
}

// The marker row already carries session 7, so the 50 dropped on POS 3, drawer 2 stays as row two,
// and the alert file is left alone.
TEST_F(SessionStep, RestartInTheSameSessionKeepsMoneyDrops)
{
    {
        Server first;
        first.srv.RefreshSession();
        first.srv.ChangeDeclaredAmount(3, 2, 50, false);
    }
    writeFile("KVAlert3.alt", "pending\r\n");
    Server s;
    s.srv.RefreshSession();
    std::vector<Row> drops = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1][3].asFloat(), 50.0);
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_EQ(s.dm.tblDraw.tableName(), "DRAW09.dbf");  // named at the first step of a run
}

// A new session resets the table to a single marker row for 8. Alert files are matched without
// regard to case, so "kvalertX.ALT" goes too. The tables are renamed from suffixes "1001" and
// "10".
TEST_F(SessionStep, ChangeOfSessionBetweenTicks)
{
    Server s;
    s.srv.RefreshSession();
    s.srv.ChangeDeclaredAmount(3, 2, 50, false);
    s.srv.ChangeDeclaredAmount(4, 1, 20, false);
    writeFile("KVAlert4.alt", "pending\r\n");
    writeFile("kvalertX.ALT", "odd\r\n");

    store.session = 8;
    store.salesSufx = "1001";
    store.yearSufx = "10";
    store.writeConfig();
    s.srv.RefreshSession();

    EXPECT_EQ(s.srv.CurrentSession, 8u);
    std::vector<Row> drops = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][0].asInt(), 8);
    EXPECT_FALSE(exists("KVAlert4.alt"));
    EXPECT_FALSE(exists("kvalertX.ALT"));
    EXPECT_EQ(s.dm.tblDraw.tableName(), "DRAW10.dbf");
    EXPECT_EQ(s.dm.tblSLS.tableName(), "SLS1001.dbf");
    EXPECT_EQ(s.dm.tblPMT.tableName(), "PMT1001.dbf");
}

// A suffix that changes while the session stays at 7 does not rename anything. Names follow only a
// change of session.
TEST_F(SessionStep, SuffixChangeWithoutSessionChangeWaits)
{
    Server s;
    s.srv.RefreshSession();
    store.salesSufx = "1001";
    store.writeConfig();
    s.srv.RefreshSession();
    EXPECT_EQ(s.dm.tblSLS.tableName(), "SLS0912.dbf");
}

// An empty table and session 0 count as no change, so no marker row is written, yet the tables are
// still named.
TEST_F(SessionStep, SessionZeroWithEmptyTableIsNoChange)
{
    store.session = 0;
    store.writeConfig();
    Server s;
    s.srv.RefreshSession();
    EXPECT_TRUE(readTable("MONEYDROPS.DBF").empty());
    EXPECT_EQ(s.dm.tblDraw.tableName(), "DRAW09.dbf");
}

// 123456 is kept as its last five digits, 23456. The existing marker 23455 differs from that, so
// the table is reset.
TEST_F(SessionStep, SessionsOfSixDigitsCheckAndRecordInTheFiveDigitTable)
{
    // The back office's six-digit session: the table keeps the last five digits.
    store.session = 123456;
    store.drawers.clear();
    store.drawer(2, 10, 3);
    store.cashSale(100, 2, {250});
    store.write();
    writeMoneyDropsOf(23455);  // an existing table of the session before
    Server s;
    s.srv.Check();
    EXPECT_EQ(s.srv.CurrentSession, 123456u);
    std::vector<Row> drops = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0][0].asInt(), 23456);
    ASSERT_EQ(s.rows().size(), 1u);  // the back office is still filtered by the whole number
    // Check wrote the alert file for station 3, which is where drawer 2 is open.
    EXPECT_TRUE(exists("KVAlert3.alt"));

    s.srv.ChangeDeclaredAmount(3, 2, 50, false);
    s.srv.Check();  // the same session: the money drop stays
    drops = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1][0].asInt(), 23456);
    // Column 3 is DECL_AMT: the 50 dropped in the same session.
    EXPECT_EQ(s.rows()[0][3], 50.0);

    // A restart reads the table again and sees the same session.
    {
        Server again;
        again.srv.RefreshSession();
        EXPECT_EQ(readTable("MONEYDROPS.DBF").size(), 2u);
    }

    const struct {
        int64_t session;
        int64_t marker;
    } next[] = {{123457, 23457}, {200000, 0}, {999999, 99999}};
    for (const auto& n : next) {
        SCOPED_TRACE(n.session);
        store.session = n.session;
        store.writeConfig();
        s.srv.ChangeDeclaredAmount(3, 2, 10, false);
        s.srv.RefreshSession();
        drops = readTable("MONEYDROPS.DBF");
        ASSERT_EQ(drops.size(), 1u);  // a new session is told from the last one
        EXPECT_EQ(drops[0][0].asInt(), n.marker);
    }
}

// The six-wide character field pads "0912" with two blanks, and those blanks stay in the file
// name.
TEST_F(SessionStep, SuffixBlanksStayInTheName)
{
    writeTable("CONFIG.DBF", {{"SESSION_NO", 'N', 6, 0}, {"SALES_SUFX", 'C', 6, 0}, {"YEAR_SUFX", 'C', 2, 0}},
               {{I(7), T("0912"), T("09")}});
    Server s;
    s.srv.RefreshSession();
    EXPECT_EQ(s.dm.tblSLS.tableName(), "SLS0912  .dbf");
}

// Each suffix that holds a path separator or ".." throws Error. FirstFetch stays set and the
// default names DRAW.DBF and SLS.DBF remain.
TEST_F(SessionStep, SuffixLeavingTheFolderIsRefused)
{
    for (const char* bad : {"../x", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(bad);
        writeTable("CONFIG.DBF", {{"SESSION_NO", 'N', 6, 0}, {"SALES_SUFX", 'C', 4, 0}, {"YEAR_SUFX", 'C', 2, 0}},
                   {{I(7), T(bad), T("09")}});
        Server s;
        EXPECT_THROW(s.srv.RefreshSession(), Error);
        EXPECT_TRUE(s.srv.FirstFetch);
        EXPECT_EQ(s.dm.tblDraw.tableName(), "DRAW.DBF");
        EXPECT_EQ(s.dm.tblSLS.tableName(), "SLS.DBF");
    }
}

// Without CONFIG.DBF the step throws before anything is set. The session stays 0 and the
// money-drops table is not opened.
TEST_F(SessionStep, MissingConfigChangesNothing)
{
    std::filesystem::remove("CONFIG.DBF");
    Server s;
    EXPECT_THROW(s.srv.RefreshSession(), Error);
    EXPECT_EQ(s.srv.CurrentSession, 0u);
    EXPECT_FALSE(s.dm.tblMoneyDrops.active());
    EXPECT_TRUE(s.srv.FirstFetch);
}

}  // namespace
}  // namespace korvel::test
