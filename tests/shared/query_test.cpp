// The cash-in-tray query over memory tables filled directly with SQL.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "memory_tables.h"
#include "shared/data_module.h"
#include "work_folder.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// The cash-in-tray query in its plain join-and-group form, which states what
// its rows are: the yardstick for the SQL the module runs.
const char* const kKVsQueryText =
    "SELECT\n"
    "\tD.STN_NO,\n"
    "\tE.EMP_NAME,\n"
    "\tD.DRAW_NO,\n"
    "\tSUM(PMT.BASE_AMT) Sum_Cash,\n"
    "\tISNULL(DECL_AMT, 0) DECL_AMT,\n"
    "\tISNULL(ALRT_VAL, 0) ALRT_VAL\n"
    "FROM\n"
    "\tDRAW D\n"
    "\tJOIN EMPLOYEE E ON (D.EMP_NO = E.EMP_NO)\n"
    "\tJOIN SLS ON (D.DRAW_NO = SLS.CASH_DRAW)\n"
    "\tJOIN PMT ON (SLS.BILL_NO = PMT.BILL_NO)\n"
    "\tLEFT JOIN MoneyDrops M ON (D.STN_NO = M.POS_NO AND D.DRAW_NO = M.DRAW_NO)\n"
    "\tLEFT JOIN KVPOSAlrt A ON (D.STN_NO = A.POS_NO)\n"
    "GROUP BY\n"
    "\tD.STN_NO,\n"
    "\tD.DRAW_NO,\n"
    "\tE.EMP_NAME,\n"
    "\tDECL_AMT,\n"
    "\tALRT_VAL";

struct Drawer {
    int stn, draw, emp;
};

// Fixture that gives each test a fresh TdmMain and empty copies of the six tables the cash-in-tray
// query reads. Tests fill them with SQL through exec and read the result through run.
class KVsQuery : public TempFolderTest {
protected:
    void SetUp() override
    {
        // The base setup runs first and TearDown reverses the order, so the module lives only
        // while the base fixture's state exists.
        TempFolderTest::SetUp();
        dm = std::make_unique<TdmMain>();
        // The column types follow the module's tables: bill numbers are REAL while drawer, station
        // and employee numbers are INTEGER. The joins compare those numbers across the two types.
        exec("CREATE TABLE DRAW (DRAW_NO INTEGER, EMP_NO INTEGER, STN_NO INTEGER, END_TIME TEXT, SESSION_NO REAL)");
        exec("CREATE TABLE EMPLOYEE (EMP_NO INTEGER, EMP_NAME TEXT)");
        exec("CREATE TABLE SLS (BILL_NO REAL, PAY_TYPE INTEGER, CASH_DRAW INTEGER, SESSION_NO REAL)");
        exec("CREATE TABLE PMT (BILL_NO REAL, PAY_TYPE INTEGER, BASE_AMT REAL)");
        exec("CREATE TABLE MoneyDrops (SESSION_NO REAL, POS_NO INTEGER, DRAW_NO INTEGER, DECL_AMT REAL)");
        exec("CREATE TABLE KVPOSAlrt (POS_NO INTEGER, ALRT_VAL REAL)");
        // Two employees are always present. A drawer whose EMP_NO is neither 1 nor 2 finds no
        // employee row and drops out of the inner join.
        exec("INSERT INTO EMPLOYEE VALUES (1, 'CLERK A'), (2, 'CLERK B')");
    }
    void TearDown() override
    {
        // The module is destroyed before the base teardown, so nothing of it outlives the
        // fixture's temporary folder.
        dm.reset();
        TempFolderTest::TearDown();
    }
    // Statements go to the module's own memory database, so mqryKVs reads exactly what a test
    // inserts. One call may hold several statements separated by semicolons.
    void exec(const std::string& sql) { dm->memDb.exec(sql); }
    // A drawer with one cash sale of `cash` on its drawer number.
    void drawerWithCash(int stn, int draw, int emp, double cash)
    {
        std::ostringstream s;
        // Bills start at 101 because bills_ starts at 100 and is incremented first. Each call gets
        // its own bill, so two drawers never share a payment by accident.
        int bill = ++bills_;
        // The sale is tied to the drawer only by CASH_DRAW = DRAW_NO, not by station. That is why
        // equal drawer numbers on two stations pool their cash.
        s << "INSERT INTO DRAW (DRAW_NO, EMP_NO, STN_NO) VALUES (" << draw << ", " << emp << ", " << stn << ");"
          << "INSERT INTO SLS (BILL_NO, PAY_TYPE, CASH_DRAW) VALUES (" << bill << ", 1, " << draw << ");"
          << "INSERT INTO PMT VALUES (" << bill << ", 1, " << cash << ");";
        exec(s.str());
    }
    // Closing before opening forces the query to run again on the current table contents. An open
    // result is a copy that does not follow later inserts. Rows come back in result order.
    std::vector<StatusRow> run()
    {
        dm->mqryKVs.close();
        dm->mqryKVs.open();
        std::vector<StatusRow> rows;
        for (int i = 0; i < dm->mqryKVs.rowCount(); ++i) rows.push_back(dm->statusRow(i));
        return rows;
    }

