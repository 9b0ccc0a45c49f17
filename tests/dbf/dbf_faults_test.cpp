// What happens to the file under a table: reads that fail, a file cut short,
// a disk that fills during a write, a sparse tail without its end byte.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/file_io.h"
#include "store_tables.h"

namespace korvel::test {
namespace {

using Mode = DbfTable::Mode;

const std::vector<FieldSpec> kDrops = {
    {"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}};
constexpr size_t kHeader = 32 + 4 * 32 + 1, kRec = 25;

class DbfFaults : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::vector<Row> rows;
        for (int i = 0; i < 40; ++i) rows.push_back({I(7), I(i % 9), I(i), F(i * 10.5)});
        writeTable("MONEYDROPS.DBF", kDrops, rows);
    }
    void TearDown() override
    {
        injectReadError(0, 0);
        TempFolderTest::TearDown();
    }
};

// Every operation that reads the file, with a read error at each of its
// reads in turn: it raises, the file stays as it was, and the same table
// then does it right, as if the failed read had never been.
TEST_F(DbfFaults, EveryReadThatFailsRaisesAndDecidesNothing)
{
    struct Case {
        const char* what;
        std::function<std::string(DbfTable&)> run;  // what the operation found
    } cases[] = {
        {"first record after open", [](DbfTable& t) { return t.value("DRAW_NO").asText(); }},
        {"count", [](DbfTable& t) { return std::to_string(t.recordCount()); }},
        {"count under a selection",
         [](DbfTable& t) {
             t.setFilter("POS_NO = 3");
             return std::to_string(t.recordCount());
         }},
        {"first and next under a selection",
         [](DbfTable& t) {
             t.setFilter("POS_NO = 4");
             std::string seen;
             for (bool more = t.first(); more; more = t.next()) seen += t.value("DRAW_NO").asText() + " ";
             return seen;
         }},
        {"last", [](DbfTable& t) { return t.last() ? t.value("DECL_AMT").asText() : "none"; }},
        {"scan",
         [](DbfTable& t) {
             double sum = 0;
             t.scan([&](const char* r) { sum += decodeField(t.fieldDefs()[3], r).asFloat(); });
             return Value::of(sum).asText();
         }},
        {"go to a record",
         [](DbfTable& t) {
             t.goToRecNo(30);
             return std::to_string(t.recNo());
         }},
        {"append",
         [](DbfTable& t) {
             t.appendRecord({I(7), I(1), I(99), F(1.0)});
             return std::to_string(t.recNo());
         }},
        {"edit and post",
         [](DbfTable& t) {
             t.goToRecNo(5);
             t.edit();
             t.setValue("DECL_AMT", F(2.5));
             t.post();
             return t.value("DECL_AMT").asText();
         }},
    };
    const std::string original = readFile("MONEYDROPS.DBF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("MONEYDROPS.DBF", original);
        std::string expected;
        {
            auto t = moneyDropsTable();
            t->open();
            expected = c.run(*t);
        }
        const std::string done = readFile("MONEYDROPS.DBF");
        unsigned long reads = 1;
        for (;; ++reads) {
            ASSERT_LT(reads, 50u);
            writeFile("MONEYDROPS.DBF", original);
            auto t = moneyDropsTable();
            t->open();
            injectReadError(reads, EIO);
            std::string found, error;
            try {
                found = c.run(*t);
            } catch (const TableReadError& e) {
                error = e.what();
            }
            if (readErrorPending()) {  // no read left to fail: it ran as without an error
                injectReadError(0, 0);
                EXPECT_EQ(found, expected);
                EXPECT_EQ(readFile("MONEYDROPS.DBF"), done);
                break;
            }
            EXPECT_EQ(error, "tblMoneyDrops: Unable to read table: ./MONEYDROPS.DBF: Input/output error")
                << "read " << reads << " found " << found;
            EXPECT_EQ(readFile("MONEYDROPS.DBF"), original) << "read " << reads;
            EXPECT_EQ(c.run(*t), expected) << "again after read " << reads;
        }
        EXPECT_GT(reads, 1u);  // at least one read was made to fail
    }
}

// A table cut short while open (": > MONEYDROPS.DBF"): an append or a post
// refuses and writes nothing, where it would leave a header of zeros.
TEST_F(DbfFaults, WritesToAFileShorterThanItsHeaderAreRefused)
{
    const std::string original = readFile("MONEYDROPS.DBF");
    const std::string shorter =
        "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: the file is shorter than its header";
    const std::string gone =
        "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: the record is no longer in the file";
    struct Case {
        size_t keep;  // bytes left of the file
        bool post;
        std::string error;
    } cases[] = {
        {0, false, shorter},
        {0, true, shorter},
        {7, false, shorter},
        {kHeader - 1, false, shorter},
        {kHeader - 1, true, shorter},
        {kHeader + 1, true, gone},              // the edited record is gone, the header is there
        {kHeader + 20 * kRec + 3, true, gone},  // cut inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keep) + (c.post ? " post" : " append"));
        writeFile("MONEYDROPS.DBF", original);
        auto t = moneyDropsTable();
        t->open();
        t->goToRecNo(21);
        t->edit();
        t->setValue("DECL_AMT", F(1.0));
        ASSERT_EQ(::truncate("MONEYDROPS.DBF", static_cast<off_t>(c.keep)), 0);
        const std::string cut = readFile("MONEYDROPS.DBF");
        if (c.post)
            EXPECT_EQ(errorOf([&] { t->post(); }), c.error);
        else
            EXPECT_EQ(errorOf([&] { t->appendRecord({I(7), I(1), I(1), F(100.0)}); }), c.error);
        EXPECT_EQ(readFile("MONEYDROPS.DBF"), cut);
    }
}

// The space runs out at each byte of an append or a post in turn (a file
// size limit in a child process): the write fails and the file is as it was,
// length, header and records; with room again the row is stored once.
TEST_F(DbfFaults, WriteThatRunsOutOfSpaceLeavesTheFileAsItWas)
{
    const std::string original = readFile("MONEYDROPS.DBF");
    const off_t size = static_cast<off_t>(original.size());
    const off_t record21 = static_cast<off_t>(kHeader + 20 * kRec);
    struct Op {
        bool post;
        off_t limitFrom;  // the file may grow to this, then one byte more each round
        size_t bytes;     // bytes of the write that can fail
    } ops[] = {{false, size, kRec}, {true, record21, kRec}};
    for (const Op& op : ops) {
        for (size_t k = 0; k <= op.bytes; ++k) {
            SCOPED_TRACE((op.post ? "post, limit +" : "append, limit +") + std::to_string(k));
            writeFile("MONEYDROPS.DBF", original);
            const off_t limit = op.limitFrom + static_cast<off_t>(k);
            const int status = childStatus([&] {
                auto t = moneyDropsTable();
                t->open();
                if (op.post) {
                    t->goToRecNo(21);
                    t->edit();
                    t->setValue("DECL_AMT", F(-12345678.125));
                    t->setValue("POS_NO", I(-9));
                }
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit fsize {
                    static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)
                };
                if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) return false;
                const std::string error = errorOf([&] {
                    op.post ? t->post() : t->appendRecord({I(7), I(-9), I(99), F(-12345678.125)});
                });
                return error == "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: File too large";
            });
            if (k < op.bytes) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(readFile("MONEYDROPS.DBF"), original);
            } else {
                EXPECT_EQ(status, 1);  // room enough: stored
                auto t = moneyDropsTable();
                t->open();
                EXPECT_EQ(t->recordCount(), op.post ? 40 : 41);
                t->setFilter("POS_NO = -9");
                EXPECT_EQ(t->recordCount(), 1);
                EXPECT_EQ(t->value("DECL_AMT").asFloat(), -12345678.125);
            }
        }
    }
}

