// The server's own tables as files of a shared folder: a full disk at first
// start, a planted link, a second server on the same folder, servers started
// at the same moment by two users, tables replaced under the running server,
// handles of a share that went away, a folder that fails to answer.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "folder_fault.h"
#include "platform/lock_reach.h"
#include "shared/alert_file.h"
#include "store_fixture.h"

namespace korvel::test {
namespace {

TEST(OwnFiles, FullDiskAtFirstStartLeavesNoShortAlertTable)
{
    TempFolder dir;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        bool created = true;
        try {
            Server s(false);
            struct rlimit lim {
                1000, 1000
            };  // room for the header and some rows only
            ::setrlimit(RLIMIT_FSIZE, &lim);
            created = s.srv.CreateDBFiles();
        } catch (...) {
            created = false;
        }
        ::_exit(created ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("KVPOSALRT"), std::string::npos) << e.path();

    // The next start creates it whole.
    Server s(false);
    ASSERT_TRUE(s.srv.CreateDBFiles());
    EXPECT_EQ(readTable("KVPOSALRT.DBF").size(), 99u);
}

TEST(OwnFiles, PlantedLinkAsMoneyDropsIsNeverFollowed)
{
    TempFolder dir;
    Store store;
    store.write();
    std::filesystem::create_directory("elsewhere");
    writeTable("elsewhere/MONEYDROPS.DBF",
               {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}},
               {{I(3), I(0), I(0), F(0)}, {I(3), I(1), I(2), F(40)}});
    const std::string before = readFile("elsewhere/MONEYDROPS.DBF");
    std::filesystem::create_symlink("elsewhere/MONEYDROPS.DBF", "MONEYDROPS.DBF");

    Server s;
    EXPECT_EQ(errorOf([&] { s.srv.RefreshSession(); }),
              "Unable to open table: ./MONEYDROPS.DBF\rFolder: " + std::filesystem::current_path().string());
    EXPECT_EQ(readFile("elsewhere/MONEYDROPS.DBF"), before);
}

TEST(OwnFiles, SecondServerOnTheFolderIsRefused)
{
    TempFolder dir;
    Store store;
    store.write();
    Server first;
    ASSERT_TRUE(first.srv.ClaimFolder());
    first.srv.RefreshSession();
    writeFile("KVAlert3.alt", "drop\r\n");
    const std::string drops = readFile("MONEYDROPS.DBF");

    Server second;
    EXPECT_FALSE(second.srv.ClaimFolder());
    // Ending, it leaves the folder alone: no reset, no clean-up, no check.
    second.srv.DeleteAllAlertFiles();
    second.srv.Check();
    EXPECT_TRUE(exists("KVAlert3.alt"));
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops);

    // Once the first server has ended, a new one works here.
    first.dm.tblKVPOSAlrt.close();
    Server third;
    EXPECT_TRUE(third.srv.ClaimFolder());
}

namespace fs = std::filesystem;

// Two users of the store's group (as root; otherwise both are this user).
constexpr gid_t kStoreGroup = 4242;
constexpr uid_t kUserA = 64001, kUserB = 64002;

std::string folderLine() { return "\rFolder: " + fs::current_path().string(); }

// A store of one POS over its alert value.
void writeOnePosStore()
{
    Store store;
    store.drawer(1, 10, 1);
    store.cashSale(101, 1, {500});
    store.write();
}

// Makes the working folder the store's shared folder: the store's group,
// group-writable, setgid, not sticky. True when running as root.
bool shareFolderWithTheGroup()
{
    if (::geteuid() != 0) return false;
    if (::chown(".", 0, kStoreGroup) != 0 || ::chmod(".", 02775) != 0) throw std::runtime_error("cannot share");
    return true;
}

// In a child process: become `uid` of the store's group (when root) with the
// usual umask 022.
void becomeUser(bool root, uid_t uid)
{
    if (root) {
        const gid_t g = kStoreGroup;
        if (::setgroups(1, &g) != 0 || ::setgid(kStoreGroup) != 0 || ::setuid(uid) != 0) ::_exit(2);
    }
    ::umask(022);
}

