// "Korvel.db" and the alert files as files of a shared folder: special files,
// sizes, letter case, other users, full disks and leftovers of killed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/sysmacros.h>

#include "folder_fault.h"
#include "platform/dbf_table.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/folder_names.h"
#include "platform/lock_reach.h"
#include "platform/settings_file.h"
#include "settings_content.h"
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

// ---- A folder that fails to answer (a share that is gone): only "no such
// file" means absent; every other answer is shown as the error it is, and
// nothing is created from it.

namespace {

const int kLookupErrors[] = {EIO, ESTALE, ENOTCONN, EACCES};

// The lookup's calls, each made to fail in turn: the name's own lstat, the
// folder's opening and its reading.
const FolderCall kLookupCalls[] = {FolderCall::Lstat, FolderCall::Opendir, FolderCall::Readdir};

}  // namespace

TEST_F(FolderFiles, FailedLookupIsAnErrorNotAbsence)
{
    for (FolderCall call : kLookupCalls)
        for (int err : kLookupErrors) {
            SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " " + systemText(err));
            FolderFaultGuard fault(failEvery(call, err));
            try {
                existingName("Korvel.db");
                ADD_FAILURE() << "taken for absent";
            } catch (const LookupError& e) {
                EXPECT_EQ(e.err(), err);
            }
            // Alert files: the poll shows the error, the server writes nothing,
            // a delete passes over it.
            try {
                fileExists("KVAlert3.alt");
                ADD_FAILURE() << "taken for absent";
            } catch (const IoError& e) {
                EXPECT_TRUE(std::string(e.what()).ends_with("\rFile: KVAlert3.alt")) << e.what();
            }
            EXPECT_THROW(writeMessageFile("KVAlert3.alt", "x"), IoError);
            EXPECT_NO_THROW(DeleteAlertFile(3));
            // A table is not there to open, and says why.
            DbfTable t("tblConfig", "CONFIG.DBF", DbfTable::Mode::ReadOnly);
            EXPECT_EQ(errorOf([&] { t.open(); }), "Unable to open table: ./CONFIG.DBF\r" + systemText(err));
            // The settings: neither the defaults nor a save made from a guess.
            {
                TdmMain dm;
                EXPECT_EQ(errorOf([&] { dm.tblKorvelConfig.open(); }), kOpenError + "\r" + systemText(err));
                EXPECT_FALSE(dm.tblKorvelConfig.active());
            }
            EXPECT_EQ(errorOf([] { save("Korvel.db", 50); }), kCreateError + "\r" + systemText(err));
            EXPECT_TRUE(listFolder().empty());
        }
    // No such file: absent, and the first open writes the defaults.
    FolderFaultGuard fault(failEvery(FolderCall::Lstat, ENOENT));
    EXPECT_EQ(existingName("Korvel.db"), "");
    EXPECT_FALSE(fileExists("KVAlert3.alt"));
}

// A client whose poll meets a folder that fails to answer keeps the settings
// it holds: it writes no default "Korvel.db" over the store's, also not
// when the share is back by the time it would save.
TEST_F(FolderFiles, FailedLookupNeverReplacesTheStoresSettings)
{
    save("Korvel.db", 42);
    const std::string before = readFile("Korvel.db");
    TdmMain client;
    client.tblKorvelConfig.open();
    client.tblKorvelConfig.close();
    {
        FolderFaultGuard fault(failEvery(FolderCall::Lstat, EIO));
        EXPECT_EQ(errorOf([&] { client.tblKorvelConfig.open(); }), kOpenError + "\rInput/output error");
    }
    TdmMain fresh;
    {
        FolderFaultGuard fault(failEvery(FolderCall::Lstat, EIO));
        EXPECT_NE(errorOf([&] { fresh.tblKorvelConfig.open(); }), "");
    }
    EXPECT_EQ(readFile("Korvel.db"), before);
    fresh.tblKorvelConfig.open();
    EXPECT_EQ(fresh.tblKorvelConfig.redAlert(), 42);
}

