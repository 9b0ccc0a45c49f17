// Tables as files of a shared folder: special files, links, concurrent
// writers, complete creation, names in any letter case.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "store_tables.h"

namespace korvel::test {
namespace {

using Mode = DbfTable::Mode;

// Each record is a one-byte deletion flag followed by 5 + 2 + 2 + 15 field bytes, so 25 bytes, and
// the header is 32 + 4 * 32 + 1 = 161 bytes; the append test below relies on both numbers.
const std::vector<FieldSpec> kDrops = {
    {"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}};

class DbfFiles : public FixtureTablesTest {};

// Three names that look like tables but are not regular files: a FIFO, a link to a device that
// never ends, and a folder. Each is opened in both modes, and each open must throw the same
// message and leave the table inactive.
TEST_F(DbfFiles, SpecialFilesAreRefusedWithoutBlocking)
{
    // A plain read-only open of a FIFO with no writer blocks until a writer comes, so a table open
    // that hung here would never return.
    ASSERT_EQ(::mkfifo("FIFO.DBF", 0666), 0);
    // Reading /dev/zero never reaches an end of file, so an open that read the header through this
    // link would read zero bytes forever.
    fs::create_symlink("/dev/zero", "ZERO.DBF");
    fs::create_directory("DIR.DBF");
    for (const char* name : {"FIFO.DBF", "ZERO.DBF", "DIR.DBF"})
        for (Mode mode : {Mode::ReadOnly, Mode::ReadWrite}) {
            SCOPED_TRACE(name);
            // The expected text carries the "./" that the table puts before a name given without a
            // folder.
            const std::string expected = std::string("Unable to open table: ./") + name;
            // The tests expect childStatus to give 0 when the lambda returns true.
            EXPECT_EQ(childStatus([&] {
                          DbfTable t("t", name, mode);
                          return errorOf([&] { t.open(); }) == expected && !t.active();
                      }),
                      0);
        }
}

// The real table lives in another folder and is reached only through a symbolic link. A read-write
// open through the link must fail, a read-only open may follow it, and creating at the link's path
// must put a new regular file in place of the link.
TEST_F(DbfFiles, OwnTableIsNeverWrittenThroughALink)
{
    fs::create_directory("outside");
    ASSERT_TRUE(DbfTable::create("outside/MONEYDROPS.DBF", kDrops));
    {
        DbfTable t("t", "outside/MONEYDROPS.DBF", Mode::ReadWrite);
        t.open();
        t.appendRecord({Value::of(7), Value::of(1), Value::of(2), Value::of(50.0)});
    }
    // This snapshot of the target is compared at the end, to prove that nothing was written
    // through the link, not even by the create.
    const std::string before = readFile("outside/MONEYDROPS.DBF");
    fs::create_symlink("outside/MONEYDROPS.DBF", "MONEYDROPS.DBF");

    DbfTable drops("tblMoneyDrops", "MONEYDROPS.DBF", Mode::ReadWrite);
    EXPECT_EQ(errorOf([&] { drops.open(); }), "Unable to open table: ./MONEYDROPS.DBF");
    EXPECT_FALSE(drops.active());
    // Also when the name differs in letter case only.
    DbfTable lower("tblMoneyDrops", "moneydrops.dbf", Mode::ReadWrite);
    // The lower-case name still finds the link through the case-insensitive lookup, and the
    // message keeps the name as it was given.
    EXPECT_EQ(errorOf([&] { lower.open(); }), "Unable to open table: ./moneydrops.dbf");

    // Reading through a link stays possible; creating replaces the link.
    DbfTable reader("t", "MONEYDROPS.DBF", Mode::ReadOnly);
    reader.open();
    EXPECT_EQ(reader.recordCount(), 1);
    reader.close();
    // The create goes to the link's path, and afterwards that path must hold a regular file while
    // the target keeps its old bytes.
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kDrops));
    EXPECT_FALSE(fs::is_symlink("MONEYDROPS.DBF"));
    EXPECT_EQ(readFile("outside/MONEYDROPS.DBF"), before);
}

// Four forked processes each append 1000 rows at the same moment. Afterwards the file size, the
// header count and the contents of every row must show that no row was lost, doubled or mixed with
// another.
TEST_F(DbfFiles, ConcurrentAppendsLoseAndTearNoRow)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kDrops));
    DbfTable held("t", "MONEYDROPS.DBF", Mode::ReadOnly);  // a reader holds it open meanwhile
    held.open();
    constexpr int kWriters = 4, kRows = 1000;
    // This pipe is the start barrier. Each child blocks in read until every write end is closed,
    // and then all the reads return at once with end of file.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> writers;
    for (int w = 1; w <= kWriters; ++w) {
        pid_t pid = ::fork();
        // The child closes its inherited write end first. While any write end stays open, the
        // reads never see end of file.
        if (pid == 0) {
            ::close(go[1]);
            ::_exit(childStatus([&] {
                // Each writer opens its table before it waits at the barrier, so only the appends
                // run at the same time.
                DbfTable t("tblMoneyDrops", "MONEYDROPS.DBF", Mode::ReadWrite);
                t.open();
                char c;
                (void)!::read(go[0], &c, 1);  // all start together
                for (int i = 0; i < kRows; ++i)
                    t.appendRecord({Value::of(i), Value::of(w), Value::of(i % 100), Value::of(i * 1.5)});
                return true;
            }));
        }
        writers.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // end of file: every writer starts
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A zero exit status means childStatus returned 0 in that writer, so all 1000 of its
        // appends went through without throwing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const std::string f = readFile("MONEYDROPS.DBF");
    // The expected size is 161 + 4 * 1000 * 25 + 1 = 100162 bytes, where the final byte is the
    // end-of-file mark.
    constexpr size_t kHeader = 32 + 4 * 32 + 1, kRec = 25;
    EXPECT_EQ(f.size(), kHeader + kWriters * kRows * kRec + 1);
    // The record count is stored little-endian at bytes 4 to 7. Only the two low bytes are read
    // here, which is enough because 4000 is less than 65536.
    const uint32_t headerCount = static_cast<unsigned char>(f[4]) | static_cast<unsigned char>(f[5]) << 8;
    EXPECT_EQ(headerCount, static_cast<uint32_t>(kWriters * kRows));

    // Each pair is (writer, row index), and a set keeps only one copy of each pair. Reaching 4000
    // entries means every row is present exactly once. DRAW_NO and DECL_AMT are both derived from
    // the row index, so checking them catches a record stitched together from two different
    // writes.
    std::set<std::pair<int, int>> seen;
    DbfTable t("t", "MONEYDROPS.DBF", Mode::ReadOnly);
    t.open();
    for (bool more = t.first(); more; more = t.next()) {
        const int pos = static_cast<int>(t.value("POS_NO").asInt());
        const int session = static_cast<int>(t.value("SESSION_NO").asInt());
        EXPECT_EQ(t.value("DRAW_NO").asInt(), session % 100);
        // The exact comparison holds because i * 1.5 has at most one decimal, so the field's 3
        // decimals store it without loss (for example 999 * 1.5 = 1498.5).
        EXPECT_EQ(t.value("DECL_AMT").asFloat(), session * 1.5);
        seen.insert({pos, session});
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kRows));
}