    std::unique_ptr<TdmMain> dm;
    // The first bill is 101. OtherMultiplyingRows relies on this when it adds a second sale for
    // bill 101.
    int bills_ = 100;
};

// The plain query text, run by SQLite with only ISNULL and SUM in their SQLite
// spellings and an ORDER BY added: the yardstick for the SQL the module runs.
std::string literalSql()
{
    std::string sql = kKVsQueryText;
    // Replaces every occurrence and resumes the search after the inserted text, so a replacement
    // that contains the searched text cannot loop. Both ISNULL( calls become IFNULL(.
    auto replace = [&sql](const std::string& from, const std::string& to) {
        for (size_t p = sql.find(from); p != std::string::npos; p = sql.find(from, p + to.size()))
            sql.replace(p, from.size(), to);
    };
    replace("ISNULL(", "IFNULL(");
    // SQLite's TOTAL returns 0.0 for a group whose amounts are all NULL, where SUM would return
    // NULL. The module's rows show the 0 in BlankPaymentsGiveZeroAndBlankNameIsEmpty.
    replace("SUM(PMT.BASE_AMT)", "TOTAL(PMT.BASE_AMT)");
    // All five grouping columns are sorted, so the two results can be compared row by row by
    // position. The ORDER BY uses the qualified names M.DECL_AMT and A.ALRT_VAL.
    return sql + "\nORDER BY D.STN_NO, D.DRAW_NO, E.EMP_NAME, M.DECL_AMT, A.ALRT_VAL";
}

// Fills only the three amounts mqryKVsCalcFields reads; every other field keeps its default.
StatusRow row(double alert, double cash, double declared)
{
    StatusRow r;
    r.ALRT_VAL = Value::of(alert);
    r.SUM_CASH = Value::of(cash);
    r.DECL_AMT = Value::of(declared);
    return r;
}

}  // namespace

// First pins the plain text line by line, then checks that the module's own SQL uses the SQLite
// spellings, sums a pre-summed C.CASH and sorts by the same five columns.
TEST(KVsQueryText, TwentyLinesAsDefined)
{
    std::vector<std::string> lines;
    std::istringstream in(kKVsQueryText);
    // The text has no final newline, so getline yields exactly the 20 lines, the last being
    // "\tALRT_VAL".
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "SELECT");
    EXPECT_EQ(lines[4], "\tSUM(PMT.BASE_AMT) Sum_Cash,");
    EXPECT_EQ(lines[5], "\tISNULL(DECL_AMT, 0) DECL_AMT,");
    EXPECT_EQ(lines[12], "\tLEFT JOIN MoneyDrops M ON (D.STN_NO = M.POS_NO AND D.DRAW_NO = M.DRAW_NO)");
    EXPECT_EQ(lines[14], "GROUP BY");
    EXPECT_EQ(lines[19], "\tALRT_VAL");
    for (const std::string& l : lines) EXPECT_NE(l.back(), ' ');

    const std::string sql = kvsQuerySql();
    EXPECT_EQ(sql.find("ISNULL("), std::string::npos);
    EXPECT_NE(sql.find("IFNULL(DECL_AMT, 0) DECL_AMT"), std::string::npos);
    EXPECT_NE(sql.find("TOTAL(C.CASH) Sum_Cash"), std::string::npos);
    EXPECT_NE(sql.find("ORDER BY\n\tD.STN_NO,\n\tD.DRAW_NO,\n\tE.EMP_NAME,\n\tM.DECL_AMT,\n\tA.ALRT_VAL"),
              std::string::npos);
}

