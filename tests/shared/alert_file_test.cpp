// The alert file: its name, the existence test, delete, write once, first line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "shared/alert_file.h"
#include "work_folder.h"

using namespace korvel;
using namespace korvel::test;

class AlertFile : public TempFolderTest {};

TEST(AlertFileName, PlainDecimal)
{
    const std::pair<int32_t, const char*> cases[] = {
        {7, "KVAlert7.alt"}, {12, "KVAlert12.alt"}, {0, "KVAlert0.alt"}, {-2, "KVAlert-2.alt"}};
    for (auto [pos, name] : cases) EXPECT_EQ(alertFileName(pos), name);
}

// A tray client's number names its file as typed, and never one outside the folder.
TEST(AlertFileName, AsTyped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"3", "KVAlert3.alt"},
        {"03", "KVAlert03.alt"},
        {"+3", "KVAlert+3.alt"},
        {"x3", "KVAlertx3.alt"},
        {"", ""},
        {"sub/3", ""},
        {"sub\\3", ""},
        {"..", ""},
        {"../x", ""},
        {"3..4", ""},
        {".3", "KVAlert.3.alt"},
    };
    for (auto [pos, name] : cases) EXPECT_EQ(alertFileName(pos), name) << pos;
}

// The names the server's start and a new session clear: "KVAlert*.alt", letter case ignored.
TEST(AlertFileName, Pattern)
{
    const std::pair<const char*, bool> cases[] = {
        {"KVAlert7.alt", true},   {"kvalert12.ALT", true},
        {"KVAlert.alt", true},    {"KVAlertx.alt", true},
        {"KVAlert7.alt~", false}, {"KVAlert7", false},
        {"XKVAlert7.alt", false}, {"KVAler.alt", false},
        {"POSMSG.007", false},    {"", false},
    };
    for (auto [name, is] : cases) EXPECT_EQ(isAlertFileName(name), is) << name;
}

TEST_F(AlertFile, WritesMessageWithCrLfOnlyWhenAbsent)
{
    EXPECT_TRUE(writeMessageFile("KVAlert7.alt", "CLERK A, drop cash"));
    EXPECT_EQ(readFile("KVAlert7.alt"), "CLERK A, drop cash\r\n");
    // A pending file, whatever it holds, blocks every further message.
    EXPECT_FALSE(writeMessageFile("KVAlert7.alt", "second"));
    EXPECT_EQ(readFile("KVAlert7.alt"), "CLERK A, drop cash\r\n");
    writeFile("KVAlert7.alt", "");
    EXPECT_FALSE(writeMessageFile("KVAlert7.alt", "third"));
    EXPECT_EQ(readFile("KVAlert7.alt"), "");
    // Once deleted, the next message is written.
    DeleteAlertFile(7);
    EXPECT_TRUE(writeMessageFile("KVAlert7.alt", "fourth"));
    EXPECT_EQ(readFile("KVAlert7.alt"), "fourth\r\n");
    EXPECT_EQ(listFolder(), std::vector<std::string>{"KVAlert7.alt"});  // no temporary file left
}

TEST_F(AlertFile, TwoLineAndEmptyMessages)
{
    EXPECT_TRUE(writeMessageFile("KVAlert1.alt", "line one\r\nline two"));
    EXPECT_EQ(readFile("KVAlert1.alt"), "line one\r\nline two\r\n");
    EXPECT_EQ(readFirstLine("KVAlert1.alt"), "line one");

    EXPECT_TRUE(writeMessageFile("KVAlert2.alt", ""));
    EXPECT_EQ(readFile("KVAlert2.alt"), "\r\n");
    EXPECT_TRUE(fileExists("KVAlert2.alt"));
    EXPECT_EQ(readFirstLine("KVAlert2.alt"), "");
}

TEST_F(AlertFile, BytesPassUnchanged)
{
    std::string message = "caf\xe9 \x01\x7f\xff";
    EXPECT_TRUE(writeMessageFile("KVAlert3.alt", message));
    EXPECT_EQ(readFile("KVAlert3.alt"), message + "\r\n");
    EXPECT_EQ(readFirstLine("KVAlert3.alt"), message);
}

TEST_F(AlertFile, FolderIsNoAlert)
{
    std::filesystem::create_directory("KVAlert7.alt");
    EXPECT_FALSE(fileExists("KVAlert7.alt"));
    DeleteAlertFile(7);
    EXPECT_TRUE(std::filesystem::is_directory("KVAlert7.alt"));
    // The folder refuses the file: "File access denied", naming the file.
    try {
        writeMessageFile("KVAlert7.alt", "x");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 5);
        EXPECT_STREQ(e.what(), "File access denied\rFile: KVAlert7.alt");
    }
    EXPECT_EQ(listFolder(), std::vector<std::string>{"KVAlert7.alt"});
}