// Two read-write views of one file edit the same record, and the second view also appends a row.
// When the first view posts afterwards, it must keep the second view's DRAW_NO and its higher
// record count.
TEST_F(DbfFiles, PostKeepsWhatAnotherWriterStoredMeanwhile)
{
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kDrops));
    DbfTable one("t1", "MONEYDROPS.DBF", Mode::ReadWrite), two("t2", "MONEYDROPS.DBF", Mode::ReadWrite);
    one.open();
    one.appendRecord({Value::of(7), Value::of(1), Value::of(1), Value::of(10.0)});
    two.open();
    one.first();
    // The first view starts its edit before the second view changes the record, so the first
    // view's copy of the record is out of date.
    one.edit();
    one.setValue("DECL_AMT", Value::of(25.0));

    two.first();
    two.edit();
    two.setValue("DRAW_NO", Value::of(9));
    two.post();
    two.appendRecord({Value::of(7), Value::of(2), Value::of(3), Value::of(5.0)});
    // This post comes last, from a view that still holds DRAW_NO 1 and a count of 1.
    one.post();

    DbfTable t("t", "MONEYDROPS.DBF", Mode::ReadOnly);
    t.open();
    EXPECT_EQ(t.recordCount(), 2);
    t.first();
    EXPECT_EQ(t.value("DRAW_NO").asInt(), 9);
    EXPECT_EQ(t.value("DECL_AMT").asFloat(), 25.0);
    const std::string f = readFile("MONEYDROPS.DBF");
    // Byte 4 is the low byte of the count. If it read 1, the late post would have written back its
    // own older count.
    EXPECT_EQ(static_cast<unsigned char>(f[4]), 2);  // the count the other writer wrote stays
}

