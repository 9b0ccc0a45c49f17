// The check and the money drops when the folder's files fail under them:
// reads that fail, a money-drop table cut short, a sparse back-office table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/file_io.h"
#include "store_fixture.h"

namespace korvel::test {
namespace {

class FileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.drawer(1, 10, 1);
        store.drawer(2, 11, 2);
        store.drawer(3, 12, 5);
        store.cashSale(101, 1, {300});
        store.cashSale(102, 2, {50, 70});
        store.cashSale(103, 3, {900});
        store.write();
    }
    void TearDown() override { injectReadError(0, 0); }

    static std::vector<std::string> alertFiles()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() == ".alt") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void removeAlertFiles()
    {
        for (const std::string& n : alertFiles()) std::filesystem::remove(n);
    }

    TempFolder dir;
    Store store;
};

// A read error at each read of a check in turn, each right after a money
// drop (which leaves the money-drop table to find its first record again):
// the check fails, MONEYDROPS.DBF keeps every byte, no alert file is written
// and the status rows stay. Then a check without an error writes the alerts.
TEST_F(FileFaults, EveryReadOfACheckThatFailsFailsItAndChangesNothing)
{
    Server s;
    s.srv.Check();  // the session's marker row
    s.srv.ChangeDeclaredAmount(1, 1, 100, false);
    s.srv.Check();
    const auto rows = s.rows();
    ASSERT_EQ(rows.size(), 3u);
    removeAlertFiles();
    const std::string drops = readFile("MONEYDROPS.DBF");

    unsigned long n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 200u);
        s.dm.tblMoneyDrops.setFilter("");  // as a money drop leaves it
        injectReadError(n, EIO);
        std::string error;
        try {
            s.srv.Check();
        } catch (const Error& e) {
            error = e.what();
        }
        if (readErrorPending()) {
            injectReadError(0, 0);
            EXPECT_EQ(error, "");
            break;
        }
        EXPECT_NE(error, "") << "read " << n;
        EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops) << "read " << n;
        EXPECT_EQ(alertFiles(), std::vector<std::string>{}) << "read " << n;
        EXPECT_EQ(s.rows(), rows) << "read " << n;
    }
    EXPECT_GT(n, 10u);  // every table of the check was read
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), drops);
    EXPECT_EQ(alertFiles(), (std::vector<std::string>{"KVAlert1.alt", "KVAlert2.alt", "KVAlert5.alt"}));
    EXPECT_EQ(s.rows(), rows);
}

// The server's messages end with the folder they are about.
std::string folderLine() { return "\rFolder: " + std::filesystem::current_path().string(); }

// A money drop with a read error at each of its reads in turn: it fails and
// stores nothing, never a second row for a drawer that has one.
TEST_F(FileFaults, EveryReadOfAMoneyDropThatFailsStoresNothing)
{
    Server s;
    s.srv.Check();
    s.srv.ChangeDeclaredAmount(1, 1, 100, false);
    struct Case {
        int pos, drawNo;
        double amount;
        bool replace;
        size_t rows;
        double declared;
    } cases[] = {{1, 1, 10, false, 2, 110}, {1, 1, 40, true, 2, 40}, {2, 2, 25, false, 3, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + "/" + std::to_string(c.drawNo));
        const std::string before = readFile("MONEYDROPS.DBF");
        unsigned long n = 1;
        for (;; ++n) {
            ASSERT_LT(n, 50u);
            injectReadError(n, EIO);
            std::string error;
            try {
                s.srv.ChangeDeclaredAmount(c.pos, c.drawNo, c.amount, c.replace);
            } catch (const Error& e) {
                error = e.what();
            }
            if (readErrorPending()) {
                injectReadError(0, 0);
                break;
            }
            EXPECT_EQ(error, "tblMoneyDrops: Unable to read table: ./MONEYDROPS.DBF: Input/output error" + folderLine())
                << n;
            EXPECT_EQ(readFile("MONEYDROPS.DBF"), before) << "read " << n;
        }
        EXPECT_GT(n, 1u);
        const std::vector<Row> rows = readTable("MONEYDROPS.DBF");
        ASSERT_EQ(rows.size(), c.rows);
        int found = 0;
        for (const Row& r : rows)
            if (r[1].asInt() == c.pos && r[2].asInt() == c.drawNo) {
                ++found;
                EXPECT_EQ(r[3].asFloat(), c.declared);
            }
        EXPECT_EQ(found, 1);
    }
}

// MONEYDROPS.DBF cut to nothing under the running server (": > MONEYDROPS.DBF"):
// money drops and checks fail with an error and leave it as it is, never
// a header of zeros that no program can open again.
TEST_F(FileFaults, MoneyDropTableCutShortIsNeverWritten)
{
    Server s;
    s.srv.Check();
    s.srv.ChangeDeclaredAmount(1, 1, 100, false);
    ASSERT_EQ(::truncate("MONEYDROPS.DBF", 0), 0);
    EXPECT_EQ(
        errorOf([&] { s.srv.ChangeDeclaredAmount(1, 1, 250, false); }),
        "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: the file is shorter than its header" + folderLine());
    EXPECT_EQ(
        errorOf([&] { s.srv.ChangeDeclaredAmount(3, 2, 250, false); }),
        "tblMoneyDrops: Unable to write table: ./MONEYDROPS.DBF: the file is shorter than its header" + folderLine());
    EXPECT_EQ(
        errorOf([&] { s.srv.Check(); }),
        "tblMoneyDrops: Unable to empty table: ./MONEYDROPS.DBF: the file is shorter than its header" + folderLine());
    EXPECT_EQ(readFile("MONEYDROPS.DBF"), "");
}

// EMPLOYEE.DBF without its end byte, extended with a sparse tail
// (truncate -s 1G): the check copies the employees the header counts.
TEST_F(FileFaults, SparseBackOfficeTableWithoutItsEndByte)
{
    std::string employees = readFile("EMPLOYEE.DBF");
    ASSERT_EQ(employees.back(), '\x1a');
    employees.pop_back();
    writeFile("EMPLOYEE.DBF", employees);
    ASSERT_EQ(::truncate("EMPLOYEE.DBF", off_t{1} << 30), 0);
    Server s;
    s.srv.Check();
    EXPECT_EQ(s.memColumn("SELECT COUNT(*) FROM EMPLOYEE"), std::vector<double>{3});
    EXPECT_EQ(s.rows().size(), 3u);
}

}  // namespace
}  // namespace korvel::test