// ---- Shares that refuse links (SMB): a new message file still never
// replaces one that is there or comes meanwhile.

namespace {

struct NoLinks {
    const char* name;
    int linkErr, renameErr;  // renameErr 0: renameat2 without replacing works
};
const NoLinks kNoLinks[] = {
    {"link refused, rename without replacing", EPERM, 0},
    {"neither: the name is created exclusively", EPERM, EINVAL},
    {"no links, no such rename", EOPNOTSUPP, ENOSYS},
};

}  // namespace

TEST_F(FolderFiles, WithoutLinksNewFilesStillNeverReplace)
{
    for (const NoLinks& c : kNoLinks) {
        SCOPED_TRACE(c.name);
        // A file that appears under the name while ours is written is kept.
        bool planted = false;
        FolderFaultGuard fault([&](FolderCall call, const std::string& path, int) {
            if (call == FolderCall::Link) {
                if (planted) writeFile(path, "theirs\r\n");
                return c.linkErr;
            }
            return call == FolderCall::Rename ? c.renameErr : 0;
        });
        EXPECT_TRUE(writeMessageFile("KVAlert3.alt", "drop"));
        EXPECT_EQ(readFile("KVAlert3.alt"), "drop\r\n");
        EXPECT_FALSE(writeMessageFile("KVAlert3.alt", "again"));
        planted = true;
        EXPECT_FALSE(writeMessageFile("KVAlert4.alt", "ours"));
        EXPECT_EQ(readFile("KVAlert4.alt"), "theirs\r\n");
        planted = false;
        EXPECT_EQ(DbfTable::createNew("./MONEYDROPS.DBF", {{"POS_NO", 'N', 2, 0}}, {{Value::of(7)}}),
                  DbfTable::CreateResult::Created);
        EXPECT_EQ(DbfTable::createNew("./MONEYDROPS.DBF", {{"POS_NO", 'N', 2, 0}}), DbfTable::CreateResult::NameTaken);
        DbfTable t("t", "MONEYDROPS.DBF", DbfTable::Mode::ReadOnly);
        t.open();
        EXPECT_EQ(t.recordCount(), 1);
        EXPECT_EQ(listFolder(), (std::vector<std::string>{"KVAlert3.alt", "KVAlert4.alt", "MONEYDROPS.DBF"}));
        for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    }
}

// ---- Files the programs make in the folder can be written by everyone who
// may write the folder, whatever the umask; files that are there keep theirs.

