// Creating tables, appending, editing, zap, and what other dBase readers make of them.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "store_tables.h"

namespace korvel::test {
namespace {

using Mode = DbfTable::Mode;

const std::vector<FieldSpec> kMoneyDrops = {
    {"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}};
// The header is 161 bytes, and each record is 25 bytes including its flag byte.
constexpr size_t kHeader = 32 + 4 * 32 + 1, kRec = 1 + 5 + 2 + 2 + 15;

class DbfWrite : public FixtureTablesTest {};

// Reads a little-endian 32-bit number, building it from the byte at at + 3 down to the byte at at.
// For example, the bytes 03 00 00 00 give 3.
uint32_t le32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A new table has a dBase III header: version 0x03, the year since 1900 in byte 1, a zero count at
// 4, the header length at 8 to 9 and the record length at 10. Field descriptors of 32 bytes each
// follow from byte 32, with the name NUL-padded to 11 bytes, the type at 11, the width at 16 and
// the decimals at 17. The header ends with '\r', and the file ends with 0x1A.
TEST_F(DbfWrite, CreateAndAppendWriteADbaseIIIFile)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    std::string f = readFile("MONEYDROPS.DBF");
    ASSERT_EQ(f.size(), kHeader + 1);
    EXPECT_EQ(f[0], 0x03);
    EXPECT_GE(static_cast<unsigned char>(f[1]), 124);  // year after 2023
    EXPECT_EQ(le32(f, 4), 0u);
    EXPECT_EQ(static_cast<unsigned char>(f[8]) | static_cast<unsigned char>(f[9]) << 8, kHeader);
    EXPECT_EQ(static_cast<unsigned char>(f[10]), kRec);
    EXPECT_EQ(f.substr(32, 11), std::string("SESSION_NO\0", 11));
    EXPECT_EQ(f[32 + 11], 'N');
    // This is the fourth descriptor, DECL_AMT, so byte 16 holds width 15 and byte 17 holds 3
    // decimals.
    EXPECT_EQ(f[32 + 3 * 32 + 16], 15);
    EXPECT_EQ(f[32 + 3 * 32 + 17], 3);
    EXPECT_EQ(f[kHeader - 1], '\r');
    EXPECT_EQ(f.back(), '\x1a');

    auto t = moneyDropsTable();
    t->open();
    EXPECT_TRUE(t->eof());
    // Numbers are right-aligned in their field width and rounded to the field's decimals, so
    // 12.3456 becomes 12.346. The text "7" is accepted for a numeric field. Values that are null
    // or missing at the end are written as blanks, as the third row shows.
    t->appendRecord({Value::of(1234), Value::of(0), Value::of(0), Value::of(0)});
    t->appendRecord({Value::of(1234.0), Value::of(3), Value::of(-2), Value::of(12.3456)});
    t->appendRecord({Value::of(1234), Value::of(std::string("7")), Value::null()});
    EXPECT_EQ(t->recNo(), 3u);
    // The count in the header is already updated after each append, before the table is closed.
    EXPECT_EQ(le32(readFile("MONEYDROPS.DBF"), 4), 3u);  // right after each append
    t->close();

    f = readFile("MONEYDROPS.DBF");
    ASSERT_EQ(f.size(), kHeader + 3 * kRec + 1);
    EXPECT_EQ(f.substr(kHeader, 3 * kRec),
              "  1234 0 0          0.000"
              "  1234 3-2         12.346"
              "  1234 7                 ");
    EXPECT_EQ(f.back(), '\x1a');

    t->open();
    ASSERT_TRUE(t->last());
    EXPECT_TRUE(t->value("DRAW_NO").isNull());
    t->goToRecNo(2);
    EXPECT_EQ(t->value("DRAW_NO").i, -2);
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 12.346);
    // SESSION_NO has width 5, so it reads as Float and its value is in f.
    EXPECT_DOUBLE_EQ(t->value("SESSION_NO").f, 1234);
}

// The test is skipped when python3 cannot run or the dbfread module does not load, as seen in the
// text that runPython returns.
TEST_F(DbfWrite, IndependentReaderReadsOurTables)
{
    if (runPython("import dbfread").find("Error") != std::string::npos || runPython("print(1)") != "1\n")
        GTEST_SKIP() << "no python3-dbfread";
    ASSERT_TRUE(DbfTable::create("./KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}}));
    DbfTable t("tblKVPOSAlrt", "KVPOSALRT.DBF", Mode::ReadWrite);
    t.open();
    // The table gets 99 rows, with POS_NO running from 1 to 99. Record 12 is then edited to
    // -1500.25.
    for (int pos = 1; pos <= 99; ++pos) t.appendRecord({Value::of(pos), Value::of(0)});
    t.goToRecNo(12);
    t.edit();
    t.setValue("ALRT_VAL", Value::of(-1500.25));
    t.post();
    ASSERT_TRUE(DbfTable::create("./TEXT.DBF", {{"NAME", 'C', 10, 0}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}}));
    DbfTable text("tblText", "TEXT", Mode::ReadWrite);
    text.open();
    // The text field keeps its leading blanks, 1 is stored as a true logical, and the date text is
    // stored as given.
    text.appendRecord({Value::of(std::string("  AB")), Value::of(1), Value::of(std::string("20091201"))});
    text.close();
    t.close();

    int status = -1;
    std::string out = runPython(
        "import dbfread\n"
        "t = dbfread.DBF(\"KVPOSALRT.DBF\")\n"
        "rows = list(t)\n"
        "print(len(rows), t.header.numrecords, [f.name for f in t.fields])\n"
        "print(rows[0][\"POS_NO\"], rows[11][\"POS_NO\"], rows[11][\"ALRT_VAL\"], rows[98][\"POS_NO\"], "
        "rows[98][\"ALRT_VAL\"])\n"
        "r = list(dbfread.DBF(\"TEXT.DBF\"))[0]\n"
        "print(repr(r[\"NAME\"]), r[\"OK\"], r[\"DAY\"])\n",
        &status);
    EXPECT_EQ(status, 0) << out;
    // dbfread's row count matches the header count. Its fields keep their order, the edit is
    // visible, and 0 written as "0.000" reads back as 0.0.
    EXPECT_EQ(out,
              "99 99 ['POS_NO', 'ALRT_VAL']\n"
              "1 12 -1500.25 99 0.0\n"
              "'  AB' True 2009-12-01\n");
}

// Under a filter, the one matching record is edited. While editing, value() shows the pending
// change, so 50 + 30 gives 80. post stores the change and cancel drops the next one. setValue
// outside edit mode throws, and a reopen shows that 80 was kept.
TEST_F(DbfWrite, EditPostAndCancelUnderASelection)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    auto t = moneyDropsTable();
    t->open();
    t->appendRecord({Value::of(1234), Value::of(0), Value::of(0), Value::of(0)});
    t->appendRecord({Value::of(1234), Value::of(3), Value::of(2), Value::of(50.0)});
    t->appendRecord({Value::of(1234), Value::of(12), Value::of(3), Value::of(5.0)});

    t->setFilter("DRAW_NO = 2 AND POS_NO = 3");
    ASSERT_EQ(t->recordCount(), 1);
    t->edit();
    EXPECT_EQ(t->state(), DbfTable::State::Edit);
    t->setValue("DECL_AMT", Value::of(t->value("DECL_AMT").asFloat() + 30));
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 80);
    t->post();
    EXPECT_EQ(t->state(), DbfTable::State::Browse);
    t->edit();
    t->setValue("DECL_AMT", Value::of(1.0));
    t->cancel();
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 80);
    t->setFilter("");
    EXPECT_EQ(t->recordCount(), 3);
    EXPECT_EQ(errorOf([&] { t->setValue("DECL_AMT", Value::of(1.0)); }),
              "tblMoneyDrops: Dataset not in edit or insert mode");
    t->close();