TEST_F(AlertFile, ReadOnlyFileIsPendingAndDeleted)
{
    writeFile("KVAlert7.alt", "x\r\n");
    ::chmod("KVAlert7.alt", 0);
    EXPECT_TRUE(fileExists("KVAlert7.alt"));
    DeleteAlertFile(7);
    EXPECT_FALSE(fileExists("KVAlert7.alt"));
}

TEST_F(AlertFile, DeleteOfMissingFileIsSilent)
{
    EXPECT_NO_THROW(DeleteAlertFile(7));
    EXPECT_NO_THROW(DeleteAlertFile(-2));
}

TEST_F(AlertFile, RefusedDeleteIsSilentAndStaysPending)
{
    writeFile("KVAlert7.alt", "x\r\n");
    // Without write rights on the folder the system refuses the delete.
    EXPECT_TRUE(withoutWriteRights([] {
        DeleteAlertFile(7);
        return fileExists("KVAlert7.alt");
    }));
    EXPECT_TRUE(fileExists("KVAlert7.alt"));
    EXPECT_FALSE(writeMessageFile("KVAlert7.alt", "new"));
}

TEST_F(AlertFile, WriteWithoutRightsRaisesAccessDenied)
{
    EXPECT_TRUE(withoutWriteRights([] {
        try {
            writeMessageFile("KVAlert4.alt", "x");
        } catch (const IoError& e) {
            return e.code() == 5;
        }
        return false;
    }));
    EXPECT_FALSE(fileExists("KVAlert4.alt"));
}

// A link planted under an alert file's name is no alert (the client passes
// over it without a word) and never followed; it keeps no POS from its alerts:
// the server's next message for that POS takes its place, and a delete removes it.
TEST_F(AlertFile, PlantedLinkIsNoAlertAndIsNeverFollowed)
{
    writeFile("target", "secret\r\n");
    std::filesystem::create_symlink("target", "KVAlert5.alt");
    std::filesystem::create_symlink("nowhere", "KVAlert6.alt");
    std::filesystem::create_symlink("target", "kvalert7.alt");
    EXPECT_FALSE(fileExists("KVAlert5.alt"));
    EXPECT_FALSE(fileExists("KVAlert6.alt"));
    EXPECT_FALSE(fileExists("KVAlert7.alt"));
    EXPECT_THROW(readFirstLine("KVAlert5.alt"), IoError);

    EXPECT_TRUE(writeMessageFile("KVAlert5.alt", "drop"));
    EXPECT_TRUE(writeMessageFile("KVAlert6.alt", "drop"));
    EXPECT_TRUE(writeMessageFile("KVAlert7.alt", "drop"));
    EXPECT_EQ(readFile("target"), "secret\r\n");
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
    EXPECT_EQ(listFolder(), (std::vector<std::string>{"KVAlert5.alt", "KVAlert6.alt", "KVAlert7.alt", "target"}));
    for (const char* name : {"KVAlert5.alt", "KVAlert6.alt", "KVAlert7.alt"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
        EXPECT_EQ(readFirstLine(name), "drop") << name;
    }

    std::filesystem::remove("KVAlert5.alt");
    std::filesystem::create_symlink("target", "KVAlert5.alt");
    DeleteAlertFile(5);  // removes the link, not its target
    EXPECT_FALSE(std::filesystem::is_symlink("KVAlert5.alt"));
    EXPECT_EQ(readFile("target"), "secret\r\n");
}

TEST_F(AlertFile, FirstLineRule)
{
    const struct {
        std::string bytes, line;
    } cases[] = {
        {"one\r\ntwo\r\n", "one"},
        {"one\ntwo", "one"},
        {"", ""},
        {"no break", "no break"},
        {"ab\x1a"
         "cd\r\n",
         "ab"},
        {"a\rb\r\n", "ab"},
        {"a\r\rb", "ab"},
        {"end with cr\r", "end with cr"},
        {"\r\n", ""},
        {std::string(10000, 'x') + "\r\nrest", std::string(10000, 'x')},
    };
    for (const auto& c : cases) {
        writeFile("KVAlert9.alt", c.bytes);
        EXPECT_EQ(readFirstLine("KVAlert9.alt"), c.line) << c.bytes.substr(0, 20);
    }
}

TEST_F(AlertFile, CrLfAcrossReadChunks)
{
    std::string bytes = std::string(4095, 'y') + "\r\nsecond";  // CR ends the first chunk
    writeFile("KVAlert9.alt", bytes);
    EXPECT_EQ(readFirstLine("KVAlert9.alt"), std::string(4095, 'y'));
}

TEST_F(AlertFile, ReadErrors)
{
    try {
        readFirstLine("KVAlert8.alt");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
    std::filesystem::create_directory("KVAlert8.alt");
    EXPECT_THROW(readFirstLine("KVAlert8.alt"), IoError);
}
