// ImportTable: memory copies of dBase tables.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

#include "memory_tables.h"
#include "platform/file_io.h"
#include "shared/data_module.h"
#include "store_tables.h"

using namespace korvel;
using namespace korvel::test;

namespace {

class ImportTable : public TempFolderTest {
protected:
    // Each test starts from a fresh DRAW.DBF of four records. Sessions are 7, 7, 7 and 8, END_TIME
    // is blank in records 1, 3 and 4, and EMP_NO is blank in record 3.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        writeTable("DRAW.DBF",
                   {{"DRAW_NO", 'N', 2, 0},
                    {"EMP_NO", 'N', 4, 0},
                    {"STN_NO", 'N', 2, 0},
                    {"END_TIME", 'C', 8, 0},
                    {"SESSION_NO", 'N', 5, 0},
                    {"NOTE", 'C', 10, 0},
                    {"AMOUNT", 'N', 10, 2}},
                   {{F(1), F(10), F(3), N(), F(7), T("x"), F(1.5)},
                    {F(2), F(11), F(3), T("17:00"), F(7), T("y"), F(2.5)},
                    {F(4), N(), F(5), N(), F(7), T("z"), F(3.5)},
                    {F(5), F(12), F(6), N(), F(8), T("w"), F(4.5)}});
    }
    // Rows of a memory table as text, columns joined by '|', null as "-".
    std::vector<std::string> rows(const std::string& sql)
    {
        // Opens a query over dm.memDb, so it sees only what importTable copied, never the dBase
        // file itself.
        MemQuery q(dm.memDb, sql);
        q.open();
        std::vector<std::string> out;
        for (int r = 0; r < q.rowCount(); ++r) {
            std::string line;
            for (size_t c = 0; c < q.columns().size(); ++c) {
                const Value& v = q.at(r, static_cast<int>(c));
                // The first column gets no leading separator. A row of 1, null, 3 prints as
                // "1|-|3".
                line += (c ? "|" : "") + (v.isNull() ? std::string("-") : v.asText());
            }
            out.push_back(line);
        }
        return out;
    }
    // Holds the memory database and the dBase tables that the tests copy from.
    TdmMain dm;
};

}  // namespace

// The filter keeps records 1 and 3 (DRAW_NO 1 and 4). Record 2 has END_TIME "17:00" and record 4
// is in session 8. The memory table still gets a column for each of the file's seven fields, in
// file order. Only DRAW_NO, EMP_NO and STN_NO carry values, while SESSION_NO, NOTE and AMOUNT read
// as null although the file holds them.
TEST_F(ImportTable, EveryFieldOfTheFileOnlyTypedFieldsFilled)
{
    dm.tblDraw.open();
    dm.tblDraw.setFilter("EMPTY(END_TIME) AND SESSION_NO = 7");
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");

    EXPECT_EQ(rows("SELECT name, type FROM pragma_table_info('DRAW') ORDER BY cid"),
              (std::vector<std::string>{"DRAW_NO|INTEGER", "EMP_NO|INTEGER", "STN_NO|INTEGER", "END_TIME|TEXT",
                                        "SESSION_NO|REAL", "NOTE|TEXT", "AMOUNT|REAL"}));
    // Passing records in file order; the blank EMP_NO stays empty.
    EXPECT_EQ(rows("SELECT * FROM DRAW"), (std::vector<std::string>{"1|10|3|-|-|-|-", "4|-|5|-|-|-|-"}));
    // The number is stored as an SQLite integer, not a real, so comparisons and joins on it behave
    // as integers.
    EXPECT_EQ(rows("SELECT typeof(DRAW_NO) FROM DRAW LIMIT 1"), std::vector<std::string>{"integer"});
}

