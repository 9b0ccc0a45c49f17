// Alert messages: the template rule, message files, forced alerts, clearing
// alert files, and money drops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shared/alert_file.h"
#include "store_fixture.h"

namespace korvel::test {
namespace {

// One row of the template table: the template, name and drawer number given to fillTemplate, and
// the text it must return.
struct TemplateCase {
    const char* tmpl;
    const char* name;
    const char* tray;
    const char* expected;
};

// gtest prints a failing parameter through this; only the expected text is shown.
void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.expected; }

class TemplateRule : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateRule, Fills)
{
    const TemplateCase& c = GetParam();
    EXPECT_EQ(fillTemplate(c.tmpl, c.name, c.tray), c.expected);
}

// Placeholders match in any letter case, and unknown ones such as <Other> stay as written. In
// "<EmpName<EmpName>>" only the inner placeholder is complete, so with "A" the result is
// "<EmpNameA>". Test names are "case" plus the index, because the expected texts are not valid
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateRule,
    ::testing::Values(TemplateCase{"<EmpName>, it's time to drop some CASH from Tray #<TrayNo>", "CLERK A", "3",
                                   "CLERK A, it's time to drop some CASH from Tray #3"},
                      TemplateCase{"<TRAYNO>/<trayno>", "X", "3", "3/3"},
                      TemplateCase{"<empname>|<EMPNAME>|<EmPnAmE>", "Al", "1", "Al|Al|Al"},
                      // The drawer number goes in after the name: a placeholder inside the name is filled too.
                      TemplateCase{"Hi <EmpName>", "Bo <trayno>", "7", "Hi Bo 7"},
                      // Inserted text is not searched again in the same step.
                      TemplateCase{"<EmpName>", "<EmpName>", "1", "<EmpName>"},
                      TemplateCase{"<EmpName<EmpName>>", "A", "1", "<EmpNameA>"}, TemplateCase{"", "A", "1", ""},
                      TemplateCase{"Line <EmpName>\r\nTray <TrayNo> <Other>", "Cy", "-2", "Line Cy\r\nTray -2 <Other>"},
                      TemplateCase{"<EmpName> <TrayNo>", "", "", " "}),
    [](const ::testing::TestParamInfo<TemplateCase>& i) { return "case" + std::to_string(i.index); });

// Numbers are padded to three digits, and wider ones are kept whole. -1 comes out as 4294967295,
// so the number is taken as an unsigned 32-bit value.
TEST(PosMessageFileName, ZeroPaddedUnsignedNumber)
{
    EXPECT_EQ(posMessageFileName(0), "POSMSG.000");
    EXPECT_EQ(posMessageFileName(5), "POSMSG.005");
    EXPECT_EQ(posMessageFileName(42), "POSMSG.042");
    EXPECT_EQ(posMessageFileName(123), "POSMSG.123");
    EXPECT_EQ(posMessageFileName(1234), "POSMSG.1234");
    EXPECT_EQ(posMessageFileName(-1), "POSMSG.4294967295");
}

// Members are built in declaration order, so the folder exists before the server is made.
class Messages : public ::testing::Test {
protected:
    TempFolder dir;
    Server s{false};
};

// An existing alert file counts as pending, so the second message is dropped rather than appended
// or overwritten. Each message ends in CRLF.
TEST_F(Messages, WrittenOnceWhileAbsent)
{
    s.srv.WriteAlertMessage(4, "first");
    EXPECT_EQ(readFile("KVAlert4.alt"), "first\r\n");
    s.srv.WriteAlertMessage(4, "second");
    EXPECT_EQ(readFile("KVAlert4.alt"), "first\r\n");
}

// With setTemplate's second argument true, messages go to POSMSG files named as tested above, and
// no KVAlert file is written.
TEST_F(Messages, UseZBWritesPosMessageFiles)
{
    s.setTemplate("x", true);
    for (int pos : {5, 42, 123, 1234}) s.srv.WriteAlertMessage(pos, "m");
    for (const char* name : {"POSMSG.005", "POSMSG.042", "POSMSG.123", "POSMSG.1234"})
        EXPECT_EQ(readFile(name), "m\r\n");
    EXPECT_FALSE(exists("KVAlert5.alt"));
}

