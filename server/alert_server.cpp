#include "alert_server.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <vector>

#include "platform/errors.h"
#include "platform/folder_names.h"
#include "platform/text.h"
#include "shared/alert_file.h"

namespace korvel {

namespace {

// Replaces every occurrence of `placeholder` (ASCII letters, any case) from
// left to right without overlap; inserted text is not searched again.
std::string replaceIgnoringCase(const std::string& text, std::string_view placeholder, const std::string& with)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (equalsNoCase(std::string_view(text).substr(i, placeholder.size()), placeholder)) {
            out += with;
            i += placeholder.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool isDir(const std::string& name)
{
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// File names in the working folder match without regard to letter case.
// A folder that fails to answer raises its error: nothing is created then.
bool tableFileExists(const std::string& name)
{
    struct stat st {};
    return !existingName(name, &st).empty() && !S_ISDIR(st.st_mode);
}

// Runs `step`; an error it raises gets the line naming the working folder,
// keeping its kind.
template <class F>
auto inFolder(F&& step) -> decltype(step())
{
    try {
        return step();
    } catch (const IoError& e) {
        throw IoError(e.code(), withFolder(e.what()));
    } catch (const ConvertError&) {
        throw;
    } catch (const Error& e) {
        throw Error(withFolder(e.what()));
    }
}

constexpr const char* kAnotherServer =
    "Another Korvel Server is already working in this folder: this one checks no more and writes nothing";

// A suffix from CONFIG.DBF names a table of the working folder only.
void checkSuffix(const char* field, const std::string& suffix)
{
    if (suffix.find('/') != std::string::npos || suffix.find('\\') != std::string::npos ||
        suffix.find("..") != std::string::npos)
        throw Error("Invalid " + std::string(field) + " '" + suffix + "' in CONFIG.DBF");
}

// The difference and the alert value may be empty: an empty value is smaller
// than any other and equal to another empty one.
bool reachesAlert(const Value& sumCash, const Value& declAmt, const Value& alrtVal)
{
    if (alrtVal.isNull()) return true;
    if (sumCash.isNull() || declAmt.isNull()) return false;
    return sumCash.asFloat() - declAmt.asFloat() >= alrtVal.asFloat();
}

// Opens a table for one step of a check and closes it when the step ends,
// by an error too: a table left open would keep its file at the next change
// of its name.
class OpenForStep {
public:
    explicit OpenForStep(DbfTable& t) : t_(t) { t_.open(); }
    ~OpenForStep() { t_.close(); }
    OpenForStep(const OpenForStep&) = delete;
    OpenForStep& operator=(const OpenForStep&) = delete;

private:
    DbfTable& t_;
};

std::string drawNoText(const Value& v) { return v.isNull() ? std::string() : std::to_string(v.asInt()); }

// The back office counts sessions in six digits, the money-drop table's
// SESSION_NO holds five: the table keeps the session's low digits, as many as
// its field holds. Consecutive sessions still differ there, and existing
// tables keep their layout; only a jump of a whole multiple of 100000
// between two checks would go unseen.
int64_t sessionAsStored(uint32_t session, const DbfTable& drops)
{
    const int at = drops.fieldIndex("SESSION_NO");
    if (at < 0) return static_cast<int64_t>(session);
    const FieldDef& f = drops.fieldDefs()[static_cast<size_t>(at)];
    if (f.decimals != 0 || f.width >= 10) return static_cast<int64_t>(session);  // holds every session whole
    int64_t modulus = 1;
    for (int i = 0; i < f.width; ++i) modulus *= 10;
    return static_cast<int64_t>(session) % modulus;
}

}  // namespace

std::string fillTemplate(const std::string& tmpl, const std::string& empName, const std::string& trayNo)
{
    return replaceIgnoringCase(replaceIgnoringCase(tmpl, "<EmpName>", empName), "<TrayNo>", trayNo);
}

std::string posMessageFileName(int32_t pos)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "POSMSG.%.3u", static_cast<unsigned>(static_cast<uint32_t>(pos)));
    return buf;
}

AlertServer::AlertServer(TdmMain& dm) : dm_(dm) { dm_.tblKorvelConfig.nameFolderInErrors = true; }

bool AlertServer::CreateDBFiles()
{
    return inFolder([&] { return createDBFiles(); });
}

bool AlertServer::createDBFiles()
{
    if (!tableFileExists("KVPOSALRT.DBF")) {
        // Created with its 99 rows in one step: a short table never stays behind.
        std::vector<std::vector<Value>> rows;
        for (int pos = 1; pos <= 99; ++pos) rows.push_back({Value::of(pos), Value::of(0.0)});
        const DbfTable::CreateResult r =
            DbfTable::createNew("./KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}}, rows);
        // Taken meanwhile: a server starting at the same moment made it, which is then the one to use.
        if (r == DbfTable::CreateResult::Failed || !tableFileExists("KVPOSALRT.DBF")) return false;
    }
    dm_.tblKVPOSAlrt.open();
    // The claim before anything else is made: another server's folder is not ours to touch.
    if (!ClaimFolder()) return true;

    if (!tableFileExists("MONEYDROPS.DBF")) {
        const DbfTable::CreateResult r = DbfTable::createNew(
            "./MONEYDROPS.DBF",
            {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}});
        if (r == DbfTable::CreateResult::Failed || !tableFileExists("MONEYDROPS.DBF")) return false;
    }
    return true;
}

bool AlertServer::ClaimFolder()
{
    Refused = dm_.tblKVPOSAlrt.active() && !dm_.tblKVPOSAlrt.claimSoleUse();
    if (!Refused && dm_.tblKVPOSAlrt.active()) LocalLockFileSystem = dm_.tblKVPOSAlrt.localLockFileSystem();
    return !Refused;
}

std::string AlertServer::FolderGuardMessage() const
{
    if (LocalLockFileSystem.empty()) return {};
    return "The data folder " + workingFolder() + " is on a share (" + LocalLockFileSystem +
           ") whose locks stay on this machine: a second Korvel Server started on it from another machine is not "
           "refused, and the two lose each other's writes. Run one Korvel Server only, on the machine that holds "
           "the folder";
}

void AlertServer::refuseIfAnotherServer() const
{
    if (Refused) throw Error(withFolder(kAnotherServer));
}

void AlertServer::KeepOwnTablesCurrent()
{
    DbfTable& alerts = dm_.tblKVPOSAlrt;
    // An edit in progress is not thrown away: its post fails instead, and the next check reopens.
    if (!alerts.active() || (alerts.state() != DbfTable::State::Edit && alerts.foldersFileState() != 0)) {
        alerts.reopen();
        if (!alerts.claimSoleUse()) {
            Refused = ClaimLost = true;
            throw Error(kAnotherServer);
        }
        if (AlertTableReopened) AlertTableReopened();
    }
    DbfTable& drops = dm_.tblMoneyDrops;
    if (drops.active() && drops.state() != DbfTable::State::Edit && drops.foldersFileState() != 0) drops.reopen();
}

void AlertServer::RefreshSession()
{
    // Another server works here: this one is ending, or, having lost its
    // claim while running, says so at every check.
    if (Refused) {
        if (ClaimLost) throw Error(withFolder(kAnotherServer));
        return;
    }
    inFolder([&] { refreshSession(); });
}

void AlertServer::refreshSession()
{
    KeepOwnTablesCurrent();
    DbfTable& config = dm_.tblConfig;
    std::string salesSufx, yearSufx;
    {
        OpenForStep step(config);
        CurrentSession = static_cast<uint32_t>(config.getLong("Session_No"));
        salesSufx = config.getString("Sales_Sufx");
        yearSufx = config.getString("Year_Sufx");
    }

    DbfTable& drops = dm_.tblMoneyDrops;
    if (!drops.active()) drops.open();
    const int64_t stored = drops.value("SESSION_NO").asInt();
    const int64_t session = sessionAsStored(CurrentSession, drops);
    const bool changed = stored != session;  // a negative stored session is always a change

    if (changed) {
        drops.zap();
        drops.appendRecord({Value::of(session), Value::of(0), Value::of(0), Value::of(0.0)});
        DeleteAllAlertFiles();
    }
    if (changed || FirstFetch) {
        checkSuffix("Year_Sufx", yearSufx);
        checkSuffix("Sales_Sufx", salesSufx);
        dm_.tblDraw.setTableName("DRAW" + yearSufx + ".dbf");
        dm_.tblSLS.setTableName("SLS" + salesSufx + ".dbf");
        dm_.tblPMT.setTableName("PMT" + salesSufx + ".dbf");
        FirstFetch = false;
    }
}

void AlertServer::CheckTrays()
{
    if (Refused) return;  // another server works here; this one is ending
    inFolder([&] { checkTrays(); });
}

void AlertServer::checkTrays()
{
    const std::string session = std::to_string(CurrentSession);

    {
        DbfTable& draw = dm_.tblDraw;
        OpenForStep step(draw);
        draw.setFilter("EMPTY(END_TIME) AND SESSION_NO = " + session);
        importTable(dm_.memDb, TdmMain::mtblDraw, draw);
    }

    uint32_t firstBill = 0, lastBill = 0;
    {
        DbfTable& sls = dm_.tblSLS;
        OpenForStep step(sls);
        sls.setFilter("SESSION_NO = " + session + " AND (PAY_TYPE = 1 OR PAY_TYPE = -1)");
        // Copied first: the copy's scan notes the first and last passing records,
        // so the two moves to the ends for the bill range read one record each.
        importTable(dm_.memDb, TdmMain::mtblSLS, sls);
        sls.first();
        firstBill = static_cast<uint32_t>(sls.getLong("Bill_No"));
        sls.last();
        lastBill = static_cast<uint32_t>(sls.getLong("Bill_No"));
    }

    {
        DbfTable& pmt = dm_.tblPMT;
        OpenForStep step(pmt);
        pmt.setFilter("PAY_TYPE = 1 AND BILL_NO >= " + std::to_string(firstBill) +
                      " .AND. BILL_NO <= " + std::to_string(lastBill));
        importTable(dm_.memDb, TdmMain::mtblPMT, pmt);
    }

    {
        OpenForStep step(dm_.tblEmp);
        importTable(dm_.memDb, TdmMain::mtblEmployee, dm_.tblEmp);
    }

    {
        OpenForStep step(dm_.tblAlerts);
        importTable(dm_.memDb, TdmMain::mtblKVPOSAlrt, dm_.tblAlerts);
    }

    importTable(dm_.memDb, TdmMain::mtblMoneyDrops, dm_.tblMoneyDrops);

    MemQuery& q = dm_.mqryKVs;
    q.close();
    q.open();
    // A message file that cannot be written keeps no other POS from its
    // alert: the rows go on, and the check ends with one error that names
    // each file that failed, once.
    std::set<int32_t> failed;
    std::string failures;
    int firstCode = 0;
    for (bool more = q.first(); more && !q.eof(); more = q.next()) {
        if (!reachesAlert(q.field("Sum_Cash"), q.field("Decl_Amt"), q.field("Alrt_Val"))) continue;
        const int32_t pos = static_cast<int32_t>(q.field("STN_NO").asInt());
        if (failed.count(pos)) continue;
        const std::string message = fillTemplate(dm_.tblKorvelConfig.posMessage(), q.field("EMP_NAME").asText(),
                                                 drawNoText(q.field("DRAW_NO")));
        try {
            writeAlert(pos, message);
        } catch (const IoError& e) {
            failed.insert(pos);
            failures += (failures.empty() ? "" : "\r") + std::string(e.what());
            if (firstCode == 0) firstCode = e.code();
        }
    }
    // The status grid keeps the last row as its current one.
    if (q.rowCount() > 0) q.setCurrent(q.rowCount() - 1);
    if (!failures.empty()) throw IoError(firstCode, failures);
}

bool AlertServer::Check()
{
    RefreshSession();
    if (!dm_.tblKorvelConfig.active()) return false;
    CheckTrays();
    return true;
}

void AlertServer::WriteAlertMessage(int32_t pos, const std::string& message)
{
    inFolder([&] { writeAlert(pos, message); });
}

void AlertServer::writeAlert(int32_t pos, const std::string& message)
{
    // A pending file is left as it is: writeMessageFile looks for it itself.
    writeMessageFile(dm_.tblKorvelConfig.useZB() ? posMessageFileName(pos) : alertFileName(pos), message);
}

void AlertServer::DeleteAllAlertFiles()
{
    if (Refused) return;  // another server works here; this one is ending
    std::vector<std::string> names;
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d)) {
            if (isAlertFileName(e->d_name)) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    for (const std::string& n : names)
        if (!isDir(n)) (void)::unlink(n.c_str());  // a refused delete leaves the alert pending
}

