// The settings table: load before open, default record, save after close,
// its failures, and the two programs sharing "Korvel.db".
#include <gtest/gtest.h>

#include <cstring>

#include "memory_tables.h"
#include "settings_content.h"
#include "shared/data_module.h"
#include "work_folder.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// The default POS message the first open stores; tests compare it verbatim with posMessage() and
// with the saved record, so any change to the module's default must be made here too.
const std::string kTemplate = "<EmpName>, it's time to drop some CASH from Tray #<TrayNo>";
// The record a first open writes, in SettingsRecord order: server fetch interval 600, POS fetch
// interval 600, red alert 95, the template, UseZB false, as the getters at the first test read
// them back.
const SettingsRecord kDefaults{600, 600, 95, kTemplate, false};

class ConfigTest : public TempFolderTest {
protected:
    // Reads Korvel.db straight from disk, apart from any table, so a test sees what was actually
    // saved rather than what a table holds in memory.
    static SettingsTableData fileContent() { return loadSettingsFile("Korvel.db"); }
    // Edit, change, post: the value becomes the current record at once but reaches the file only
    // at a close, as the later tests show.
    static void setRedAlert(ConfigTable& t, int32_t v)
    {
        t.edit();
        t.buffer().redAlert = v;
        t.post();
    }
};

}  // namespace

// With no Korvel.db, open both creates the default record and writes it, so the file exists after
// open alone.
TEST_F(ConfigTest, FirstOpenWritesDefaultRecordAndReadsItBack)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.serverFetchInterval(), 600);
    EXPECT_EQ(t.posFetchInterval(), 600);
    EXPECT_EQ(t.redAlert(), 95);
    EXPECT_EQ(t.posMessage(), kTemplate);
    EXPECT_FALSE(t.useZB());
    // Just written to the file, the record counts as unchanged.
    EXPECT_FALSE(t.changedSinceSync());

    SettingsTableData file = fileContent();
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0], kDefaults);
    EXPECT_EQ(file.tableName, "KorvelConfig");
    // Five fields, each taking one object number, bring the counter to 5.
    EXPECT_EQ(file.objectCounter, 5);
    EXPECT_EQ(listFolder(), std::vector<std::string>{"Korvel.db"});
}

// The inner block makes the module's destructor run before listFolder, so neither construction nor
// destruction may create a file.
TEST_F(ConfigTest, NothingIsOpenedOrWrittenAtCreation)
{
    {
        TdmMain dm;
        EXPECT_FALSE(dm.tblKorvelConfig.active());
        EXPECT_FALSE(dm.mqryKVs.active());
        for (DbfTable* t : {&dm.tblAlerts, &dm.tblMoneyDrops, &dm.tblKVPOSAlrt, &dm.tblConfig, &dm.tblEmp, &dm.tblDraw,
                            &dm.tblSLS, &dm.tblPMT})
            EXPECT_FALSE(t->active()) << t->componentName();
        // At creation these three tables carry the plain names, and the in-memory database has no
        // DRAW table.
        EXPECT_EQ(dm.tblDraw.tableName(), "DRAW.DBF");
        EXPECT_EQ(dm.tblSLS.tableName(), "SLS.DBF");
        EXPECT_EQ(dm.tblPMT.tableName(), "PMT.DBF");
        EXPECT_FALSE(tableExists(dm.memDb, "DRAW"));
    }
    EXPECT_TRUE(listFolder().empty());
}

// A file holding field definitions but no record gets the default record added and saved at open.
TEST_F(ConfigTest, FileWithNoRecordGetsTheDefaultRecord)
{
    SettingsTableData empty;
    empty.fields = makeSettingsFields(empty.objectCounter);
    saveSettingsFile("Korvel.db", empty, 0, 0, 1048576);

    TdmMain dm;
    dm.tblKorvelConfig.open();
    EXPECT_EQ(dm.tblKorvelConfig.redAlert(), 95);
    ASSERT_EQ(fileContent().records.size(), 1u);
    EXPECT_EQ(fileContent().records[0], kDefaults);
}