// The module's SQL sums the payments once per drawer number; on small random
// tables full of repeated keys, empty values and multiplying rows it gives the
// rows of the plain query text, value for value and in the same order. Amounts
// are multiples of 0.25, so every order of additions gives the same sums.
TEST_F(KVsQuery, SameRowsAsThePlainQueryText)
{
    // A fixed seed makes every run build the same 600 rounds, so a failing round can be
    // reproduced.
    std::mt19937 rng(7);
    auto pick = [&rng](std::initializer_list<const char*> xs) {
        return *(xs.begin() + std::uniform_int_distribution<size_t>(0, xs.size() - 1)(rng));
    };
    // The range is inclusive, so each table may stay empty in a round, which makes the inner joins
    // yield nothing.
    auto upTo = [&rng](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
    // The yardstick query reads the same memory database as mqryKVs, so both see the same rows in
    // every round.
    MemQuery literal(dm->memDb, literalSql());
    int nonEmpty = 0;
    for (int round = 0; round < 600; ++round) {
        std::ostringstream s;
        // Each round also clears EMPLOYEE, removing the two preset clerks, so only the random rows
        // take part.
        s << "DELETE FROM DRAW; DELETE FROM EMPLOYEE; DELETE FROM SLS; DELETE FROM PMT;"
             "DELETE FROM MoneyDrops; DELETE FROM KVPOSAlrt;";
        // Keys come from a few small values plus NULL, so joins repeat and multiply rows, and NULL
        // keys never match.
        for (int i = upTo(4); i > 0; --i)
            s << "INSERT INTO DRAW (DRAW_NO, EMP_NO, STN_NO) VALUES (" << pick({"0", "1", "2", "NULL"}) << ", "
              << pick({"1", "2", "3"}) << ", " << pick({"0", "1", "2"}) << ");";
        for (int i = upTo(4); i > 0; --i)
            s << "INSERT INTO EMPLOYEE VALUES (" << pick({"1", "2", "3"}) << ", " << pick({"'A'", "'B'", "NULL"})
              << ");";
        for (int i = upTo(6); i > 0; --i)
            s << "INSERT INTO SLS (BILL_NO, PAY_TYPE, CASH_DRAW) VALUES (" << pick({"1", "2", "3", "NULL"}) << ", 1, "
              << pick({"0", "1", "2", "NULL"}) << ");";
        for (int i = upTo(8); i > 0; --i)
            s << "INSERT INTO PMT VALUES (" << pick({"1", "2", "3", "NULL"}) << ", 1, "
              << pick({"NULL", "-1.5", "0", "2.25", "10"}) << ");";
        for (int i = upTo(3); i > 0; --i)
            s << "INSERT INTO MoneyDrops VALUES (7, " << pick({"0", "1", "2"}) << ", " << pick({"0", "1", "2"}) << ", "
              << pick({"NULL", "0", "5"}) << ");";
        for (int i = upTo(3); i > 0; --i)
            s << "INSERT INTO KVPOSAlrt VALUES (" << pick({"0", "1", "2"}) << ", " << pick({"NULL", "0", "100"})
              << ");";
        exec(s.str());

        // Both queries are reopened after the round's inserts, because an open result keeps the
        // rows of its last run.
        literal.close();
        literal.open();
        MemQuery& q = dm->mqryKVs;
        q.close();
        q.open();
        // The column lists must match, so the module's SQL has to keep the names and order of the
        // plain text's output.
        ASSERT_EQ(q.columns(), literal.columns());
        ASSERT_EQ(q.rowCount(), literal.rowCount()) << s.str();
        nonEmpty += q.rowCount() > 0;
        for (int r = 0; r < q.rowCount(); ++r)
            for (size_t c = 0; c < q.columns().size(); ++c) {
                const Value& got = q.at(r, static_cast<int>(c));
                const Value& want = literal.at(r, static_cast<int>(c));
                // The kind is compared as well as the text, so a NULL against a 0 or an integer
                // against a float counts as a difference.
                ASSERT_EQ(got.kind, want.kind) << s.str() << " row " << r << " column " << c;
                ASSERT_EQ(got.asText(), want.asText()) << s.str() << " row " << r << " column " << c;
            }
    }
    EXPECT_GT(nonEmpty, 60);  // the rounds did reach the interesting cases
}

TEST_F(KVsQuery, RowsComeInPosThenDrawerOrder)
{
    // Drawers are inserted out of order: (2,1), (1,3), (1,2). The result must sort them by
    // station, then drawer: (1,2), (1,3), (2,1).
    drawerWithCash(2, 1, 1, 10);
    drawerWithCash(1, 3, 1, 20);
    drawerWithCash(1, 2, 2, 30);
    auto rows = run();
    ASSERT_EQ(rows.size(), 3u);
    const std::pair<int, int> expected[] = {{1, 2}, {1, 3}, {2, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].STN_NO.i, expected[i].first);
        EXPECT_EQ(rows[i].DRAW_NO.i, expected[i].second);
    }
    // The first row is drawer 2 of station 1, whose employee 2 is CLERK B and whose one sale is
    // 30.
    EXPECT_EQ(rows[0].EMP_NAME.s, "CLERK B");
    EXPECT_EQ(rows[0].SUM_CASH.f, 30);
}

