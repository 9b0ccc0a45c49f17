// korvel_e2e_store: what the whole-road tests do to a store folder besides
// running the programs, through the same data layer the programs use. Run in
// the store folder.
//   settings [server=N] [pos=N] [red=N] [usezb=0|1] [message=TEXT]
//                           edit "Korvel.db" (created with the defaults first)
//   show-settings           print the settings file's record, without writing
//   alert-value POS VALUE   set a POS's alert amount in KVPOSALRT.DBF
//   alert-values            print "POS VALUE" for every row
//   sale DRAWER AMOUNT      append a cash sale of the current session and its
//                           cash payment (payment first, so a check that sees
//                           the sale also sees the payment)
//   session N               set CONFIG.DBF's session number
//   add-drop SESSION POS DRAWER AMOUNT
//                           append a money-drop row (the table made if missing)
//   drops                   print "SESSION POS DRAWER AMOUNT" for every row
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/dbf_table.h"
#include "platform/settings_file.h"
#include "shared/data_module.h"

using namespace korvel;

namespace {

// Exit code 2 marks misuse, as distinct from 1 for a failed command.
int usage()
{
    std::fprintf(stderr,
                 "usage: korvel_e2e_store settings [server=N] [pos=N] [red=N] [usezb=0|1] [message=TEXT]\n"
                 "       korvel_e2e_store show-settings | alert-values | drops\n"
                 "       korvel_e2e_store alert-value POS VALUE | sale DRAWER AMOUNT | session N\n"
                 "       korvel_e2e_store add-drop SESSION POS DRAWER AMOUNT\n");
    return 2;
}

// A record's values in field order, blank except the named ones.
std::vector<Value> row(DbfTable& t, const std::vector<std::pair<const char*, Value>>& named)
{
    std::vector<Value> values(t.fieldDefs().size());
    for (const auto& [name, v] : named) {
        const int i = t.fieldIndex(name);
        if (i < 0) throw Error(t.tableName() + " has no field " + name);
        values[static_cast<size_t>(i)] = v;
    }
    return values;
}

// Only trailing spaces are removed, which is the padding of a character field.
std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// argv here starts after the command. atoi gives 0 for non-numeric text, and usezb is true only
// for exactly "1". With no arguments the record is still posted unchanged.
void settings(int argc, char** argv)
{
    TdmMain dm;
    ConfigTable& t = dm.tblKorvelConfig;
    t.open();
    t.edit();
    SettingsRecord& r = t.buffer();
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        if (eq == std::string::npos) throw Error("not name=value: " + a);
        const std::string name = a.substr(0, eq), v = a.substr(eq + 1);
        if (name == "server")
            r.serverFetchInterval = std::atoi(v.c_str());
        else if (name == "pos")
            r.posFetchInterval = std::atoi(v.c_str());
        else if (name == "red")
            r.redAlert = std::atoi(v.c_str());
        else if (name == "usezb")
            r.useZB = v == "1";
        else if (name == "message")
            r.posMessage = v;
        else
            throw Error("unknown setting " + name);
    }
    t.post();
    t.close();
}

void showSettings()
{
    // The file is decoded directly, not through the table, and exactly one record is required.
    // Unset values print as -1, 0 or empty.
    const SettingsTableData d = decodeSettingsFile(readSettingsFile("Korvel.db"));
    if (d.records.size() != 1) throw Error("Korvel.db holds " + std::to_string(d.records.size()) + " records");
    const SettingsRecord& r = d.records.front();
    std::printf("server=%d pos=%d red=%d usezb=%d message=%s\n", r.serverFetchInterval.value_or(-1),
                r.posFetchInterval.value_or(-1), r.redAlert.value_or(-1), r.useZB.value_or(false) ? 1 : 0,
                r.posMessage.value_or("").c_str());
}

void alertValue(int pos, double value)
{
    DbfTable t("tblKVPOSAlrt", "KVPOSALRT.DBF", DbfTable::Mode::ReadWrite);
    t.open();
    t.setFilter("POS_NO = " + std::to_string(pos));
    // The POS filter must match exactly one row. first() then moves onto that row for the edit.
    if (t.recordCount() != 1) throw Error("no single alert row for POS " + std::to_string(pos));
    t.first();
    t.edit();
    t.setValue("ALRT_VAL", Value::of(value));
    t.post();
    t.close();
}

void alertValues()
{
    DbfTable t("tblKVPOSAlrt", "KVPOSALRT.DBF", DbfTable::Mode::ReadOnly);
    t.open();
    for (bool more = t.first(); more; more = t.next())
        std::printf("%lld %.3f\n", static_cast<long long>(t.value("POS_NO").asInt()), t.value("ALRT_VAL").asFloat());
    t.close();
}