// The declared amounts MONEYDROPS.DBF holds on the disk, as (POS, drawer, amount).
std::set<std::tuple<int, int, double>> dropsOnDisk()
{
    std::set<std::tuple<int, int, double>> out;
    for (const Row& r : readTable("MONEYDROPS.DBF"))
        out.insert({static_cast<int>(r[1].asInt()), static_cast<int>(r[2].asInt()), r[3].asFloat()});
    return out;
}

// Two servers started at the same moment in a store without its own tables,
// twenty times, by two users: exactly one works, and the money drop it
// records is on the disk, in the file the folder holds.
TEST(OwnFiles, TwoServersStartedAtOnceLeaveOneWorkingWithItsDropOnDisk)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempFolder dir;
        writeOnePosStore();
        const bool root = shareFolderWithTheGroup();
        int go[2], done[2], hold[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(done), 0);
        ASSERT_EQ(::pipe(hold), 0);
        pid_t kids[2];
        for (int k = 0; k < 2; ++k) {
            kids[k] = ::fork();
            if (kids[k] == 0) {
                ::close(go[1]);
                ::close(done[0]);
                ::close(hold[1]);
                becomeUser(root, k == 0 ? kUserA : kUserB);
                char c;
                (void)!::read(go[0], &c, 1);  // both released at once
                char result = 'e';
                try {
                    // The start as the main window runs it, then one money drop.
                    TdmMain dm;
                    AlertServer srv(dm);
                    srv.FirstFetch = true;
                    if (srv.CreateDBFiles() && srv.ClaimFolder()) {
                        dm.tblKorvelConfig.open();
                        srv.Check();
                        srv.ChangeDeclaredAmount(1, 1, 100 + k, false);
                        result = static_cast<char>('0' + k);
                    } else {
                        result = srv.Refused ? 'r' : 'f';
                    }
                    (void)!::write(done[1], &result, 1);
                    (void)!::read(hold[0], &c, 1);  // the claim is held until the folder is looked at
                } catch (...) {
                    (void)!::write(done[1], &result, 1);
                }
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(done[1]);
        ::close(hold[0]);
        ::close(go[1]);  // the barrier opens
        std::string results;
        char r;
        while (results.size() < 2 && ::read(done[0], &r, 1) == 1) results += r;
        std::sort(results.begin(), results.end());
        const bool oneWorks = results == "0r" || results == "1r";
        EXPECT_TRUE(oneWorks) << "results: " << results;
        if (oneWorks) {
            const double amount = 100 + (results[0] - '0');
            EXPECT_EQ(dropsOnDisk(), (std::set<std::tuple<int, int, double>>{{0, 0, 0}, {1, 1, amount}}));
        }
        ::close(hold[1]);
        ::close(done[0]);
        for (pid_t kid : kids) ::waitpid(kid, nullptr, 0);
        if (::testing::Test::HasFailure()) break;
    }
}