TEST_F(ConfigTest, EditPostCloseSavesAndReopenLoads)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    t.edit();
    t.buffer().posMessage = std::string(5000, 'm');
    t.buffer().useZB = true;
    t.post();
    // Post cuts the 5000-character message to 4096, and that cut value is what the close saves and
    // another module loads.
    EXPECT_EQ(t.posMessage().size(), 4096u);
    t.close();
    EXPECT_EQ(*fileContent().records[0].posMessage, std::string(4096, 'm'));
    EXPECT_TRUE(*fileContent().records[0].useZB);

    // A second program sees it at its open.
    TdmMain other;
    other.tblKorvelConfig.open();
    EXPECT_TRUE(other.tblKorvelConfig.useZB());
    EXPECT_EQ(other.tblKorvelConfig.posMessage(), std::string(4096, 'm'));
}

TEST_F(ConfigTest, CloseDiscardsAnUnpostedEdit)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    t.edit();
    t.buffer().redAlert = 10;
    // Close drops the unposted 10, so the reopen and the file both still give 95.
    EXPECT_EQ(t.redAlert(), 10);  // the edit buffer is the current record
    t.close();
    t.open();
    EXPECT_EQ(t.redAlert(), 95);
    EXPECT_EQ(fileContent().records[0].redAlert, 95);
}

// The rows stay in memory across close; with the file gone, the reopen writes them back, so 80
// survives rather than the defaults.
TEST_F(ConfigTest, FileDeletedWhileRunningIsWrittenAgainFromMemory)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    setRedAlert(t, 80);
    t.close();
    std::filesystem::remove("Korvel.db");
    t.open();
    EXPECT_EQ(t.redAlert(), 80);
    t.close();
    EXPECT_EQ(fileContent().records[0].redAlert, 80);
}

// A posted change that is never closed is not saved: destroying the module leaves 95 on disk.
TEST_F(ConfigTest, NothingIsSavedWhenTheModuleIsDestroyed)
{
    {
        TdmMain dm;
        dm.tblKorvelConfig.open();
        setRedAlert(dm.tblKorvelConfig, 11);
    }
    EXPECT_EQ(fileContent().records[0].redAlert, 95);
}

// A tray client's poll (load, then close) must not undo a server save that
// falls between them: unchanged rows are not written back.
TEST_F(ConfigTest, UnchangedRowsAreNotWrittenBackAtClose)
{
    TdmMain server;
    server.tblKorvelConfig.open();
    TdmMain client;
    client.tblKorvelConfig.open();  // loads the defaults

    // Sequence: server saves 70, client closes unchanged and writes nothing, file keeps 70; the
    // client's reopen reads 70; server saves 60; client's explicit saveToFile writes its held 70
    // over the 60.
    setRedAlert(server.tblKorvelConfig, 70);
    server.tblKorvelConfig.close();  // saves 70
    client.tblKorvelConfig.close();  // nothing changed here: no write
    EXPECT_EQ(fileContent().records[0].redAlert, 70);

    client.tblKorvelConfig.open();
    EXPECT_EQ(client.tblKorvelConfig.redAlert(), 70);

    // The explicit save still writes what the program holds.
    client.tblKorvelConfig.close();
    server.tblKorvelConfig.open();
    setRedAlert(server.tblKorvelConfig, 60);
    server.tblKorvelConfig.close();
    client.tblKorvelConfig.saveToFile("Korvel.db", 0, 0, 1048576);
    EXPECT_EQ(fileContent().records[0].redAlert, 70);
}

TEST_F(ConfigTest, BadSignatureFailsTheOpenUntilTheFileIsRemoved)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    setRedAlert(t, 80);
    t.close();
    // The signature is the first four bytes; overwriting them makes every open fail until the file
    // goes, and the rows held before are dropped with it.
    writeFile("Korvel.db", "XXXX" + readFile("Korvel.db").substr(4));

    EXPECT_EQ(errorOf([&] { t.open(); }), "Invalid signature = XXXX. Should be ACS1 - Native error: 10161");
    EXPECT_FALSE(t.active());
    EXPECT_THROW(t.open(), Error);
    // The rows in memory are gone: without the file the defaults come back.
    std::filesystem::remove("Korvel.db");
    t.open();
    EXPECT_EQ(t.redAlert(), 95);
    EXPECT_EQ(fileContent().records[0], kDefaults);
}

