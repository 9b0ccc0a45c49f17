// The server's own tables as files of a shared folder: a full disk at first
// start, a planted link, a second server on the same folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace korvel::test