// User A starts the server in the store's folder; the next day user B of the
// same group starts it there: B works, with A's tables and settings, and the
// files either made can be written by the other.
TEST(OwnFiles, ServerOfAnotherUserOfTheGroupWorksWithTheFilesTheFirstMade)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the server as two users";
    TempFolder dir;
    writeOnePosStore();
    shareFolderWithTheGroup();
    auto runServer = [](uid_t uid, double drop) {
        return childStatus([&] {
            becomeUser(true, uid);
            Server s;
            if (!s.srv.ClaimFolder()) return false;
            s.srv.Check();
            s.srv.ChangeDeclaredAmount(1, 1, drop, false);
            s.srv.Check();                 // still over its alert value of 0
            s.dm.tblKorvelConfig.close();  // saves the settings
            return true;
        });
    };
    ASSERT_EQ(runServer(kUserA, 100), 0);
    for (const char* name : {"KVPOSALRT.DBF", "MONEYDROPS.DBF", "Korvel.db", "KVAlert1.alt"}) {
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0) << name;
        EXPECT_EQ(st.st_uid, kUserA) << name;
        EXPECT_EQ(st.st_gid, kStoreGroup) << name;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << name;
    }
    ASSERT_EQ(runServer(kUserB, 50), 0);
    EXPECT_EQ(dropsOnDisk(), (std::set<std::tuple<int, int, double>>{{0, 0, 0}, {1, 1, 150}}));
    // Files keep their owner and mode; a file B made anew is B's, shared the same way.
    struct stat st {};
    ASSERT_EQ(::stat("MONEYDROPS.DBF", &st), 0);
    EXPECT_EQ(st.st_uid, kUserA);
    ASSERT_EQ(::stat("KVAlert1.alt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// A table replaced under the running server (a restore from a backup: copy,
// then rename over it) is the one the next check reads and the next money
// drop writes; a table removed, or a folder in its place, is an error, and
// the drop is stored nowhere.
TEST(OwnFiles, ReplacedMoneyDropsTableIsTheOneReadAndWritten)
{
    TempFolder dir;
    writeOnePosStore();
    Server s;
    s.srv.Check();
    s.srv.ChangeDeclaredAmount(1, 1, 100, false);
    fs::copy_file("MONEYDROPS.DBF", "backup");
    s.srv.ChangeDeclaredAmount(1, 1, 50, false);
    fs::copy_file("backup", "x");
    fs::rename("x", "MONEYDROPS.DBF");
    s.srv.Check();
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 500, 100, 0}}));
    s.srv.ChangeDeclaredAmount(1, 1, 250, false);
    EXPECT_EQ(dropsOnDisk(), (std::set<std::tuple<int, int, double>>{{0, 0, 0}, {1, 1, 350}}));

    // Removed, then a folder of that name: the drop fails with an error.
    fs::remove("MONEYDROPS.DBF");
    fs::create_directory("MONEYDROPS.DBF");
    EXPECT_EQ(errorOf([&] { s.srv.ChangeDeclaredAmount(1, 1, 10, false); }),
              "Unable to open table: ./MONEYDROPS.DBF" + folderLine());
    EXPECT_NE(errorOf([&] { s.srv.Check(); }), "");
    fs::remove("MONEYDROPS.DBF");
    fs::copy_file("backup", "MONEYDROPS.DBF");
    s.srv.Check();
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 500, 100, 0}}));
}

// An edit of the alert set-up table whose file was replaced meanwhile is not
// stored in the old file: the post fails, and the next check reads the
// folder's file (and says so to whoever shows its rows).
TEST(OwnFiles, ReplacedAlertTableRefusesAPendingEditAndIsReadAgain)
{
    TempFolder dir;
    writeOnePosStore();
    Server s;
    ASSERT_TRUE(s.srv.ClaimFolder());
    int reloads = 0;
    s.srv.AlertTableReopened = [&] { ++reloads; };
    s.srv.Check();
    DbfTable& t = s.dm.tblKVPOSAlrt;
    t.first();
    t.edit();
    t.setValue("ALRT_VAL", Value::of(300.0));
    writeAlertAmounts({{1, 700}});
    fs::copy_file("KVPOSALRT.DBF", "x");
    fs::remove("KVPOSALRT.DBF");
    std::vector<std::pair<int, double>> restored;
    for (int pos = 1; pos <= 99; ++pos) restored.push_back({pos, pos == 1 ? 400.0 : 0.0});
    writeAlertAmounts(restored);  // a new file under the name
    const std::string error = errorOf([&] { t.post(); });
    EXPECT_NE(error.find("Unable to write table: ./KVPOSALRT.DBF: it is no longer the folder's file"),
              std::string::npos)
        << error;
    t.cancel();
    s.srv.Check();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 500, 0, 400}}));
    t.first();
    EXPECT_EQ(t.value("ALRT_VAL").asFloat(), 400);
}

// Once KVPOSALRT.DBF is replaced, the running server claims the new file at
// its next check, so a second server is still refused; a second server that
// came first makes the running one stop working, with an error.
TEST(OwnFiles, ReplacedAlertTableIsClaimedAgain)
{
    TempFolder dir;
    writeOnePosStore();
    auto restore = [] {
        fs::copy_file("KVPOSALRT.DBF", "x");
        fs::rename("x", "KVPOSALRT.DBF");
    };
    {
        Server first;
        ASSERT_TRUE(first.srv.ClaimFolder());
        first.srv.Check();
        restore();
        first.srv.Check();
        Server second;
        EXPECT_FALSE(second.srv.ClaimFolder());
    }
    Server first;
    ASSERT_TRUE(first.srv.ClaimFolder());
    first.srv.Check();
    restore();
    Server second;
    ASSERT_TRUE(second.srv.ClaimFolder());
    const std::string drops = readFile("MONEYDROPS.DBF");
    EXPECT_EQ(errorOf([&] { first.srv.Check(); }),
              std::string("Another Korvel Server is already working in this folder: this one checks no more and "
                          "writes nothing") +
                  folderLine());
    EXPECT_TRUE(first.srv.Refused);
    // Every later check says so (its status text is not updated), and money drops are refused.
    EXPECT_NE(errorOf([&] { first.srv.Check(); }), "");
    EXPECT_NE(errorOf([&] { first.srv.ChangeDeclaredAmount(1, 1, 10, false); }), "");
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops);
}

