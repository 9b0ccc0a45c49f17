// "Korvel.db" and the alert files as files of a shared folder: special files,
// sizes, letter case, other users, full disks and leftovers of killed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/settings_file.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "work_folder.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

const std::string kOpenError = "Cannot open file. FileName = Korvel.db, Mode = 32 - Native error: 10105";
const std::string kCreateError = "Cannot create file. FileName = Korvel.db - Native error: 10104";
constexpr uid_t kNobody = 65534;

SettingsTableData table(int32_t redAlert)
{
    SettingsTableData t;
    t.fields = makeSettingsFields(t.objectCounter);
    t.records.push_back({600, 600, redAlert, "<EmpName>, drop some cash", false});
    return t;
}

void save(const std::string& name, int32_t redAlert) { saveSettingsFile(name, table(redAlert), 0, 0, 1048576); }

// Runs `fn` in a child process (as `nobody` when `asNobody`) with its memory
// limited; true when it returned true.
bool inChild(const std::function<bool()>& fn, bool asNobody = false)
{
    return childStatus(fn, {asNobody ? ChildRun::Nobody : ChildRun::SameUser, true}) == 0;
}

// Sets a file's times `seconds` into the past.
void age(const std::string& name, int seconds)
{
    struct timeval tv[2];
    ::gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec -= seconds;
    tv[1] = tv[0];
    ::lutimes(name.c_str(), tv);
}

class FolderFiles : public TempFolderTest {};

}  // namespace

TEST_F(FolderFiles, SettingsFileThatIsNoRegularFileIsAnOpenError)
{
    ASSERT_EQ(::mkfifo("fifo", 0666), 0);
    fs::create_symlink("fifo", "Korvel.db");
    EXPECT_TRUE(inChild([] { return errorOf([] { loadSettingsFile("Korvel.db"); }) == kOpenError; }));
    fs::remove("Korvel.db");
    fs::create_symlink("/dev/zero", "Korvel.db");
    EXPECT_TRUE(inChild([] { return errorOf([] { loadSettingsFile("Korvel.db"); }) == kOpenError; }));
    fs::remove("Korvel.db");
    // A regular file far larger than any settings file is not read.
    writeFile("Korvel.db", std::string(3 << 20, 'A'));
    EXPECT_EQ(errorOf([] { loadSettingsFile("Korvel.db"); }), kOpenError);

    // A save never replaces a special file.
    fs::remove("Korvel.db");
    ASSERT_EQ(::mkfifo("Korvel.db", 0666), 0);
    EXPECT_TRUE(inChild([] { return errorOf([] { save("Korvel.db", 50); }) == kCreateError; }));
    EXPECT_TRUE(fs::is_fifo("Korvel.db"));
    // Through the table: the open fails with the usual text and keeps the rows.
    EXPECT_TRUE(inChild([] {
        TdmMain dm;
        return errorOf([&] { dm.tblKorvelConfig.open(); }) == kOpenError && !dm.tblKorvelConfig.active();
    }));
}

TEST_F(FolderFiles, SettingsFileIsFoundInAnyLetterCase)
{
    save("korvel.db", 50);
    EXPECT_EQ(loadSettingsFile("Korvel.db").records[0].redAlert, 50);
    save("Korvel.db", 60);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"korvel.db"});
    EXPECT_EQ(loadSettingsFile("korvel.db").records[0].redAlert, 60);

    fs::rename("korvel.db", "KORVEL.DB");
    {
        TdmMain dm;
        dm.tblKorvelConfig.open();
        EXPECT_EQ(dm.tblKorvelConfig.redAlert(), 60);
        dm.tblKorvelConfig.edit();
        dm.tblKorvelConfig.buffer().redAlert = 70;
        dm.tblKorvelConfig.post();
        dm.tblKorvelConfig.close();
    }
    EXPECT_EQ(listFolder(), std::vector<std::string>{"KORVEL.DB"});
    EXPECT_EQ(loadSettingsFile("KORVEL.DB").records[0].redAlert, 70);
}