TEST_F(KVsQuery, MissingDropAndAlertRowsReadZero)
{
    // Station 100 has no drop or alert row, so both left joins give NULL and the row reads 0.
    drawerWithCash(100, 1, 1, 450);
    auto rows = run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].DECL_AMT.kind, Value::Kind::Float);
    EXPECT_EQ(rows[0].DECL_AMT.f, 0);
    EXPECT_EQ(rows[0].ALRT_VAL.f, 0);
    // With an alert value of 0 the next-alert percentage is 0 rather than a division by zero.
    EXPECT_EQ(rows[0].NXT_ALRT, 0);
}

TEST_F(KVsQuery, DropsAndAlertValueOfTheDrawer)
{
    // Only the drop row matching both station 3 and drawer 2 joins. The 999 rows differ in drawer
    // or in station. Alerts match on station alone, so 500 is taken and 1 is not.
    drawerWithCash(3, 2, 1, 450);
    exec(
        "INSERT INTO MoneyDrops VALUES (7, 3, 2, 50), (7, 3, 1, 999), (7, 2, 2, 999);"
        "INSERT INTO KVPOSAlrt VALUES (3, 500), (2, 1)");
    auto rows = run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SUM_CASH.f, 450);
    EXPECT_EQ(rows[0].DECL_AMT.f, 50);
    EXPECT_EQ(rows[0].ALRT_VAL.f, 500);
    // (450 cash − 50 declared) / 500 alert × 100 = 80.
    EXPECT_DOUBLE_EQ(rows[0].NXT_ALRT, 80);
}

TEST_F(KVsQuery, SameDrawerNumberOnTwoStationsSharesTheCash)
{
    // Both drawers have number 4, and sales join on the drawer number only. Each station therefore
    // picks up both bills: 100 + 50 = 150.
    drawerWithCash(1, 4, 1, 100);
    drawerWithCash(2, 4, 2, 50);
    auto rows = run();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].SUM_CASH.f, 150);
    EXPECT_EQ(rows[1].SUM_CASH.f, 150);
}

TEST_F(KVsQuery, TwoDropRowsSplitOrMultiply)
{
    // The two distinct drop amounts are grouping values, so each forms its own group holding the
    // single 40 payment.
    drawerWithCash(1, 1, 1, 40);
    exec("INSERT INTO MoneyDrops VALUES (7, 1, 1, 100), (7, 1, 1, 250)");
    auto rows = run();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].DECL_AMT.f, 100);
    EXPECT_EQ(rows[1].DECL_AMT.f, 250);
    EXPECT_EQ(rows[0].SUM_CASH.f, 40);
    EXPECT_EQ(rows[1].SUM_CASH.f, 40);

    // Two equal drops fall into one group, but the join doubled the payment row: 40 × 2 = 80.
    exec("DELETE FROM MoneyDrops; INSERT INTO MoneyDrops VALUES (7, 1, 1, 100), (7, 1, 1, 100)");
    rows = run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SUM_CASH.f, 80);
}