// The descriptors this process holds on a file of the working folder.
std::vector<int> handlesOf(const std::string& name)
{
    std::vector<int> fds;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.filename() == name) fds.push_back(std::stoi(e.path().filename().string()));
    }
    return fds;
}

// The handles of a share that went away and came back fail (here: closed,
// EBADF): the next check opens the tables again by name and shows the right
// amounts, money drops are stored, and the claim holds again.
TEST(OwnFiles, DeadHandlesAreOpenedAgainByNameAtTheNextCheck)
{
    TempFolder dir;
    writeOnePosStore();
    Server s;
    ASSERT_TRUE(s.srv.ClaimFolder());
    s.srv.Check();
    s.srv.ChangeDeclaredAmount(1, 1, 100, false);
    for (const char* name : {"MONEYDROPS.DBF", "KVPOSALRT.DBF"})
        for (int fd : handlesOf(name)) ::close(fd);
    s.srv.Check();
    EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 500, 100, 0}}));
    s.srv.ChangeDeclaredAmount(1, 1, 50, false);
    EXPECT_EQ(dropsOnDisk(), (std::set<std::tuple<int, int, double>>{{0, 0, 0}, {1, 1, 150}}));
    Server second;
    EXPECT_FALSE(second.srv.ClaimFolder());
}

// The same with the handles failing as a share's do (EIO, ESTALE, ENOTCONN);
// and while the share is away, each check fails with the error it met,
// changing and creating nothing, until the share is back.
TEST(OwnFiles, TablesOfAShareThatWentAwayAreOpenedAgainWhenItIsBack)
{
    for (int err : {EIO, ESTALE, ENOTCONN}) {
        SCOPED_TRACE(systemText(err));
        TempFolder dir;
        writeOnePosStore();
        Server s;
        ASSERT_TRUE(s.srv.ClaimFolder());
        s.srv.Check();
        s.srv.ChangeDeclaredAmount(1, 1, 100, false);
        // The handles held now are dead for good; names fail while the share is away.
        std::set<std::pair<int, ino_t>> dead;
        for (const char* name : {"MONEYDROPS.DBF", "KVPOSALRT.DBF"})
            for (int fd : handlesOf(name)) {
                struct stat st {};
                ::fstat(fd, &st);
                dead.insert({fd, st.st_ino});
            }
        bool away = true;
        FolderFaultGuard fault([&](FolderCall call, const std::string&, int fd) {
            if (call == FolderCall::Fstat) {
                struct stat st {};
                return ::fstat(fd, &st) == 0 && dead.count({fd, st.st_ino}) ? err : 0;
            }
            return away && call != FolderCall::Readdir ? err : 0;
        });
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(".")) before.push_back(e.path().filename().string());
        const std::string drops = readFile("MONEYDROPS.DBF");
        for (int i = 0; i < 2; ++i) {
            const std::string error = errorOf([&] { s.srv.Check(); });
            EXPECT_NE(error.find(systemText(err)), std::string::npos) << error;
            EXPECT_NE(errorOf([&] { s.srv.ChangeDeclaredAmount(1, 1, 5, false); }), "");
        }
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(".")) after.push_back(e.path().filename().string());
        EXPECT_EQ(after, before);
        EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops);

        away = false;
        s.srv.Check();
        EXPECT_EQ(s.rows(), (std::vector<std::vector<double>>{{1, 1, 500, 100, 0}}));
        s.srv.ChangeDeclaredAmount(1, 1, 50, false);
        EXPECT_EQ(dropsOnDisk(), (std::set<std::tuple<int, int, double>>{{0, 0, 0}, {1, 1, 150}}));
    }
}