    t->open();
    // Right after setFilter, the table stands on the first matching record, which is why value()
    // is read without any move.
    t->setFilter("DRAW_NO = 2 AND POS_NO = 3");
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 80);
    t->setFilter("DRAW_NO = 3 AND POS_NO = 12");
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 5);
}

// Table a was opened before b appended, yet a's append lands as record 2 and not over b's row, and
// the header count becomes 2.
TEST_F(DbfWrite, AppendAfterAnotherWritersAppend)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    auto a = moneyDropsTable();
    auto b = moneyDropsTable();
    a->open();
    b->open();
    b->appendRecord({Value::of(1), Value::of(1)});
    a->appendRecord({Value::of(2), Value::of(2)});
    EXPECT_EQ(a->recNo(), 2u);
    EXPECT_EQ(le32(readFile("MONEYDROPS.DBF"), 4), 2u);
    a->close();
    a->open();
    EXPECT_EQ(a->recordCount(), 2);
    EXPECT_EQ(a->value("POS_NO").i, 1);
}

// Bytes left behind the end-of-file mark (a count the header states below
// what the file holds) never stay behind an appended record.
TEST_F(DbfWrite, AppendDropsWhatStoodPastTheEndMark)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    // Three records' worth of 'X' is added after the end mark, while the header still counts 0
    // records.
    writeFile("MONEYDROPS.DBF", readFile("MONEYDROPS.DBF") + std::string(3 * kRec, 'X'));
    auto t = moneyDropsTable();
    t->open();
    EXPECT_EQ(t->recordCount(), 0);
    t->appendRecord({Value::of(1), Value::of(1)});
    t->close();
    const std::string f = readFile("MONEYDROPS.DBF");
    // After the append, only 161 + 25 + 1 = 187 bytes remain, so the X bytes are gone and exactly
    // one end mark closes the file.
    ASSERT_EQ(f.size(), kHeader + kRec + 1);
    EXPECT_EQ(f.back(), '\x1a');
}