// Three moves from the first record leave the cursor on record 3. The unfiltered copy walks all
// four records and must put the cursor back there.
TEST_F(ImportTable, SourceGoesBackToItsRecord)
{
    dm.tblDraw.open();
    dm.tblDraw.first();
    dm.tblDraw.next();
    dm.tblDraw.next();
    ASSERT_EQ(dm.tblDraw.recNo(), 3u);
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");
    EXPECT_EQ(dm.tblDraw.recNo(), 3u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DRAW"), std::vector<std::string>{"4"});
}

TEST_F(ImportTable, EachCopyReplacesTheTableWhole)
{
    // A table of the same name with a different shape is already present. The copy must drop it,
    // not append to it or fail on the column mismatch.
    dm.memDb.exec("CREATE TABLE DRAW (OLD INTEGER); INSERT INTO DRAW VALUES (1)");
    dm.tblDraw.open();
    dm.tblDraw.setFilter("SESSION_NO = 8");
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");
    EXPECT_EQ(rows("SELECT DRAW_NO, STN_NO FROM DRAW"), std::vector<std::string>{"5|6"});
    // No record is in session 9. The copy still leaves an existing, empty DRAW table rather than
    // none.
    dm.tblDraw.setFilter("SESSION_NO = 9");
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");
    EXPECT_TRUE(rows("SELECT * FROM DRAW").empty());
    // Looked up as "draw", so the check does not depend on the case of the name.
    EXPECT_TRUE(tableExists(dm.memDb, "draw"));
}

// Rows are stored in batches: every passing record arrives once, in file
// order, whether it falls in a full batch or in the short last one.
TEST_F(ImportTable, ManyRowsInFileOrder)
{
    // Each round rewrites PMT.DBF with n records and copies it twice, once whole and once
    // filtered.
    for (int n : {31, 32, 33, 70}) {
        std::vector<std::vector<Value>> records;
        // PAY_TYPE is 2 when i is a multiple of 3, and BASE_AMT is null when i is a multiple of 5.
        // For example, i=3 gives 3|2|0.75 and i=5 gives 5|1|-.
        for (int i = 1; i <= n; ++i) records.push_back({F(i), F(i % 3 ? 1 : 2), i % 5 ? F(i * 0.25) : N()});
        writeTable("PMT.DBF", {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"BASE_AMT", 'N', 12, 2}}, records);
        dm.tblPMT.open();
        EXPECT_EQ(importTable(dm.memDb, TdmMain::mtblPMT, dm.tblPMT), "");
        std::vector<std::string> expected;
        for (int i = 1; i <= n; ++i)
            expected.push_back(std::to_string(i) + "|" + (i % 3 ? "1" : "2") + "|" +
                               (i % 5 ? Value::of(i * 0.25).asText() : "-"));
        EXPECT_EQ(rows("SELECT BILL_NO, PAY_TYPE, BASE_AMT FROM PMT"), expected) << n;
        dm.tblPMT.setFilter("PAY_TYPE = 2");
        EXPECT_EQ(importTable(dm.memDb, TdmMain::mtblPMT, dm.tblPMT), "");
        // Multiples of 3 up to n pass the filter, starting at BILL_NO 3. For n=70 that is 23 rows.
        EXPECT_EQ(rows("SELECT COUNT(*), MIN(BILL_NO) FROM PMT"),
                  std::vector<std::string>{std::to_string(n / 3) + "|3"})
            << n;
        // Closing lets the next round's open read the rewritten file and start without the filter.
        dm.tblPMT.close();
    }
}

TEST_F(ImportTable, ErrorsAreReturnedNotRaised)
{
    dm.tblDraw.open();
    std::string errors;
    // sqlite_master cannot be dropped or created by the copy. The failure comes back as text
    // instead of an exception.
    EXPECT_NO_THROW(errors = importTable(dm.memDb, "sqlite_master", dm.tblDraw));
    EXPECT_FALSE(errors.empty());

    // A copy that cannot create its table anew leaves the earlier copy.
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");
    // The table is never opened. The copy reports an error and the 4-row DRAW from the line before
    // stays.
    DbfTable closed("tblClosed", "DRAW.DBF", DbfTable::Mode::ReadOnly);
    EXPECT_NO_THROW(errors = importTable(dm.memDb, "DRAW", closed));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DRAW"), std::vector<std::string>{"4"});
}

// A copy that cannot read its source, or that would hold more rows than its
// bound, raises; the memory table keeps its former rows and the source goes
// back to its record.
TEST_F(ImportTable, FailedReadOrTooManyRowsRaiseAndKeepTheFormerCopy)
{
    dm.tblDraw.open();
    ASSERT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw), "");
    dm.tblDraw.goToRecNo(2);
    dm.tblDraw.setFilter("SESSION_NO = 7");

    // The next read of the file fails with EIO, so the copy throws partway through.
    injectReadError(1, EIO);
    EXPECT_THROW(importTable(dm.memDb, "DRAW", dm.tblDraw), TableReadError);
    // The injected failure was used up by that copy, so later reads succeed.
    EXPECT_FALSE(readErrorPending());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DRAW"), std::vector<std::string>{"4"});

    // Three records of session 7 pass the filter, which is more than the bound of 2. The copy
    // throws with the table name, file and bound in the message.
    EXPECT_EQ(errorOf([&] { importTable(dm.memDb, "DRAW", dm.tblDraw, 2); }),
              "tblDraw: Unable to copy table ./DRAW.DBF into memory: more than 2 records");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DRAW"), std::vector<std::string>{"4"});
    EXPECT_EQ(dm.tblDraw.recNo(), 1u);  // the first passing record, as before the copies

    // A bound equal to the count of passing records is allowed. The failed copies left nothing
    // behind, so three rows replace the four.
    EXPECT_EQ(importTable(dm.memDb, "DRAW", dm.tblDraw, 3), "");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DRAW"), std::vector<std::string>{"3"});
}