void AlertServer::ForceAlert()
{
    refuseIfAnotherServer();
    const MemQuery& q = dm_.mqryKVs;
    const bool onRow = q.active() && q.current() >= 0 && q.current() < q.rowCount();
    const std::string name = onRow ? q.field("EMP_NAME").asText() : std::string();
    const std::string drawNo = onRow ? drawNoText(q.field("DRAW_NO")) : std::string();
    const int32_t pos = onRow ? static_cast<int32_t>(q.field("STN_NO").asInt()) : 0;
    WriteAlertMessage(pos, fillTemplate(dm_.tblKorvelConfig.posMessage(), name, drawNo));
}

void AlertServer::ChangeDeclaredAmount(int32_t pos, int32_t drawNo, double amount, bool replace)
{
    refuseIfAnotherServer();
    inFolder([&] { changeDeclaredAmount(pos, drawNo, amount, replace); });
    DeleteAlertFile(pos);
}

void AlertServer::changeDeclaredAmount(int32_t pos, int32_t drawNo, double amount, bool replace)
{
    KeepOwnTablesCurrent();
    DbfTable& drops = dm_.tblMoneyDrops;
    drops.setFilter("DRAW_NO = " + std::to_string(drawNo) + " AND POS_NO = " + std::to_string(pos));
    try {
        if (drops.recordCount() <= 0) {
            drops.appendRecord({Value::of(sessionAsStored(CurrentSession, drops)), Value::of(pos), Value::of(drawNo),
                                Value::of(amount)});
        } else {
            drops.first();
            drops.edit();
            const double declared = replace ? amount : drops.value("DECL_AMT").asFloat() + amount;
            drops.setValue("DECL_AMT", Value::of(declared));
            drops.post();
        }
    } catch (...) {
        // Every later check copies the whole table: never leave it filtered.
        if (drops.state() == DbfTable::State::Edit) drops.cancel();
        drops.setFilter("");
        throw;
    }
    drops.setFilter("");
}

}  // namespace korvel
