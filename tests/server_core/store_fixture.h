#pragma once
// A fresh working folder per test with small back-office tables, and a server
// (data module + AlertServer) started in it as the main window would.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/alert_server.h"
#include "shared/data_module.h"
#include "store_tables.h"
#include "work_folder.h"

namespace korvel::test {

inline bool exists(const std::string& name)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

// The back-office store: session 7, sales suffix "0912", year suffix "09".
struct Store {
    int64_t session = 7;
    std::string salesSufx = "0912", yearSufx = "09";
    std::vector<Row> employees{{I(10), T("CLERK A")}, {I(11), T("CLERK B")}, {I(12), T("CLERK C")}};
    std::vector<Row> drawers;   // DRAW_NO, EMP_NO, STN_NO, END_TIME, SESSION_NO
    std::vector<Row> sales;     // BILL_NO, SESSION_NO, PAY_TYPE, CASH_DRAW
    std::vector<Row> payments;  // BILL_NO, PAY_TYPE, BASE_AMT

    // An open drawer of the session.
    void drawer(int drawNo, int emp, int stn) { drawers.push_back({I(drawNo), I(emp), I(stn), N(), I(session)}); }
    // A cash sale of the session on a drawer with its cash payments.
    void cashSale(int64_t bill, int drawNo, const std::vector<double>& cash)
    {
        sales.push_back({I(bill), I(session), I(1), I(drawNo)});
        for (double c : cash) payments.push_back({I(bill), I(1), F(c)});
    }

    void writeConfig() const
    {
        writeTable("CONFIG.DBF", {{"SESSION_NO", 'N', 6, 0}, {"SALES_SUFX", 'C', 4, 0}, {"YEAR_SUFX", 'C', 2, 0}},
                   {{I(session), T(salesSufx), T(yearSufx)}});
    }
    void writeEmployees() const
    {
        writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}}, employees);
    }
    void writeDrawers() const
    {
        writeTable("DRAW" + yearSufx + ".DBF",
                   {{"DRAW_NO", 'N', 2, 0},
                    {"EMP_NO", 'N', 4, 0},
                    {"STN_NO", 'N', 3, 0},
                    {"END_TIME", 'C', 8, 0},
                    {"SESSION_NO", 'N', 6, 0}},
                   drawers);
    }
    void writeSales() const
    {
        writeTable(
            "SLS" + salesSufx + ".DBF",
            {{"BILL_NO", 'N', 10, 0}, {"SESSION_NO", 'N', 6, 0}, {"PAY_TYPE", 'N', 2, 0}, {"CASH_DRAW", 'N', 2, 0}},
            sales);
    }
    void writePayments() const
    {
        writeTable("PMT" + salesSufx + ".DBF",
                   {{"BILL_NO", 'N', 10, 0}, {"PAY_TYPE", 'N', 2, 0}, {"BASE_AMT", 'N', 12, 2}}, payments);
    }
    void write() const
    {
        writeConfig();
        writeEmployees();
        writeDrawers();
        writeSales();
        writePayments();
    }
};

// Alert amounts per POS, as the server's own table holds them.
inline void writeAlertAmounts(const std::vector<std::pair<int, double>>& amounts)
{
    std::vector<Row> rows;
    for (auto [pos, v] : amounts) rows.push_back({I(pos), F(v)});
    writeTable("KVPOSALRT.DBF", {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}}, rows);
}

// The server's work as the main window starts it: settings open, own tables
// made sure of, FirstFetch set.
struct Server {
    TdmMain dm;
    AlertServer srv{dm};

    explicit Server(bool createTables = true)
    {
        dm.tblKorvelConfig.open();
        srv.FirstFetch = true;
        if (createTables && !srv.CreateDBFiles()) throw std::runtime_error("CreateDBFiles failed");
    }

    void setTemplate(const std::string& text, bool useZB = false)
    {
        dm.tblKorvelConfig.edit();
        dm.tblKorvelConfig.buffer().posMessage = text;
        dm.tblKorvelConfig.buffer().useZB = useZB;
        dm.tblKorvelConfig.post();
    }

    // Rows of the query as (STN_NO, DRAW_NO, SUM_CASH, DECL_AMT, ALRT_VAL).
    std::vector<std::vector<double>> rows() const
    {
        std::vector<std::vector<double>> out;
        for (int r = 0; r < dm.mqryKVs.rowCount(); ++r) {
            StatusRow s = dm.statusRow(r);
            out.push_back({s.STN_NO.asFloat(), s.DRAW_NO.asFloat(), s.SUM_CASH.asFloat(), s.DECL_AMT.asFloat(),
                           s.ALRT_VAL.asFloat()});
        }
        return out;
    }

    // One column of a memory table, in row order.
    std::vector<double> memColumn(const std::string& sql) const
    {
        std::vector<double> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(dm.memDb.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(dm.memDb.handle()));
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_double(st, 0));
        sqlite3_finalize(st);
        return out;
    }
};

}  // namespace korvel::test