// A damaged header naming a field twice: a typed field binds the first,
// the one its reads by name meet, so an append lands where it is read.
TEST_F(DbfWrite, TypedFieldOfANameThatStandsTwiceBindsTheFirst)
{
    // The two fields differ only in letter case, so both match the name NAME in a lookup that
    // ignores case.
    writeFile("TWICE.DBF", rawDbf({{"NAME", 'C', 3, 0}, {"name", 'C', 3, 0}}, {}));
    DbfTable t("tblTwice", "TWICE", Mode::ReadWrite);
    t.addTypedField("NAME", FieldType::String);
    t.open();
    EXPECT_EQ(t.typedFields()[0].def, 0);
    t.appendRecord({Value::of(std::string("ABC"))});
    EXPECT_EQ(t.value("NAME").s, "ABC");
}

// A width of 2 with no decimals holds -9 to 99, and a width of 5 holds up to 99999. 1e12 with 3
// decimals needs 17 characters against a width of 15. Text that is not a number, and more values
// than fields, are refused too. None of these appends writes a byte.
TEST_F(DbfWrite, NumberThatDoesNotFitRaises)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    auto t = moneyDropsTable();
    t->open();
    struct Case {
        std::vector<Value> values;
        const char* error;
    } cases[] = {
        {{Value::of(1), Value::of(100)}, "tblMoneyDrops: Value 100 does not fit field 'POS_NO' (width 2)"},
        {{Value::of(1), Value::of(-10)}, "tblMoneyDrops: Value -10 does not fit field 'POS_NO' (width 2)"},
        {{Value::of(123456)}, "tblMoneyDrops: Value 123456 does not fit field 'SESSION_NO' (width 5)"},
        {{Value::of(1), Value::of(1), Value::of(1), Value::of(1e12)},
         "tblMoneyDrops: Value 1000000000000.000 does not fit field 'DECL_AMT' (width 15)"},
        {{Value::of(1), Value::of(std::string("x1"))}, "tblMoneyDrops: 'x1' is not a valid number for field 'POS_NO'"},
        {{Value::of(1), Value::of(1), Value::of(1), Value::of(1), Value::of(1)},
         "tblMoneyDrops: Too many values for the record"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { t->appendRecord(c.values); }), c.error);
    EXPECT_EQ(readFile("MONEYDROPS.DBF").size(), kHeader + 1);  // nothing written

    // These are the largest values that fit each field; "99999999999.999" is exactly 15
    // characters.
    t->appendRecord({Value::of(99999), Value::of(-9), Value::of(99), Value::of(99999999999.999)});
    t->edit();
    EXPECT_NE(errorOf([&] { t->setValue("POS_NO", Value::of(100)); }), "");
    t->post();
    // The refused setValue left the record as it was, so the post writes the values from the
    // append.
    EXPECT_EQ(t->value("POS_NO").i, -9);
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 99999999999.999);
}