// The grouping takes the stored amounts, so an empty and a zero amount stay two groups.
TEST_F(KVsQuery, EmptyAndZeroAmountsStayApart)
{
    // NULL and 0 drops times NULL and 0 alerts give 2 × 2 = 4 groups. IFNULL turns all of them
    // into 0, and each group holds the one 40 payment.
    drawerWithCash(1, 1, 1, 40);
    exec(
        "INSERT INTO MoneyDrops VALUES (7, 1, 1, NULL), (7, 1, 1, 0);"
        "INSERT INTO KVPOSAlrt VALUES (1, NULL), (1, 0)");
    auto rows = run();
    ASSERT_EQ(rows.size(), 4u);
    for (const StatusRow& r : rows) {
        EXPECT_EQ(r.SUM_CASH.f, 40);
        EXPECT_EQ(r.DECL_AMT.f, 0);
        EXPECT_EQ(r.ALRT_VAL.f, 0);
    }
}

TEST_F(KVsQuery, OtherMultiplyingRows)
{
    drawerWithCash(1, 1, 1, 10);
    // Each duplicate doubles the joined rows: alert, employee, drawer and sale. All copies share
    // the grouping values, so one row holds 10 × 2⁴ = 160.
    exec("INSERT INTO KVPOSAlrt VALUES (1, 5), (1, 5)");                        // two alert rows of one POS
    exec("INSERT INTO EMPLOYEE VALUES (1, 'CLERK A')");                         // the employee twice
    exec("INSERT INTO DRAW (DRAW_NO, EMP_NO, STN_NO) VALUES (1, 1, 1)");        // the drawer twice
    exec("INSERT INTO SLS (BILL_NO, PAY_TYPE, CASH_DRAW) VALUES (101, 1, 1)");  // the bill twice
    auto rows = run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SUM_CASH.f, 10 * 2 * 2 * 2 * 2);
}

TEST_F(KVsQuery, BlankPaymentsGiveZeroAndBlankNameIsEmpty)
{
    // The drawer's two payments are both NULL, and its employee's name is NULL.
    exec(
        "INSERT INTO EMPLOYEE VALUES (3, NULL);"
        "INSERT INTO DRAW (DRAW_NO, EMP_NO, STN_NO) VALUES (5, 3, 1);"
        "INSERT INTO SLS (BILL_NO, PAY_TYPE, CASH_DRAW) VALUES (9, 1, 5);"
        "INSERT INTO PMT VALUES (9, 1, NULL), (9, 1, NULL)");
    auto rows = run();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].SUM_CASH.isNull());
    EXPECT_EQ(rows[0].SUM_CASH.f, 0);
    // The name stays NULL rather than becoming an empty string, though it reads as "" as text.
    EXPECT_TRUE(rows[0].EMP_NAME.isNull());
    EXPECT_EQ(rows[0].EMP_NAME.asText(), "");
}

TEST_F(KVsQuery, DrawersWithoutEmployeeSaleOrPaymentGiveNoRow)
{
    // Drawer 1 names the missing employee 99, drawer 2 has no sale, and drawer 3's bill 3 has no
    // payment. Each inner join removes one of them.
    exec(
        "INSERT INTO DRAW (DRAW_NO, EMP_NO, STN_NO) VALUES (1, 99, 1), (2, 1, 1), (3, 1, 1);"
        "INSERT INTO SLS (BILL_NO, PAY_TYPE, CASH_DRAW) VALUES (1, 1, 1), (3, 1, 3);"
        "INSERT INTO PMT VALUES (1, 1, 10)");
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(dm->mqryKVs.eof());
    EXPECT_EQ(dm->mqryKVs.current(), -1);
}

TEST_F(KVsQuery, SessionMarkerRowIsTheDropRowOfStationZeroDrawerZero)
{
    // Both drawers are number 0 on stations 0 and 1. The drop row (0,0) joins only station 0, and
    // rows come in station order.
    drawerWithCash(0, 0, 1, 30);
    drawerWithCash(1, 0, 1, 5);
    exec("INSERT INTO MoneyDrops VALUES (7, 0, 0, 12)");
    auto rows = run();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].DECL_AMT.f, 12);
    EXPECT_EQ(rows[1].DECL_AMT.f, 0);
}

TEST_F(KVsQuery, MissingMemoryTableFailsAndStaysClosed)
{
    drawerWithCash(1, 1, 1, 10);
    // The query then refers to a table that no longer exists, so open must fail with an error that
    // names it.
    exec("DROP TABLE KVPOSAlrt");
    try {
        dm->mqryKVs.open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("KVPOSAlrt"), std::string::npos) << e.what();
    }
    // A failed open leaves the query closed rather than half-open.
    EXPECT_FALSE(dm->mqryKVs.active());
}