TEST_F(FolderFiles, SaveKeepsModeAndWherePermittedOwnerAndGroup)
{
    save("Korvel.db", 50);
    ::chmod("Korvel.db", 0664);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown("Korvel.db", kNobody, kNobody), 0);
    }
    const mode_t mask = ::umask(077);
    save("Korvel.db", 60);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat("Korvel.db", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
    }
    EXPECT_EQ(loadSettingsFile("Korvel.db").records[0].redAlert, 60);
}

// Another user saves over a "Korvel.db" that root made: in a folder where it
// may replace the file the new one keeps the mode; in a sticky folder, where
// it may not, it writes the file in place.
TEST_F(FolderFiles, AnotherUserSavesOverTheFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    for (mode_t folderMode : {0777, 01777}) {
        SCOPED_TRACE(folderMode);
        ::chmod(".", folderMode);
        save("Korvel.db", 50);
        ::chmod("Korvel.db", 0666);
        EXPECT_TRUE(inChild(
            [] {
                ::umask(077);
                save("Korvel.db", 60);
                return true;
            },
            true));
        struct stat st {};
        ASSERT_EQ(::stat("Korvel.db", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(st.st_uid, folderMode == 01777 ? 0u : kNobody);
        EXPECT_EQ(loadSettingsFile("Korvel.db").records[0].redAlert, 60);
        EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
        fs::remove("Korvel.db");
    }
    ::chmod(".", 0755);
}

// A write in place that fails (here: the file-size limit) puts the old
// content back; the program shows the write error instead of being killed.
TEST_F(FolderFiles, FailedWriteInPlaceKeepsTheOldFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    ::chmod(".", 01777);
    save("Korvel.db", 50);
    ::chmod("Korvel.db", 0666);
    const std::string before = readFile("Korvel.db");
    EXPECT_TRUE(inChild(
        [] {
            prepareWorkingFolder(Program::Client);
            struct rlimit lim {
                1000, 1000
            };
            ::setrlimit(RLIMIT_FSIZE, &lim);
            return errorOf([] { save("Korvel.db", 60); }).starts_with("Cannot write to stream.");
        },
        true));
    ::chmod(".", 0755);
    EXPECT_EQ(readFile("Korvel.db"), before);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

TEST_F(FolderFiles, FileSizeLimitGivesTheWriteError)
{
    save("Korvel.db", 50);
    const std::string before = readFile("Korvel.db");
    EXPECT_TRUE(inChild([] {
        prepareWorkingFolder(Program::Server);
        struct rlimit lim {
            1000, 1000
        };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        return errorOf([] { save("Korvel.db", 60); }).starts_with("Cannot write to stream.");
    }));
    EXPECT_EQ(readFile("Korvel.db"), before);
}

TEST_F(FolderFiles, StartRemovesOnlyOwnStaleTemporaryFiles)
{
    const struct {
        const char* name;
        bool old, server, client;  // made old; removed at the server's, at the client's start
    } cases[] = {
        {"Korvel.db.123-0badf00d.tmp", true, true, true},
        {"korvel.db.7-abcdef01.tmp", true, true, true},
        {"Korvel.db.124-0badf00d.tmp", false, false, false},  // a save may still own it
        {".KVAlert5.alt.9-01234567.tmp", true, true, false},
        {".KVAlert-2.alt.9-01234567.tmp", true, true, false},
        {".POSMSG.005.9-01234567.tmp", true, true, false},
        {"KVPOSALRT.DBF.9-01234567.tmp", true, true, false},
        {"MONEYDROPS.DBF.9-01234567.tmp", true, true, false},
        {"Korvel.db.12x-0badf00d.tmp", true, false, false},
        {"Korvel.db.123-0BADF00D.tmp", true, false, false},
        {"Korvel.db.123-0badf00.tmp", true, false, false},
        {"Korvel.db.-0badf00d.tmp", true, false, false},
        {"Korvel.db.123-0badf00d.tmp.bak", true, false, false},
        {"Other.db.1-0badf00d.tmp", true, false, false},
        {".KVAlertX.alt.9-01234567.tmp", true, false, false},
        {"KVPOSALRT.DBF", true, false, false},
    };
    for (Program program : {Program::Client, Program::Server}) {
        for (const auto& c : cases) {
            writeFile(c.name, "x");
            if (c.old) age(c.name, kStaleTempSeconds + 60);
        }
        fs::create_directory("Korvel.db.1-01234567.tmp");
        age("Korvel.db.1-01234567.tmp", kStaleTempSeconds + 60);
        prepareWorkingFolder(program);
        for (const auto& c : cases)
            EXPECT_EQ(fs::exists(c.name), !(program == Program::Server ? c.server : c.client)) << c.name;
        EXPECT_TRUE(fs::is_directory("Korvel.db.1-01234567.tmp"));
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    }
}

TEST_F(FolderFiles, AlertFileThatIsNoRegularFileIsNoAlert)
{
    ASSERT_EQ(::mkfifo("KVAlert5.alt", 0666), 0);
    EXPECT_TRUE(inChild([] {
        bool ok = !fileExists("KVAlert5.alt") && !writeMessageFile("KVAlert5.alt", "x");
        DeleteAlertFile(5);
        try {
            readFirstLine("KVAlert5.alt");
            ok = false;
        } catch (const IoError&) {}
        return ok;
    }));
    EXPECT_TRUE(fs::is_fifo("KVAlert5.alt"));
}

TEST_F(FolderFiles, AlertFirstLineIsBounded)
{
    writeFile("KVAlert5.alt", std::string(3 << 20, 'x'));
    EXPECT_EQ(readFirstLine("KVAlert5.alt"), std::string(64 * 1024, 'x'));
    writeFile("KVAlert5.alt", std::string(64 * 1024 - 1, 'y') + "\r\nz");
    EXPECT_EQ(readFirstLine("KVAlert5.alt"), std::string(64 * 1024 - 1, 'y'));
}

TEST_F(FolderFiles, AlertFileIsFoundInAnyLetterCase)
{
    writeFile("kvalert5.alt", "drop cash\r\n");
    EXPECT_TRUE(fileExists(alertFileName(5)));
    EXPECT_EQ(readFirstLine(alertFileName(5)), "drop cash");
    EXPECT_FALSE(writeMessageFile(alertFileName(5), "again"));
    EXPECT_EQ(listFolder(), std::vector<std::string>{"kvalert5.alt"});
    DeleteAlertFile(5);
    EXPECT_TRUE(listFolder().empty());
}

// New files appear whole under their name or not at all; no temporary file
// stays behind, whatever step fails.
TEST_F(FolderFiles, NewFileAppearsWholeOrNotAtAll)
{
    auto fill = [](const std::string& text) {
        return [text](int fd, const std::string&) {
            size_t done = 0;
            return writeAll(fd, text.data(), text.size(), done);
        };
    };
    EXPECT_TRUE(writeNewFile("a.txt", ".a.txt", Placement::IfAbsent, false, fill("one")).ok());
    NewFileResult taken = writeNewFile("a.txt", ".a.txt", Placement::IfAbsent, false, fill("two"));
    EXPECT_EQ(taken.step, NewFileResult::Place);
    EXPECT_EQ(taken.err, EEXIST);
    EXPECT_EQ(readFile("a.txt"), "one");
    EXPECT_TRUE(writeNewFile("a.txt", "a.txt", Placement::Replace, true, fill("three")).ok());
    EXPECT_EQ(readFile("a.txt"), "three");

    NewFileResult failed =
        writeNewFile("b.txt", "b.txt", Placement::Replace, true, [](int, const std::string&) { return EIO; });
    EXPECT_EQ(failed.step, NewFileResult::Write);
    EXPECT_EQ(failed.err, EIO);
    EXPECT_THROW(writeNewFile("b.txt", "b.txt", Placement::Replace, true,
                              [](int, const std::string&) -> int { throw Error("stop"); }),
                 Error);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"a.txt"});
}