// A logical field stores 'T' only for a text that begins with T or Y (any
// case) or a non-zero number: a text that begins with a NUL byte is false.
TEST_F(DbfWrite, LogicalFieldFromTextOrNumber)
{
    ASSERT_TRUE(DbfTable::create("./FLAGS.DBF", {{"OK", 'L', 1, 0}}));
    DbfTable t("tblFlags", "FLAGS", Mode::ReadWrite);
    t.open();
    struct Case {
        Value value;
        char stored;
    } cases[] = {
        {T(std::string("\0T", 2)), 'F'},
        {T(std::string(1, '\0')), 'F'},
        {T(""), 'F'},
        {T("N"), 'F'},
        {T("T"), 'T'},
        {T("yes"), 'T'},
        {I(1), 'T'},
        {I(0), 'F'},
        {N(), ' '},
    };
    for (const Case& c : cases) t.appendRecord({c.value});
    // Record 1 is rewritten with a text that begins with NUL and then Y, and it must stay 'F', as
    // cases[0] expects.
    t.goToRecNo(1);
    t.edit();
    t.setValue("OK", T(std::string("\0Y", 2)));
    t.post();
    t.close();
    const std::string f = readFile("FLAGS.DBF");
    // The header is 32 + 32 + 1 bytes. Each record is 2 bytes, so the stored letter of record i is
    // at header + 2 * i + 1.
    const size_t header = 32 + 32 + 1;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(f[header + 2 * i + 1], cases[i].stored) << i;
}

// Damaged money-drop tables whose fields pass the typed-field check but
// cannot hold what the program writes: refused before the file changes.
TEST_F(DbfWrite, FieldsOfDamagedTablesThatCannotHoldTheValue)
{
    char huge[512];
    // 1e200 needs 201 integer digits plus 255 decimals, far beyond a width of 255. The expected
    // message uses this same formatting, so its text matches.
    std::snprintf(huge, sizeof huge, "%255.255f", 1e200);
    struct Case {
        std::vector<RawField> fields;
        std::vector<Value> values;
        std::string error;
    } cases[] = {
        // an integer field narrower than its 4 bytes, last in the record
        {{{"SESSION_NO", 'N', 5, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}, {"POS_NO", 'I', 1, 0}},
         {Value::of(1), Value::of(2), Value::of(0), Value::of(3)},
         "tblMoneyDrops: Cannot write field 'POS_NO' of table ./MONEYDROPS.DBF: an integer field needs width 4, not 1"},
        {{{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'I', 3, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
         {Value::of(1), Value::null()},
         "tblMoneyDrops: Cannot write field 'POS_NO' of table ./MONEYDROPS.DBF: an integer field needs width 4, not 3"},
        // a number with more decimals than any fixed buffer holds
        {{{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 255, 255}},
         {Value::of(1), Value::of(2), Value::of(3), Value::of(1e200)},
         std::string("tblMoneyDrops: Value ") + huge + " does not fit field 'DECL_AMT' (width 255)"},
    };
    for (const Case& c : cases) {
        // The exact bytes from before are kept to show that a refused append writes nothing at
        // all.
        const std::string before = rawDbf(c.fields, {});
        writeFile("MONEYDROPS.DBF", before);
        auto t = moneyDropsTable();
        t->open();
        EXPECT_EQ(errorOf([&] { t->appendRecord(c.values); }), c.error);
        EXPECT_EQ(readFile("MONEYDROPS.DBF"), before);  // not a byte written
        EXPECT_EQ(t->recordCount(), 0);
    }

    // A table with such a field is not changed by any write, not even emptied.
    std::string narrow =
        rawDbf({{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'I', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               {"    7\x01\x01 1          1.000"});
    writeFile("MONEYDROPS.DBF", narrow);
    {
        auto t = moneyDropsTable();
        t->open();
        const std::string error =
            "tblMoneyDrops: Cannot write field 'POS_NO' of table ./MONEYDROPS.DBF: an integer field needs width 4, not "
            "2";
        EXPECT_EQ(errorOf([&] { t->zap(); }), error);
        EXPECT_EQ(errorOf([&] { t->edit(); }), error);
        EXPECT_EQ(errorOf([&] { t->appendRecord({Value::of(7)}); }), error);
        EXPECT_EQ(readFile("MONEYDROPS.DBF"), narrow);
        EXPECT_EQ(t->recordCount(), 1);
        EXPECT_DOUBLE_EQ(t->value("SESSION_NO").f, 7);  // still read
    }

    // Many decimals that fit are written in full.
    writeFile(
        "MONEYDROPS.DBF",
        rawDbf({{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'I', 4, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 255, 250}},
               {}));
    auto t = moneyDropsTable();
    t->open();
    t->appendRecord({Value::of(1), Value::of(7), Value::of(3), Value::of(1.5)});
    t->close();
    t->open();
    EXPECT_EQ(t->value("POS_NO").i, 7);
    EXPECT_DOUBLE_EQ(t->value("DECL_AMT").f, 1.5);
}

// zap cuts the file back to the header and the end mark, resets the count to 0 and leaves the
// table open for appends.
TEST_F(DbfWrite, ZapEmptiesAndKeepsTheTableOpen)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    auto t = moneyDropsTable();
    t->open();
    for (int i = 0; i < 5; ++i) t->appendRecord({Value::of(1233), Value::of(i)});
    t->zap();
    EXPECT_TRUE(t->active());
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recordCount(), 0);
    std::string f = readFile("MONEYDROPS.DBF");
    EXPECT_EQ(f.size(), kHeader + 1);
    EXPECT_EQ(le32(f, 4), 0u);
    t->appendRecord({Value::of(1234), Value::of(0), Value::of(0), Value::of(0)});
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_DOUBLE_EQ(t->value("SESSION_NO").f, 1234);
}

// A child opens the file and takes a shared flock on it. While the child holds it, zap is refused
// and the table stays unchanged. Once the child exits, zap succeeds. A second open table in this
// process blocks zap in the same way.
TEST_F(DbfWrite, ZapRefusedWhileAnotherProcessHoldsTheFile)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kMoneyDrops));
    auto t = moneyDropsTable();
    t->open();
    t->appendRecord({Value::of(1233), Value::of(1)});

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child uses plain open and flock, without any table, and then waits on the go pipe.
    if (child == 0) {  // another program with the table open
        int fd = open("MONEYDROPS.DBF", O_RDONLY);
        flock(fd, LOCK_SH);
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    char c;
    // Waiting for the child's byte makes sure it holds the lock before zap is tried.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    std::string err = errorOf([&] { t->zap(); });
    EXPECT_EQ(err, "tblMoneyDrops: Cannot empty the table while another program uses it: ./MONEYDROPS.DBF");
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_TRUE(t->active());

    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status;
    // Reaping the child ensures its descriptor is closed, which releases the lock before the next
    // zap.
    waitpid(child, &status, 0);
    EXPECT_NO_THROW(t->zap());
    EXPECT_EQ(t->recordCount(), 0);

    // A second view of the file in this process holds it too.
    DbfTable other("tblOther", "MONEYDROPS", Mode::ReadOnly);
    other.open();
    EXPECT_NE(errorOf([&] { t->zap(); }), "");
    other.close();
    EXPECT_NO_THROW(t->zap());
}