// Names from files are quoted: a field name cannot change the statement.
TEST_F(ImportTable, FieldNamesAreQuoted)
{
    // One field name holds a quote, a parenthesis and a comment marker, and the other is an SQL
    // keyword.
    writeTable("ODD.DBF", {{"A\"B);--", 'N', 4, 0}, {"SELECT", 'C', 5, 0}}, {{F(1), T("q")}});
    DbfTable odd("tblOdd", "ODD.DBF", DbfTable::Mode::ReadOnly);
    // Declaring the fields gives them values in the copy. Without this they would be columns only,
    // as in the DRAW test.
    odd.addTypedField("A\"B);--", FieldType::SmallInt);
    odd.addTypedField("SELECT", FieldType::String, 5);
    odd.open();
    // The table name itself holds quotes. It is quoted by doubling each one, as the query on the
    // next line does.
    EXPECT_EQ(importTable(dm.memDb, "Odd \"name\"", odd), "");
    EXPECT_EQ(rows("SELECT * FROM \"Odd \"\"name\"\"\""), std::vector<std::string>{"1|q"});
}

// The whole road in memory: six dBase files copied, the query over the copies.
TEST_F(ImportTable, SixCopiesFeedTheQuery)
{
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}},
               {{F(10), T("CLERK A")}, {F(12), T("CLERK B")}});
    writeTable("SLS.DBF",
               {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"CASH_DRAW", 'N', 2, 0}, {"SESSION_NO", 'N', 5, 0}},
               {{F(500), F(1), F(1), F(7)}, {F(501), F(-1), F(1), F(7)}, {F(502), F(2), F(1), F(7)}});
    writeTable("PMT.DBF", {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"BASE_AMT", 'N', 12, 2}},
               {{F(500), F(1), F(100.25)}, {F(501), F(1), F(-20)}, {F(502), F(1), F(1000)}, {F(500), F(2), F(5)}});
    writeTable("KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}}, {{F(3), F(200)}});
    writeTable("MONEYDROPS.DBF",
               {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               {{F(7), F(0), F(0), F(0)}, {F(7), F(3), F(1), F(30)}});

    dm.tblDraw.open();
    dm.tblDraw.setFilter("EMPTY(END_TIME) AND SESSION_NO = 7");
    EXPECT_EQ(importTable(dm.memDb, TdmMain::mtblDraw, dm.tblDraw), "");
    dm.tblDraw.close();
    dm.tblSLS.open();
    dm.tblSLS.setFilter("SESSION_NO = 7 AND (PAY_TYPE = 1 OR PAY_TYPE = -1)");
    EXPECT_EQ(importTable(dm.memDb, TdmMain::mtblSLS, dm.tblSLS), "");
    dm.tblSLS.close();
    dm.tblPMT.open();
    // The filter mixes AND with the dotted .AND. form. Only bills 500 and 501 with PAY_TYPE 1
    // pass.
    dm.tblPMT.setFilter("PAY_TYPE = 1 AND BILL_NO >= 500 .AND. BILL_NO <= 501");
    EXPECT_EQ(importTable(dm.memDb, TdmMain::mtblPMT, dm.tblPMT), "");
    dm.tblPMT.close();
    // The employee, alert and money-drop copies take every record, with no filter.
    for (auto [table, name] :
         {std::pair{&dm.tblEmp, TdmMain::mtblEmployee}, std::pair{&dm.tblAlerts, TdmMain::mtblKVPOSAlrt},
          std::pair{&dm.tblMoneyDrops, TdmMain::mtblMoneyDrops}}) {
        table->open();
        EXPECT_EQ(importTable(dm.memDb, name, *table), "") << name;
    }

    dm.mqryKVs.open();
    // The query joins the six memory copies, so it reads only what the copies hold.
    ASSERT_EQ(dm.mqryKVs.rowCount(), 1);
    StatusRow r = dm.statusRow(0);
    EXPECT_EQ(r.STN_NO.i, 3);
    EXPECT_EQ(r.DRAW_NO.i, 1);
    // EMP_NO 10 on the draw matches the first employee record.
    EXPECT_EQ(r.EMP_NAME.s, "CLERK A");
    // 100.25 from bill 500 plus -20 from bill 501 gives 80.25. Bill 502 and the PAY_TYPE 2 payment
    // on bill 500 were filtered out before the copy.
    EXPECT_DOUBLE_EQ(r.SUM_CASH.f, 80.25);
    // Taken from the money-drop record for POS 3, draw 1.
    EXPECT_EQ(r.DECL_AMT.f, 30);
    EXPECT_EQ(r.ALRT_VAL.f, 200);
    EXPECT_DOUBLE_EQ(r.NXT_ALRT, 25.125);
}