// Whether thread `tid` of this process is asleep (state S in its stat line).
bool threadSleeps(pid_t tid)
{
    // Opening a missing or unreadable stat file leaves the line empty, and the bounds check below
    // then returns false.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The last ')' is used because the thread's name inside the parentheses may itself contain
    // spaces or ')'. For example, in "1234 (a) b) S 1 ..." the state is the character two places
    // after the final ')'.
    const size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

// Another writer holds the writers' lock, the byte far past any record that
// every writer of the file locks while it changes it. An append waits for it:
// released meanwhile, the append goes through; held on, the append gives up
// after its five seconds with an error and writes nothing.
TEST_F(DbfFiles, WriterWaitsABoundedTimeForTheWritersLock)
{
    using namespace std::chrono_literals;
    ASSERT_TRUE(DbfTable::create("./MONEYDROPS.DBF", kDrops));
    // This is a separate open file description. Locks set with F_OFD_* belong to the description,
    // so this lock conflicts with the table's own lock even though both are in the same process.
    const int other = ::open("MONEYDROPS.DBF", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    auto writersLock = [&](short type) {
        // The empty braces zero every member. F_OFD_SETLK requires l_pid to be 0.
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0x7FFFFFFF00000000;  // where every writer of a table takes it
        fl.l_len = 1;
        // F_OFD_SETLK never waits. It returns false at once if another description holds an
        // overlapping lock.
        return ::fcntl(other, F_OFD_SETLK, &fl) == 0;
    };
    DbfTable t("tblMoneyDrops", "MONEYDROPS.DBF", Mode::ReadWrite);
    t.open();
    const std::string before = readFile("MONEYDROPS.DBF");
    // The thread that runs the append stores its id here, and the main thread polls that id's
    // /proc state.
    std::atomic<pid_t> appender{0};
    auto append = [&] {
        appender = ::gettid();
        // errorOf gives the thrown message, or an empty string when the call succeeds, as the
        // later check for "" relies on.
        return errorOf([&] { t.appendRecord({Value::of(7), Value::of(1), Value::of(2), Value::of(3.0)}); });
    };

    ASSERT_TRUE(writersLock(F_WRLCK));
    const auto start = std::chrono::steady_clock::now();
    auto held = std::async(std::launch::async, append);
    // The 60-second guard turns an append that never returns into a test failure instead of a
    // hang. Releasing the lock first lets the thread finish, because the future's destructor would
    // otherwise wait on it forever.
    if (held.wait_for(60s) != std::future_status::ready) {
        writersLock(F_UNLCK);
        held.wait();
        FAIL() << "the append never gave up";
    }
    EXPECT_EQ(held.get(), "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: locked by another program");
    // The bound sits 0.5 seconds under the five-second wait to leave slack for timer and
    // scheduling jitter.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);  // it waited, and only then gave up
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), before);

    // The id is reset so that the poll below waits for the new thread and does not read the
    // finished one's state.
    appender = 0;
    auto released = std::async(std::launch::async, append);
    // Released once the append sleeps between its tries for the lock.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Once the thread is seen in state S, it is sleeping inside the append's retry loop. Releasing
    // the lock at that point tests that the waiting append sees the release. After 10 seconds the
    // poll gives up and the test carries on anyway.
    while (!(appender != 0 && threadSleeps(appender)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // wait_for(0s) only checks the state and never blocks.
    EXPECT_EQ(released.wait_for(0s), std::future_status::timeout);  // still waiting
    ASSERT_TRUE(writersLock(F_UNLCK));
    EXPECT_EQ(released.get(), "");
    // The count is 1: the refused append added nothing, and the released one added the row.
    EXPECT_EQ(t.recordCount(), 1);
    ::close(other);
}

// Only one open view of a file can hold the claim at a time, whether the other views are in this
// process or another one. Views without the claim can still append, and closing the holder frees
// the claim for the next view.
TEST_F(DbfFiles, OnlyOneOpenHoldsTheClaim)
{
    ASSERT_TRUE(DbfTable::create("./KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}}));
    DbfTable first("a", "KVPOSALRT.DBF", Mode::ReadWrite), second("b", "KVPOSALRT.DBF", Mode::ReadWrite);
    first.open();
    second.open();
    EXPECT_TRUE(first.claimSoleUse());
    EXPECT_FALSE(second.claimSoleUse());
    // A third view, opened in a child, may append but cannot take the claim while the first view
    // holds it.
    EXPECT_EQ(childStatus([] {
                  DbfTable t("c", "KVPOSALRT.DBF", Mode::ReadWrite);
                  t.open();
                  t.appendRecord({Value::of(5)});  // writers are not hindered
                  return !t.claimSoleUse();
              }),
              0);
    first.close();
    EXPECT_TRUE(second.claimSoleUse());
}

// A create that runs out of room must leave no file whose name contains KVPOSALRT. A create that
// succeeds must leave the full table and no extra files beside it.
TEST_F(DbfFiles, CreationAppearsOnlyWhenComplete)
{
    std::vector<std::vector<Value>> rows;
    for (int pos = 1; pos <= 99; ++pos) rows.push_back({Value::of(pos), Value::of(0.0)});
    const std::vector<FieldSpec> fields = {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}};
    // A file-size limit stands for a full disk: the rows do not fit.
    EXPECT_EQ(childStatus([&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  // The soft and hard limits are both 1000 bytes. The table needs 97 header bytes,
                  // plus 99 records of 18 bytes (1782), plus the end mark, which is 1880 bytes.
                  struct rlimit lim {
                      1000, 1000
                  };
                  ::setrlimit(RLIMIT_FSIZE, &lim);
                  return !DbfTable::create("./KVPOSALRT.DBF", fields, rows);
              }),
              0);
    // Any name containing KVPOSALRT after the failed create would be a partly written file that
    // was left behind.
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("KVPOSALRT"), std::string::npos) << e.path();

    ASSERT_TRUE(DbfTable::create("./KVPOSALRT.DBF", fields, rows));
    DbfTable t("t", "KVPOSALRT.DBF", Mode::ReadOnly);
    t.open();
    EXPECT_EQ(t.recordCount(), 99);
    t.last();
    EXPECT_EQ(t.value("POS_NO").asInt(), 99);
    int others = 0;
    for (const auto& e : fs::directory_iterator("."))
        others += e.path().filename().string().starts_with("KVPOSALRT.DBF.");
    EXPECT_EQ(others, 0);
}

}  // namespace
}  // namespace korvel::test