// Each failing create returns false and leaves no file behind. The folder ends up with as many
// entries as DBF_FIXTURES, so nothing was added.
TEST_F(DbfWrite, CreateFails)
{
    EXPECT_FALSE(DbfTable::create("./nosuch/KVPOSALRT.DBF", kMoneyDrops));
    EXPECT_FALSE(DbfTable::create("/proc/KVPOSALRT.DBF", kMoneyDrops));  // not writable, even for root
    // A read-only folder binds every user but root, so as root the check runs as nobody.
    EXPECT_TRUE(withoutWriteRights([] { return !DbfTable::create("./KVPOSALRT.DBF", kMoneyDrops); }));
    // The descriptor has 11 bytes for the name including its ending NUL, so a name may have at
    // most 10 characters, and NAME_TOO_LONG has 13.
    EXPECT_FALSE(DbfTable::create("./BAD.DBF", {{"NAME_TOO_LONG", 'N', 2, 0}}));
    EXPECT_FALSE(DbfTable::create("./BAD.DBF", {{"X", 'N', 0, 0}}));
    EXPECT_FALSE(DbfTable::create("./BAD.DBF", {}));
    EXPECT_FALSE(fs::exists("BAD.DBF"));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), std::distance(fs::directory_iterator(DBF_FIXTURES), {}));
}

// Every write on a read-only table (append, edit and zap) throws the same message.
TEST_F(DbfWrite, ReadOnlyTablesRefuseWrites)
{
    DbfTable t("tblPMT", "PMT0912", Mode::ReadOnly);
    t.open();
    for (auto op : std::vector<std::function<void()>>{[&] { t.appendRecord({}); }, [&] { t.edit(); }, [&] { t.zap(); }})
        EXPECT_EQ(errorOf(op), "tblPMT: Cannot modify a read-only dataset");
}

}  // namespace
}  // namespace korvel::test