// An empty template still writes a file holding only CRLF. That file blocks "again" like any
// pending alert. A two-line template keeps its inner CRLF and gets one more at the end.
TEST_F(Messages, EmptyAndTwoLineTemplates)
{
    s.srv.WriteAlertMessage(1, fillTemplate("", "A", "1"));
    EXPECT_EQ(readFile("KVAlert1.alt"), "\r\n");
    s.srv.WriteAlertMessage(1, "again");
    EXPECT_EQ(readFile("KVAlert1.alt"), "\r\n");
    s.srv.WriteAlertMessage(2, fillTemplate("<EmpName>\r\nTray <TrayNo>", "A", "1"));
    EXPECT_EQ(readFile("KVAlert2.alt"), "A\r\nTray 1\r\n");
}

// A link planted as an alert file is no pending alert: the message takes its
// place, and its target is never written.
TEST_F(Messages, PlantedLinkIsNeverFollowed)
{
    // One link points at an existing file and one at a missing one, so both the overwrite case and
    // the create case are covered.
    writeFile("target.txt", "precious");
    std::filesystem::create_symlink("target.txt", "KVAlert4.alt");
    std::filesystem::create_symlink("nowhere.txt", "KVAlert5.alt");
    s.srv.WriteAlertMessage(4, "message");
    s.srv.WriteAlertMessage(5, "message");
    EXPECT_EQ(readFile("target.txt"), "precious");
    EXPECT_FALSE(exists("nowhere.txt"));
    for (const char* name : {"KVAlert4.alt", "KVAlert5.alt"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
        EXPECT_EQ(readFile(name), "message\r\n") << name;
    }
}

// With no current row, the name and drawer number are empty. The default template then ends in
// "#", and the file is numbered for POS 0.
TEST_F(Messages, ForcedAlertWithoutCurrentRow)
{
    s.srv.ForceAlert();  // the query was never run
    EXPECT_EQ(readFile("KVAlert0.alt"), ", it's time to drop some CASH from Tray #\r\n");
    s.setTemplate("<EmpName>#<TrayNo>", true);
    s.srv.ForceAlert();
    EXPECT_EQ(readFile("POSMSG.000"), "#\r\n");
}

// Each POS takes 10 against an alert amount of 1000, so Check writes nothing. setCurrent(1)
// selects the second row (drawer 2 at POS 3), and ForceAlert writes it anyway. The second
// ForceAlert, with another template, finds the file pending and leaves it as it was.
TEST(ForcedAlert, WritesTheSelectedRowWhateverItsAmounts)
{
    TempFolder dir;
    Store store;
    store.drawer(1, 10, 1);
    store.drawer(2, 11, 3);
    store.cashSale(101, 1, {10});
    store.cashSale(102, 2, {10});
    store.write();
    writeAlertAmounts({{1, 1000}, {3, 1000}});
    Server s;
    s.srv.Check();
    ASSERT_EQ(s.dm.mqryKVs.rowCount(), 2);
    EXPECT_FALSE(exists("KVAlert3.alt"));
    s.dm.mqryKVs.setCurrent(1);
    s.srv.ForceAlert();
    EXPECT_EQ(readFile("KVAlert3.alt"), "CLERK B, it's time to drop some CASH from Tray #2\r\n");
    s.setTemplate("other");
    s.srv.ForceAlert();
    EXPECT_EQ(readFile("KVAlert3.alt"), "CLERK B, it's time to drop some CASH from Tray #2\r\n");
}

// Matching ignores case and accepts any middle part, even none (KVAlert.alt), and a read-only file
// is deleted too. Hidden files, POSMSG files, extra prefixes or suffixes, and folders are kept.
TEST(DeleteAllAlertFiles, DeletesEveryMatchingFileButNoFolder)
{
    TempFolder dir;
    Server s(false);
    s.srv.DeleteAllAlertFiles();  // nothing to delete

    for (const char* f : {"KVAlert3.alt", "KVAlert7.alt", "KVAlertX.alt", "KVAlert.alt", "kvalert12.ALT",
                          ".KVAlert8.alt", "POSMSG.003", "KVAlert3.alt.bak", "XKVAlert3.alt"})
        writeFile(f, "x");
    ::chmod("KVAlert7.alt", 0444);
    std::filesystem::create_directory("KVAlert9.alt");
    s.srv.DeleteAllAlertFiles();

    for (const char* gone : {"KVAlert3.alt", "KVAlert7.alt", "KVAlertX.alt", "KVAlert.alt", "kvalert12.ALT"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const char* kept : {".KVAlert8.alt", "POSMSG.003", "KVAlert3.alt.bak", "XKVAlert3.alt", "KVAlert9.alt"})
        EXPECT_TRUE(exists(kept)) << kept;
}

// Each test starts from the default store written to its own folder.
class MoneyDrops : public ::testing::Test {
protected:
    TempFolder dir;
    Store store;
    void SetUp() override { store.write(); }
};

// Drops without the correction flag add (50 + 30 = 80), and a correction replaces (20). A later
// drop adds again: 20 - 25 = -5. The first drop also removes the pending alert file. Row 0 is
// already present after RefreshSession, so the first drop lands in row 1.
TEST_F(MoneyDrops, DropsAddAndCorrectionsReplace)
{
    Server s;
    s.srv.RefreshSession();
    writeFile("KVAlert3.alt", "pending\r\n");
    s.srv.ChangeDeclaredAmount(3, 2, 50, false);
    EXPECT_FALSE(exists("KVAlert3.alt"));
    s.srv.ChangeDeclaredAmount(3, 2, 30, false);
    std::vector<Row> rows = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].asInt(), 7);
    EXPECT_EQ(rows[1][1].asInt(), 3);
    EXPECT_EQ(rows[1][2].asInt(), 2);
    EXPECT_EQ(rows[1][3].asFloat(), 80.0);
    s.srv.ChangeDeclaredAmount(3, 2, 20, true);
    EXPECT_EQ(readTable("MONEYDROPS.DBF")[1][3].asFloat(), 20.0);
    s.srv.ChangeDeclaredAmount(3, 2, -25, false);
    EXPECT_EQ(readTable("MONEYDROPS.DBF")[1][3].asFloat(), -5.0);

    // A correction for a drawer without a row appends one.
    s.srv.ChangeDeclaredAmount(3, 4, 12.346, true);
    rows = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][3].asFloat(), 12.346);
    // POS 0, drawer 0 is the marker row.
    s.srv.ChangeDeclaredAmount(0, 0, 9, false);
    rows = readTable("MONEYDROPS.DBF");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].asInt(), 7);
    EXPECT_EQ(rows[0][3].asFloat(), 9.0);
    // The table is unfiltered afterwards.
    EXPECT_EQ(s.dm.tblMoneyDrops.filter(), "");
    EXPECT_EQ(s.dm.tblMoneyDrops.recordCount(), 3);
}

