#pragma once
// The data module both programs create first: the back-office and own dBase
// tables, their in-memory copies, the cash-in-tray query and the settings table.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dbf_table.h"
#include "platform/mem_db.h"
#include "platform/settings_file.h"

namespace korvel {

// The settings table "KorvelConfig", kept in "Korvel.db".
class ConfigTable {
public:
    enum class State { Inactive, Browse, Edit };

    // Wired by the data module to its handlers.
    std::function<void()> beforeOpen, afterOpen, afterClose;

    void open();   // beforeOpen, open (creating the table empty on first use), afterOpen
    void close();  // discards an unposted edit, then afterClose (skipped while destroying)
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    void edit();
    void post();
    void cancel();
    int recordCount() const;
    void appendRecord(const SettingsRecord& r);  // appended and posted at once

    // Current record; a field without a value (or a closed table) reads 0, "" or false.
    int32_t serverFetchInterval() const;
    int32_t posFetchInterval() const;
    int32_t redAlert() const;
    std::string posMessage() const;
    bool useZB() const;
    const SettingsRecord* current() const;  // nullptr when closed or empty
    // The edit buffer, in Edit state; posMessage is cut to 4096 characters at post.
    SettingsRecord& buffer();

    void saveToFile(const std::string& file, uint8_t compression, uint8_t level, int32_t sizeValue);
    // The rows to "Korvel.db", as every save of the settings writes them.
    void saveToSettingsFile();
    void loadFromFile(const std::string& file);

    // True when the rows changed since the last load or save.
    bool changedSinceSync() const { return changed_; }
    // The errors of the file "Korvel.db" end with a line naming the working
    // folder (the server's messages about the folder's files do).
    bool nameFolderInErrors = false;
    void setDestroying() { destroying_ = true; }

private:
    State state_ = State::Inactive;
    bool hasTable_ = false;  // rows live in memory from the first open on
    bool changed_ = false;
    bool destroying_ = false;
    int64_t objectCounter_ = 0;
    SettingsTableData table_;
    SettingsRecord buffer_;
};

// A status row of the cash-in-tray query, with its calculated next-alert percentage.
struct StatusRow {
    Value STN_NO, EMP_NAME, DRAW_NO, SUM_CASH, DECL_AMT, ALRT_VAL;
    double NXT_ALRT = 0;
};

class TdmMain {
public:
    TdmMain();
    ~TdmMain();

    // Own tables.
    DbfTable tblAlerts{"tblAlerts", "KVPOSALRT.DBF", DbfTable::Mode::ReadWrite};
    DbfTable tblMoneyDrops{"tblMoneyDrops", "MONEYDROPS.DBF", DbfTable::Mode::ReadWrite};
    DbfTable tblKVPOSAlrt{"tblKVPOSAlrt", "KVPOSALRT.DBF", DbfTable::Mode::ReadWrite};
    // Back-office tables, read only.
    DbfTable tblConfig{"tblConfig", "CONFIG.DBF", DbfTable::Mode::ReadOnly};
    DbfTable tblEmp{"tblEmp", "EMPLOYEE.DBF", DbfTable::Mode::ReadOnly};
    DbfTable tblDraw{"tblDraw", "DRAW.DBF", DbfTable::Mode::ReadOnly};
    DbfTable tblSLS{"tblSLS", "SLS.DBF", DbfTable::Mode::ReadOnly};
    DbfTable tblPMT{"tblPMT", "PMT.DBF", DbfTable::Mode::ReadOnly};

    // The in-memory database of the copies and the query; memory table names.
    MemDatabase memDb;
    static constexpr const char* mtblDraw = "DRAW";
    static constexpr const char* mtblSLS = "SLS";
    static constexpr const char* mtblPMT = "PMT";
    static constexpr const char* mtblEmployee = "EMPLOYEE";
    static constexpr const char* mtblKVPOSAlrt = "KVPOSAlrt";
    static constexpr const char* mtblMoneyDrops = "MoneyDrops";

    // The cash-in-tray query; rows in POS, drawer order.
    MemQuery mqryKVs;
    StatusRow statusRow(int row) const;  // typed fields plus NXT_ALRT
    // NXT_ALRT = (SUM_CASH - DECL_AMT) / ALRT_VAL * 100, 0 when ALRT_VAL is 0.
    static double mqryKVsCalcFields(const StatusRow& row);

    ConfigTable tblKorvelConfig;
    void tblKorvelConfigBeforeOpen();
    void tblKorvelConfigAfterOpen();
    void tblKorvelConfigAfterClose();

private:
    std::string folderNamed(const std::string& text) const;
    // Whether "Korvel.db" is there; when the folder fails to answer, raises
    // `failure` with the reason.
    bool settingsFileThere(const std::string& failure) const;
};

// The SQL of the cash-in-tray query that the module runs in SQLite: the rows
// of the plain join-and-group form that states what they are, found faster.
std::string kvsQuerySql();

}  // namespace korvel
