#include "data_module.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/folder_names.h"

namespace korvel {

namespace {

constexpr const char* kSettingsFile = "Korvel.db";
constexpr size_t kMessageSize = 4096;

// Whether "Korvel.db" exists (in any letter case). Only "no such file" means
// it does not: when the folder fails to answer, `failure` (the text of the
// operation that needed to know) is raised with the reason, and nothing is
// created from it.
bool settingsFileExists(const std::string& failure)
{
    try {
        const std::string found = existingName(kSettingsFile);
        struct stat st {};
        if (found.empty()) return false;
        if (::stat(found.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
        if (errno == ENOENT) return false;  // a link to nothing
        throw LookupError(errno, found);
    } catch (const LookupError& e) {
        throw Error(failure + "\r" + systemText(e.err()));
    }
}

const std::string kOpenError =
    "Cannot open file. FileName = " + std::string(kSettingsFile) + ", Mode = 32 - Native error: 10105";
const std::string kCreateError =
    "Cannot create file. FileName = " + std::string(kSettingsFile) + " - Native error: 10104";

void cutMessage(SettingsRecord& r)
{
    if (r.posMessage && r.posMessage->size() > kMessageSize) r.posMessage->resize(kMessageSize);
}

[[noreturn]] void refuseOpen() { throw Error("Cannot perform this operation on an open dataset"); }
[[noreturn]] void refuseClosed() { throw Error("Cannot perform this operation on a closed dataset"); }

}  // namespace

// ---- Settings table ------------------------------------------------------

void ConfigTable::open()
{
    if (active()) return;
    if (beforeOpen) beforeOpen();
    if (!hasTable_) {
        table_ = SettingsTableData{};
        table_.fields = makeSettingsFields(objectCounter_);
        hasTable_ = true;
        changed_ = true;  // a table the file does not hold yet
    }
    state_ = State::Browse;
    if (afterOpen) afterOpen();
}

void ConfigTable::close()
{
    if (!active()) return;
    state_ = State::Inactive;  // an unposted edit is dropped
    if (!destroying_ && afterClose) afterClose();
}

void ConfigTable::edit()
{
    if (!active()) refuseClosed();
    if (state_ == State::Edit) return;
    buffer_ = table_.records.empty() ? SettingsRecord{} : table_.records.front();
    state_ = State::Edit;
}

void ConfigTable::post()
{
    if (state_ != State::Edit) throw Error("Dataset not in edit or insert mode");
    cutMessage(buffer_);
    if (table_.records.empty()) {
        table_.records.push_back(buffer_);
        changed_ = true;
    } else if (!(table_.records.front() == buffer_)) {
        table_.records.front() = buffer_;
        changed_ = true;
    }
    state_ = State::Browse;
}

void ConfigTable::cancel()
{
    if (state_ == State::Edit) state_ = State::Browse;
}

int ConfigTable::recordCount() const { return active() ? static_cast<int>(table_.records.size()) : 0; }

void ConfigTable::appendRecord(const SettingsRecord& r)
{
    if (!active()) refuseClosed();
    if (state_ == State::Edit) post();
    SettingsRecord copy = r;
    cutMessage(copy);
    table_.records.push_back(std::move(copy));
    changed_ = true;
}

const SettingsRecord* ConfigTable::current() const
{
    if (state_ == State::Edit) return &buffer_;
    if (!active() || table_.records.empty()) return nullptr;
    return &table_.records.front();
}

SettingsRecord& ConfigTable::buffer() { return buffer_; }

int32_t ConfigTable::serverFetchInterval() const
{
    const SettingsRecord* r = current();
    return r ? r->serverFetchInterval.value_or(0) : 0;
}

int32_t ConfigTable::posFetchInterval() const
{
    const SettingsRecord* r = current();
    return r ? r->posFetchInterval.value_or(0) : 0;
}

int32_t ConfigTable::redAlert() const
{
    const SettingsRecord* r = current();
    return r ? r->redAlert.value_or(0) : 0;
}

std::string ConfigTable::posMessage() const
{
    const SettingsRecord* r = current();
    if (!r || !r->posMessage) return {};
    return r->posMessage->substr(0, kMessageSize);
}

bool ConfigTable::useZB() const
{
    const SettingsRecord* r = current();
    return r ? r->useZB.value_or(false) : false;
}

void ConfigTable::saveToFile(const std::string& file, uint8_t compression, uint8_t level, int32_t sizeValue)
{
    if (active()) refuseOpen();
    if (!hasTable_) throw Error("Table '" + table_.tableName + "' does not exist");
    table_.objectCounter = objectCounter_;
    try {
        saveSettingsFile(file, table_, compression, level, sizeValue);
    } catch (const Error& e) {
        throw Error(nameFolderInErrors ? withFolder(e.what()) : e.what());
    }
    changed_ = false;
}

void ConfigTable::saveToSettingsFile() { saveToFile(kSettingsFile, 0, 0, 1048576); }

void ConfigTable::loadFromFile(const std::string& file)
{
    if (active()) refuseOpen();
    std::string bytes;
    try {
        bytes = readSettingsFile(file);  // a file that cannot be opened leaves the rows alone
    } catch (const Error& e) {
        throw Error(nameFolderInErrors ? withFolder(e.what()) : e.what());
    }
    hasTable_ = false;
    table_.records.clear();
    SettingsTableData loaded = decodeSettingsFile(bytes);
    if (loaded.objectCounter > objectCounter_) objectCounter_ = loaded.objectCounter;
    table_ = std::move(loaded);
    hasTable_ = true;
    changed_ = false;
}

// ---- Data module ---------------------------------------------------------

// The rows of the query's plain form, computed with less work. That form
// (SELECT D.STN_NO, E.EMP_NAME, D.DRAW_NO, SUM(PMT.BASE_AMT) Sum_Cash,
// ISNULL(DECL_AMT, 0) DECL_AMT, ISNULL(ALRT_VAL, 0) ALRT_VAL FROM DRAW D
// JOIN EMPLOYEE E ... JOIN SLS ... JOIN PMT ... LEFT JOIN MoneyDrops M ...
// LEFT JOIN KVPOSAlrt A ... GROUP BY D.STN_NO, D.DRAW_NO, E.EMP_NAME,
// DECL_AMT, ALRT_VAL) joins every drawer row with every sale of its drawer
// number and each of their payments, then groups the joined rows again. Here
// the payments are summed once per drawer number (C); each (drawer,
// employee, money drop, alert) combination then carries its drawer number's
// whole sum, so a group's Sum_Cash is still the sum over all its joined rows,
// a drawer number without any sale/payment pair gives no row, and one whose
// amounts are all empty gives 0.
// CROSS JOIN keeps SQLite's join order as written: the payments are read in
// turn and the sales copy, the smaller table, gets the lookup index.
// The plain form's SQLite adaptations stay: IFNULL for ISNULL, TOTAL for SUM
// (never null) and an ORDER BY on the stored group keys.
// The NOT EXISTS clause never removes a row: it names DECL_AMT and ALRT_VAL
// over the sales and payment tables as the plain form does, so a field of
// either name in their files stays ambiguous and the run fails as it would
// with it.
std::string kvsQuerySql()
{
    return "SELECT\n"
           "\tD.STN_NO,\n"
           "\tE.EMP_NAME,\n"
           "\tD.DRAW_NO,\n"
           "\tTOTAL(C.CASH) Sum_Cash,\n"
           "\tIFNULL(DECL_AMT, 0) DECL_AMT,\n"
           "\tIFNULL(ALRT_VAL, 0) ALRT_VAL\n"
           "FROM\n"
           "\tDRAW D\n"
           "\tJOIN EMPLOYEE E ON (D.EMP_NO = E.EMP_NO)\n"
           "\tJOIN (SELECT SLS.CASH_DRAW, TOTAL(PMT.BASE_AMT) CASH\n"
           "\t\tFROM PMT CROSS JOIN SLS ON (SLS.BILL_NO = PMT.BILL_NO)\n"
           "\t\tGROUP BY SLS.CASH_DRAW) C ON (D.DRAW_NO = C.CASH_DRAW)\n"
           "\tLEFT JOIN MoneyDrops M ON (D.STN_NO = M.POS_NO AND D.DRAW_NO = M.DRAW_NO)\n"
           "\tLEFT JOIN KVPOSAlrt A ON (D.STN_NO = A.POS_NO)\n"
           "WHERE\n"
           "\tNOT EXISTS (SELECT DECL_AMT, ALRT_VAL FROM SLS, PMT, MoneyDrops, KVPOSAlrt WHERE 0)\n"
           "GROUP BY\n"
           "\tD.STN_NO,\n"
           "\tD.DRAW_NO,\n"
           "\tE.EMP_NAME,\n"
           "\tDECL_AMT,\n"
           "\tALRT_VAL\n"
           "ORDER BY\n"
           "\tD.STN_NO,\n"
           "\tD.DRAW_NO,\n"
           "\tE.EMP_NAME,\n"
           "\tM.DECL_AMT,\n"
           "\tA.ALRT_VAL";
}

TdmMain::TdmMain() : mqryKVs(memDb, kvsQuerySql())
{
    tblAlerts.addTypedField("POS_NO", FieldType::SmallInt);
    tblAlerts.addTypedField("ALRT_VAL", FieldType::Float);

    tblEmp.addTypedField("EMP_NO", FieldType::SmallInt);
    tblEmp.addTypedField("EMP_NAME", FieldType::String, 25);

    tblMoneyDrops.addTypedField("SESSION_NO", FieldType::Float);
    tblMoneyDrops.addTypedField("POS_NO", FieldType::SmallInt);
    tblMoneyDrops.addTypedField("DRAW_NO", FieldType::SmallInt);
    tblMoneyDrops.addTypedField("DECL_AMT", FieldType::Float);

    tblDraw.addTypedField("DRAW_NO", FieldType::SmallInt);
    tblDraw.addTypedField("EMP_NO", FieldType::SmallInt);
    tblDraw.addTypedField("STN_NO", FieldType::SmallInt);

    tblSLS.addTypedField("BILL_NO", FieldType::Float);
    tblSLS.addTypedField("PAY_TYPE", FieldType::SmallInt);
    tblSLS.addTypedField("CASH_DRAW", FieldType::SmallInt);

    tblPMT.addTypedField("BILL_NO", FieldType::Float);
    tblPMT.addTypedField("PAY_TYPE", FieldType::SmallInt);
    tblPMT.addTypedField("BASE_AMT", FieldType::Float);

    tblKVPOSAlrt.addTypedField("POS_NO", FieldType::SmallInt);
    tblKVPOSAlrt.addTypedField("ALRT_VAL", FieldType::Float);

    tblKorvelConfig.beforeOpen = [this] { tblKorvelConfigBeforeOpen(); };
    tblKorvelConfig.afterOpen = [this] { tblKorvelConfigAfterOpen(); };
    tblKorvelConfig.afterClose = [this] { tblKorvelConfigAfterClose(); };
}

TdmMain::~TdmMain()
{
    // Open datasets close without their close handlers: nothing is saved at the end.
    tblKorvelConfig.setDestroying();
    tblKorvelConfig.close();
    mqryKVs.close();
}

StatusRow TdmMain::statusRow(int row) const
{
    StatusRow r;
    if (!mqryKVs.active() || row < 0 || row >= mqryKVs.rowCount()) return r;
    auto get = [&](const char* name) {
        int c = mqryKVs.columnIndex(name);
        if (c < 0) throw Error(std::string("Field '") + name + "' not found");
        return mqryKVs.at(row, c);
    };
    auto asInt16 = [](const Value& v) {
        return v.isNull() ? v : Value::of(static_cast<int64_t>(static_cast<int16_t>(v.asInt())));
    };
    auto asDouble = [](const Value& v) { return v.isNull() ? v : Value::of(v.asFloat()); };
    r.STN_NO = asInt16(get("STN_NO"));
    r.EMP_NAME = get("EMP_NAME");
    if (!r.EMP_NAME.isNull()) r.EMP_NAME = Value::of(r.EMP_NAME.asText().substr(0, 25));
    r.DRAW_NO = asInt16(get("DRAW_NO"));
    r.SUM_CASH = asDouble(get("SUM_CASH"));
    r.DECL_AMT = asDouble(get("DECL_AMT"));
    r.ALRT_VAL = asDouble(get("ALRT_VAL"));
    r.NXT_ALRT = mqryKVsCalcFields(r);
    return r;
}

double TdmMain::mqryKVsCalcFields(const StatusRow& row)
{
    const double alert = row.ALRT_VAL.asFloat();
    if (alert == 0) return 0;
    return (row.SUM_CASH.asFloat() - row.DECL_AMT.asFloat()) / alert * 100;
}

std::string TdmMain::folderNamed(const std::string& text) const
{
    return tblKorvelConfig.nameFolderInErrors ? withFolder(text) : text;
}

bool TdmMain::settingsFileThere(const std::string& failure) const
{
    try {
        return settingsFileExists(failure);
    } catch (const Error& e) {
        throw Error(folderNamed(e.what()));
    }
}

void TdmMain::tblKorvelConfigBeforeOpen()
{
    if (settingsFileThere(kOpenError)) tblKorvelConfig.loadFromFile(kSettingsFile);
}

void TdmMain::tblKorvelConfigAfterOpen()
{
    if (tblKorvelConfig.recordCount() > 0) return;
    tblKorvelConfig.appendRecord(
        SettingsRecord{600, 600, 95, "<EmpName>, it's time to drop some CASH from Tray #<TrayNo>", false});
    tblKorvelConfig.close();
    tblKorvelConfig.open();
}

void TdmMain::tblKorvelConfigAfterClose()
{
    // Rewriting unchanged rows could undo another program's save made since
    // our load, so only changed rows, or a missing file, are written.
    if (tblKorvelConfig.changedSinceSync() || !settingsFileThere(kCreateError)) tblKorvelConfig.saveToSettingsFile();
}

}  // namespace korvel