// A folder that fails to answer at the start is no folder without tables:
// nothing is created, and the error says what it met.
TEST(OwnFiles, FailedLookupAtTheStartCreatesNothing)
{
    TempFolder dir;
    writeOnePosStore();
    for (FolderCall call : {FolderCall::Lstat, FolderCall::Opendir, FolderCall::Readdir}) {
        FolderFaultGuard fault(failEvery(call, EIO));
        TdmMain dm;
        AlertServer srv(dm);
        const std::string error = errorOf([&] { srv.CreateDBFiles(); });
        EXPECT_TRUE(error.ends_with("Input/output error" + folderLine())) << error;
    }
    EXPECT_FALSE(exists("KVPOSALRT.DBF"));
    EXPECT_FALSE(exists("MONEYDROPS.DBF"));
    Server s;
    EXPECT_TRUE(exists("KVPOSALRT.DBF"));
}

// The server's messages about the folder's files name the folder once, after
// their own text: a missing back-office table, the settings file.
TEST(OwnFiles, ServerMessagesNameTheFolderOnce)
{
    TempFolder dir;
    Server s;
    EXPECT_EQ(errorOf([&] { s.srv.Check(); }),
              "Table does not exist.\rFile or directory does not exist.\rFile: ./CONFIG.DBF" + folderLine());
    writeFile("Korvel.db", "ACS0");
    s.dm.tblKorvelConfig.close();
    const std::string error = errorOf([&] { s.dm.tblKorvelConfig.open(); });
    EXPECT_TRUE(error.starts_with("Invalid signature") || error.starts_with("Cannot read")) << error;
    fs::remove("Korvel.db");
    fs::create_directory("Korvel.db");
    EXPECT_EQ(errorOf([&] { s.dm.tblKorvelConfig.open(); }),
              "Cannot create file. FileName = Korvel.db - Native error: 10104" + folderLine());
    // The client's messages stay as they are.
    TdmMain client;
    EXPECT_EQ(errorOf([&] { client.tblKorvelConfig.open(); }),
              "Cannot create file. FileName = Korvel.db - Native error: 10104");
}

// On a share whose locks stay on this machine the server says so, once, at
// its start; elsewhere it says nothing.
TEST(OwnFiles, FolderThatCannotBeGuardedIsNamedAtTheStart)
{
    TempFolder dir;
    writeOnePosStore();
    {
        Server s;
        ASSERT_TRUE(s.srv.ClaimFolder());
        EXPECT_EQ(s.srv.FolderGuardMessage(), "");
    }
    setLockReachProbe([](int) { return std::optional<LockReach>(LockReach{false, "fuse.sshfs"}); });
    Server s;
    ASSERT_TRUE(s.srv.ClaimFolder());
    setLockReachProbe(nullptr);
    EXPECT_EQ(s.srv.FolderGuardMessage(),
              "The data folder " + fs::current_path().string() +
                  " is on a share (fuse.sshfs) whose locks stay on this machine: a second Korvel Server started on it "
                  "from another machine is not refused, and the two lose each other's writes. Run one Korvel Server "
                  "only, on the machine that holds the folder");
}

// Where the share refuses links, every POS still gets its alert, and a
// pending one is never replaced.
TEST(OwnFiles, AlertsWithoutLinks)
{
    TempFolder dir;
    Store store;
    for (int pos = 1; pos <= 3; ++pos) {
        store.drawer(pos, 10, pos);
        store.cashSale(100 + pos, pos, {500});
    }
    store.write();
    FolderFaultGuard fault(failEvery(FolderCall::Link, EPERM));
    Server s;
    s.srv.RefreshSession();  // a new session: every alert file goes
    writeFile("KVAlert2.alt", "pending\r\n");
    s.srv.CheckTrays();
    EXPECT_EQ(readFile("KVAlert1.alt"), "CLERK A, it's time to drop some CASH from Tray #1\r\n");
    EXPECT_EQ(readFile("KVAlert2.alt"), "pending\r\n");
    EXPECT_EQ(readFile("KVAlert3.alt"), "CLERK A, it's time to drop some CASH from Tray #3\r\n");
}

}  // namespace
}  // namespace korvel::test