// The session number and the file suffix come from CONFIG.DBF. The suffix is trimmed of its
// padding, so a value like "0912  " names SLS0912.dbf.
void sale(int drawer, double amount)
{
    DbfTable config("tblConfig", "CONFIG.DBF", DbfTable::Mode::ReadOnly);
    config.open();
    const int32_t session = config.getLong("Session_No");
    const std::string sufx = trimmed(config.getString("Sales_Sufx"));
    config.close();

    DbfTable sls("tblSLS", "SLS" + sufx + ".dbf", DbfTable::Mode::ReadWrite);
    DbfTable pmt("tblPMT", "PMT" + sufx + ".dbf", DbfTable::Mode::ReadWrite);
    sls.open();
    pmt.open();
    sls.last();
    // The new bill number is one above the BILL_NO of the last sales record.
    const int64_t bill = sls.value("BILL_NO").asInt() + 1;
    // The payment is appended before the sale, so a reader that finds the sale already finds its
    // payment.
    pmt.appendRecord(
        row(pmt, {{"BILL_NO", Value::of(bill)}, {"PAY_TYPE", Value::of(1)}, {"BASE_AMT", Value::of(amount)}}));
    sls.appendRecord(row(sls, {{"BILL_NO", Value::of(bill)},
                               {"SESSION_NO", Value::of(static_cast<int64_t>(session))},
                               {"PAY_TYPE", Value::of(1)},
                               {"CASH_DRAW", Value::of(drawer)}}));
    pmt.close();
    sls.close();
    std::printf("bill %lld: %.2f cash in drawer %d, session %d\n", static_cast<long long>(bill), amount, drawer,
                session);
}

void session(int64_t n)
{
    DbfTable config("tblConfig", "CONFIG.DBF", DbfTable::Mode::ReadWrite);
    config.open();
    // Only the first CONFIG.DBF record gets the new session number.
    config.first();
    config.edit();
    config.setValue("SESSION_NO", Value::of(n));
    config.post();
    config.close();
}

void addDrop(int64_t session, int pos, int drawer, double amount)
{
    DbfTable t("tblMoneyDrops", "MONEYDROPS.DBF", DbfTable::Mode::ReadWrite);
    // Any Error from open is treated as a missing file. The table is then created with the four
    // fields that drops() reads, and opened again.
    try {
        t.open();
    } catch (const Error&) {
        if (!DbfTable::create(
                "./MONEYDROPS.DBF",
                {{"SESSION_NO", 'N', 5, 0}, {"POS_NO", 'N', 2, 0}, {"DRAW_NO", 'N', 2, 0}, {"DECL_AMT", 'N', 15, 3}}))
            throw Error("cannot create MONEYDROPS.DBF");
        t.open();
    }
    // Values are given in the field order of the created layout.
    t.appendRecord({Value::of(session), Value::of(pos), Value::of(drawer), Value::of(amount)});
    t.close();
}

void drops()
{
    DbfTable t("tblMoneyDrops", "MONEYDROPS.DBF", DbfTable::Mode::ReadOnly);
    t.open();
    for (bool more = t.first(); more; more = t.next())
        std::printf("%lld %lld %lld %.3f\n", static_cast<long long>(t.value("SESSION_NO").asInt()),
                    static_cast<long long>(t.value("POS_NO").asInt()),
                    static_cast<long long>(t.value("DRAW_NO").asInt()), t.value("DECL_AMT").asFloat());
    t.close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const std::string cmd = argv[1];
    // n counts the arguments after the command. Each command except settings needs an exact count,
    // or usage runs.
    const int n = argc - 2;
    char** a = argv + 2;
    try {
        if (cmd == "settings")
            settings(n, a);
        else if (cmd == "show-settings" && n == 0)
            showSettings();
        else if (cmd == "alert-value" && n == 2)
            alertValue(std::atoi(a[0]), std::atof(a[1]));
        else if (cmd == "alert-values" && n == 0)
            alertValues();
        else if (cmd == "sale" && n == 2)
            sale(std::atoi(a[0]), std::atof(a[1]));
        else if (cmd == "session" && n == 1)
            session(std::atoll(a[0]));
        else if (cmd == "add-drop" && n == 4)
            addDrop(std::atoll(a[0]), std::atoi(a[1]), std::atoi(a[2]), std::atof(a[3]));
        else if (cmd == "drops" && n == 0)
            drops();
        else
            return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel_e2e_store %s: %s\n", cmd.c_str(), e.what());
        return 1;
    }
    return 0;
}