// Three corruptions: the version double at bytes 4 to 11 set to 3.8, the last 100 bytes cut off,
// and the UseZB field name changed. Only the message prefix is compared because the truncation
// text goes on with a position.
TEST_F(ConfigTest, DecodeFailuresLeaveTheTableClosed)
{
    TdmMain dm;
    dm.tblKorvelConfig.open();
    dm.tblKorvelConfig.close();
    const std::string good = readFile("Korvel.db");

    std::string newer = good;
    const double v = 3.8;
    std::memcpy(&newer[4], &v, 8);
    std::string noField = good;
    noField.replace(noField.find("UseZB"), 5, "UseZZ");
    const struct {
        std::string bytes, message;
    } cases[] = {
        {newer, "Invalid version number = 3.80. Should be 3.70 - Native error: 10162"},
        {good.substr(0, good.size() - 100), "Cannot read from stream. Position = "},
        {noField, "Field 'UseZB' not found"},
    };
    for (const auto& c : cases) {
        writeFile("Korvel.db", c.bytes);
        const std::string error = errorOf([&] { dm.tblKorvelConfig.open(); });
        EXPECT_EQ(error.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(dm.tblKorvelConfig.active());
    }
}

// A failed load from a folder leaves the table able to open afterwards, and the open then reads
// the 42 saved earlier.
TEST_F(ConfigTest, FileThatCannotBeOpenedKeepsTheRows)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    setRedAlert(t, 42);
    t.close();
    std::filesystem::create_directory("dir.db");
    EXPECT_EQ(errorOf([&] { t.loadFromFile("dir.db"); }),
              "Cannot open file. FileName = dir.db, Mode = 32 - Native error: 10105");
    t.open();
    EXPECT_EQ(t.redAlert(), 42);
}

// A folder named "Korvel.db" is no settings file; the save over it fails.
TEST_F(ConfigTest, FailedSaveInsideFirstOpenKeepsDefaultsInMemory)
{
    // A folder under the settings name makes the save inside the first open fail, so the open
    // reports the create error and stays closed.
    std::filesystem::create_directory("Korvel.db");
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    EXPECT_EQ(errorOf([&] { t.open(); }), "Cannot create file. FileName = Korvel.db - Native error: 10104");
    EXPECT_FALSE(t.active());

    std::filesystem::remove("Korvel.db");
    t.open();  // the default record is still in memory
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.redAlert(), 95);
    t.close();  // the next close writes it
    EXPECT_EQ(fileContent().records[0], kDefaults);
}

// Both file operations throw while the table is open, and the table stays open.
TEST_F(ConfigTest, SaveAndLoadAreRefusedWhileOpen)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    EXPECT_THROW(t.saveToFile("Korvel.db", 0, 0, 1048576), Error);
    EXPECT_THROW(t.loadFromFile("Korvel.db"), Error);
    EXPECT_TRUE(t.active());
}

// Definitions keep their numbers; a loaded counter raises the program's own.
TEST_F(ConfigTest, ObjectNumbersAndCounter)
{
    SettingsTableData t;
    t.objectCounter = 1000;
    int64_t numbers = 200;
    t.fields = makeSettingsFields(numbers);
    t.records.push_back(kDefaults);
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);

    TdmMain dm;
    ConfigTable& c = dm.tblKorvelConfig;
    c.open();
    setRedAlert(c, 5);
    c.close();
    SettingsTableData saved = fileContent();
    EXPECT_EQ(saved.objectCounter, 1000);
    EXPECT_EQ(saved.fields[0].objectNumber, 201);
    EXPECT_EQ(saved.fields[4].objectNumber, 205);

    // A table created anew later gets numbers above the loaded counter.
    writeFile("Korvel.db", "bad!");
    EXPECT_THROW(c.open(), Error);
    std::filesystem::remove("Korvel.db");
    c.open();
    saved = fileContent();
    EXPECT_EQ(saved.fields[0].objectNumber, 1001);
    EXPECT_EQ(saved.objectCounter, 1005);
}