TEST_F(FolderFiles, NewFilesMayBeWrittenByWhoeverMayWriteTheFolder)
{
    const struct {
        mode_t folder, umask, file;
    } cases[] = {
        {0755, 022, 0644}, {0775, 022, 0664},  {02775, 022, 0664}, {02770, 077, 0660},
        {0777, 022, 0666}, {01777, 077, 0666}, {0700, 077, 0600},
    };
    const std::vector<FieldSpec> fields = {{"POS_NO", 'N', 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + std::to_string(c.umask));
        ::chmod(".", c.folder);
        const mode_t was = ::umask(c.umask);
        writeMessageFile("KVAlert1.alt", "x");
        DbfTable::createNew("./MONEYDROPS.DBF", fields);
        DbfTable::create("./KVPOSALRT.DBF", fields);
        save("Korvel.db", 50);
        ::umask(was);
        for (const char* name : {"KVAlert1.alt", "MONEYDROPS.DBF", "KVPOSALRT.DBF", "Korvel.db"}) {
            struct stat st {};
            ASSERT_EQ(::stat(name, &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, c.file) << name;
            fs::remove(name);
        }
    }
    ::chmod(".", 0775);
    // A settings file that is there keeps its mode through a save.
    save("Korvel.db", 50);
    ::chmod("Korvel.db", 0600);
    save("Korvel.db", 60);
    struct stat st {};
    ASSERT_EQ(::stat("Korvel.db", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The group that gets write is the folder's, never another group of the
// owner: `nobody`, writing the folder as one of "others", shares with others only.
TEST_F(FolderFiles, NewFilesTakeTheFoldersGroup)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder another group and act as another user";
    constexpr gid_t kStore = 4242;
    ASSERT_EQ(::chown(".", 0, kStore), 0);
    ::chmod(".", 0775);  // no setgid: the file's group is set for it
    ::umask(022);
    writeMessageFile("KVAlert1.alt", "x");
    struct stat st {};
    ASSERT_EQ(::stat("KVAlert1.alt", &st), 0);
    EXPECT_EQ(st.st_gid, kStore);
    EXPECT_EQ(st.st_mode & 0777, 0664u);

    ::chmod(".", 0777);
    EXPECT_TRUE(inChild(
        [] {
            ::umask(022);
            writeMessageFile("KVAlert2.alt", "x");
            struct stat s {};
            return ::stat("KVAlert2.alt", &s) == 0 && s.st_gid == kNobody && (s.st_mode & 0777) == 0646;
        },
        true));
    ::chmod(".", 0755);
}

// A table the program may not write names the reason.
TEST_F(FolderFiles, TableThatMayNotBeWrittenSaysWhy)
{
    ASSERT_TRUE(DbfTable::create("./KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}}));
    ::chmod("KVPOSALRT.DBF", 0444);
    ::chmod(".", 0755);  // the name can be looked up, the file not written
    EXPECT_EQ(childStatus(
                  [] {
                      DbfTable t("tblKVPOSAlrt", "KVPOSALRT.DBF", DbfTable::Mode::ReadWrite);
                      return errorOf([&] { t.open(); }) == "Unable to open table: ./KVPOSALRT.DBF\rPermission denied";
                  },
                  {ChildRun::NobodyIfRoot}),
              0);
}

// ---- Which shares keep their locks on this machine.

TEST(LockReach, FromTheFileSystemAndTheMountTable)
{
    const std::string mounts =
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "40 28 0:45 / /srv/nfs rw - nfs4 server:/store rw,vers=4.2\n"
        "41 28 0:46 / /srv/sshfs rw,nosuid - fuse.sshfs pos@server:/store rw,user_id=0\n"
        "42 28 0:47 / /srv/smbnetfs rw - fuse.smbnetfs smbnetfs rw\n"
        "43 28 8:17 / /media/usb rw - fuseblk /dev/sdb1 rw,user_id=0\n"
        "44 28 0:48 / /srv/smb rw - cifs //server/store rw,vers=3.1.1\n"
        "45 28 0:49 / /srv/smb2 rw - cifs //server/store rw,vers=3.1.1,nobrl\n";
    constexpr long kExt4 = 0xEF53, kNfs = 0x6969, kFuse = 0x65735546, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
    const struct {
        long magic;
        unsigned major, minor;
        bool fileServer;
        const char* type;
    } cases[] = {
        {kExt4, 254, 0, true, ""},
        {kNfs, 0, 45, false, "nfs4"},
        {kFuse, 0, 46, false, "fuse.sshfs"},
        {kFuse, 0, 47, false, "fuse.smbnetfs"},
        {kFuse, 8, 17, true, ""},
        {kFuse, 0, 99, false, "fuse"},  // not in the table: taken as a network file system
        {kCifs, 0, 48, true, ""},
        {kSmb2, 0, 49, false, "cifs (nobrl)"},
    };
    for (const auto& c : cases) {
        const LockReach r = lockReachOf(c.magic, makedev(c.major, c.minor), mounts);
        EXPECT_EQ(r.fileServer, c.fileServer) << c.major << ":" << c.minor;
        EXPECT_EQ(r.fsType, c.type) << c.major << ":" << c.minor;
    }
    // This test's own folder, on whatever it is, is asked without a failure.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_NO_THROW(lockReach(fd));
    ::close(fd);
}