// Only KVAlert files are cleared by a drop, so a pending POSMSG file survives.
TEST_F(MoneyDrops, PosMessageFileStays)
{
    Server s;
    s.srv.RefreshSession();
    writeFile("POSMSG.005", "pending\r\n");
    s.srv.ChangeDeclaredAmount(5, 1, 10, false);
    EXPECT_TRUE(exists("POSMSG.005"));
}

// Without RefreshSession the call throws before touching either the alert file or the table.
TEST_F(MoneyDrops, ClosedTableFailsAndChangesNothing)
{
    Server s;
    writeFile("KVAlert3.alt", "pending\r\n");
    EXPECT_THROW(s.srv.ChangeDeclaredAmount(3, 2, 50, false), Error);
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_TRUE(readTable("MONEYDROPS.DBF").empty());
}

// The failed second drop leaves row 1 at the earlier 50. The table is back in Browse with no
// filter, and the alert file written after the first drop is still there.
TEST_F(MoneyDrops, FailedWriteLeavesTheTableUnfiltered)
{
    Server s;
    s.srv.RefreshSession();
    s.srv.ChangeDeclaredAmount(3, 2, 50, false);
    writeFile("KVAlert3.alt", "pending\r\n");
    EXPECT_THROW(s.srv.ChangeDeclaredAmount(3, 2, 1e12, false), Error);  // too wide for the field
    EXPECT_EQ(s.dm.tblMoneyDrops.filter(), "");
    EXPECT_EQ(s.dm.tblMoneyDrops.state(), DbfTable::State::Browse);
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_EQ(readTable("MONEYDROPS.DBF")[1][3].asFloat(), 50.0);
}

}  // namespace
}  // namespace korvel::test