// A table without its end byte whose file goes on as a sparse tail of zeros
// (truncate -s 1G): the records are those the header counts. Records past
// the count that a writer appended before updating the header still count.
TEST_F(DbfFaults, RecordsPastTheHeaderCountEndAtTheFirstThatIsNoRecord)
{
    const size_t header = 32 + 2 * 32 + 1, rec = 30;
    const std::string three =
        rawDbf({{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}}, {"  10CLERK A", "  11CLERK B", "  12CLERK C"});
    // The first `records` records, without the end byte, under a header counting `count`.
    auto table = [&](size_t records, uint32_t count) {
        std::string f = three.substr(0, header + records * rec);
        f[4] = static_cast<char>(count);
        return f;
    };
    const std::string live = " " + std::string(rec - 1, 'x'), deleted = "*" + std::string(rec - 1, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        off_t extendTo;  // a sparse tail of zeros up to this size
        int passing;
        uint32_t last;
    } cases[] = {
        {"sparse tail", table(3, 3), off_t{1} << 30, 3, 3},
        {"sparse tail after a record past the count", table(3, 2), off_t{1} << 30, 3, 3},
        {"records past the count, one deleted", table(3, 1) + deleted + live + "\x1a", 0, 4, 5},
        {"end byte, then blanks", table(3, 3) + "\x1a" + std::string(5 * rec, ' '), 0, 3, 3},
        {"a count past the records", table(3, 9), 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("EMPLOYEE.DBF", c.bytes);
        if (c.extendTo) {
            ASSERT_EQ(::truncate("EMPLOYEE.DBF", c.extendTo), 0);
        }
        DbfTable t("tblEmp", "EMPLOYEE", Mode::ReadOnly);
        t.open();
        EXPECT_EQ(t.recordCount(), c.passing);
        ASSERT_TRUE(t.last());
        EXPECT_EQ(t.recNo(), c.last);
    }
}

}  // namespace
}  // namespace korvel::test