// A back-office file with a field DECL_AMT or ALRT_VAL makes the unqualified
// names ambiguous, whichever of the four copies holds it.
TEST_F(KVsQuery, ExtraColumnOfTheSameNameIsAmbiguous)
{
    drawerWithCash(1, 1, 1, 10);
    // Covers all eight pairs of table and column name, each on an otherwise untouched schema.
    for (const char* table : {"DRAW", "EMPLOYEE", "SLS", "PMT"})
        for (const char* column : {"DECL_AMT", "ALRT_VAL"}) {
            // The copy keeps the table's rows and original columns, so dropping the altered table
            // and renaming the copy restores it for the next pair.
            exec(std::string("CREATE TABLE saved AS SELECT * FROM ") + table);
            exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " REAL");
            try {
                dm->mqryKVs.open();
                ADD_FAILURE() << table << "." << column << ": no error";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("ambiguous"), std::string::npos) << e.what();
            }
            EXPECT_FALSE(dm->mqryKVs.active());
            exec(std::string("DROP TABLE ") + table + "; ALTER TABLE saved RENAME TO " + table);
        }
    // After all eight restorations the query runs again and finds the one drawer.
    dm->mqryKVs.open();
    EXPECT_EQ(dm->mqryKVs.rowCount(), 1);
}

TEST_F(KVsQuery, CursorAndFieldsByName)
{
    drawerWithCash(1, 1, 1, 10);
    drawerWithCash(1, 2, 1, 20);
    MemQuery& q = dm->mqryKVs;
    // Opening does not need an earlier close here because the query was never opened in this test.
    q.open();
    ASSERT_TRUE(q.first());
    // Field names are matched without regard to case: "sum_cash" finds Sum_Cash.
    EXPECT_EQ(q.field("sum_cash").asFloat(), 10);
    EXPECT_EQ(q.field("Decl_Amt").asFloat(), 0);
    EXPECT_EQ(q.field("emp_name").asText(), "CLERK A");
    EXPECT_TRUE(q.next());
    EXPECT_EQ(q.field("DRAW_NO").asInt(), 2);
    // next returns false past the last row and sets eof, but the cursor stays on row 1.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.current(), 1);  // stays on the last row
    try {
        q.field("NXT");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NXT' not found");
    }
    // The result is a copy: refilling the tables changes nothing until the next run.
    exec("DELETE FROM PMT");
    EXPECT_EQ(q.rowCount(), 2);
    q.close();
    q.open();
    // After a reopen the empty PMT table leaves no drawer through the inner join, so the count
    // drops to 0.
    EXPECT_EQ(q.rowCount(), 0);
}

// Each case checks (cash − declared) / alert × 100, with 0 when the alert value is 0. For example
// (500, 1200, 200) gives 1000 / 500 × 100 = 200, and a negative alert flips the sign: 50 / −100 ×
// 100 = −50.
TEST(KVsCalcFields, NextAlertPercentage)
{
    const struct {
        double alert, cash, declared, expected;
    } cases[] = {
        {500, 450, 0, 90}, {500, 1200, 200, 200}, {500, 100, 300, -40}, {0, 1000, 3, 0}, {-100, 50, 0, -50},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TdmMain::mqryKVsCalcFields(row(c.alert, c.cash, c.declared)), c.expected)
            << c.alert << " " << c.cash << " " << c.declared;

    StatusRow empty;  // every amount empty: alert value 0
    EXPECT_EQ(TdmMain::mqryKVsCalcFields(empty), 0);
}

TEST(QuoteIdent, NamesFromFilesCannotBreakOut)
{
    EXPECT_EQ(quoteIdent("STN_NO"), "\"STN_NO\"");
    EXPECT_EQ(quoteIdent("A\"B"), "\"A\"\"B\"");
    MemDatabase db;
    // The table name carries a quote and a complete SQL statement; quoted, it stays a single
    // identifier.
    db.exec("CREATE TABLE " + quoteIdent("x\"; DROP TABLE y; --") + " (" + quoteIdent("a\"b") + " INTEGER)");
    EXPECT_TRUE(tableExists(db, "x\"; DROP TABLE y; --"));
    // tableExists matches names without regard to case, so the upper-case spelling finds the same
    // table.
    EXPECT_TRUE(tableExists(db, "X\"; drop table Y; --"));
    // No table y exists, showing that the embedded DROP was never run as a statement.
    EXPECT_FALSE(tableExists(db, "y"));
}
