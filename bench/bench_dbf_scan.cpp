// Scans a payment table of 1,000,000 records (100 bytes each) under the check's
// payment selection, alone and copying the passing records into an in-memory
// SQLite table. The table is written once into a temporary folder and kept there.
// KORVEL_BENCH_RECORDS sets another number of records.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbf_table.h"
#include "platform/mem_db.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

int recordsFromEnvironment()
{
    const char* v = std::getenv("KORVEL_BENCH_RECORDS");
    // Unset means the default of one million; a value atol cannot read gives 0 and exits below.
    const long n = v ? std::atol(v) : 1'000'000;
    // At least 2 records, so that kBills is at least 1.
    if (n < 2 || n > 100'000'000) {
        std::fprintf(stderr, "KORVEL_BENCH_RECORDS must be 2 to 100000000\n");
        std::exit(2);
    }
    return static_cast<int>(n);
}

const int kRecords = recordsFromEnvironment();
constexpr long kFirstBill = 100'000'001;
// Record i belongs to bill kFirstBill + i/2, so bills 100000001 to 100500000 with the default
// count.
const long kBills = kRecords / 2;  // two payments per bill

// The last 5% of the bills: the current session's range.
const std::string kSelection = "PAY_TYPE = 1 AND BILL_NO >= " + std::to_string(kFirstBill + kBills * 95 / 100) +
                               " .AND. BILL_NO <= " + std::to_string(kFirstBill + kBills - 1);
// Every bill number is at least kFirstBill, so no record passes this selection.
const std::string kNoneSelection = "PAY_TYPE = 1 AND BILL_NO >= 1 .AND. BILL_NO <= 1000";

const std::vector<FieldSpec> kFields = {
    {"BILL_NO", 'N', 10, 0},  {"PAY_TYPE", 'N', 2, 0},  {"BASE_AMT", 'N', 12, 2}, {"PMT_SEQ", 'N', 2, 0},
    {"CURR_AMT", 'N', 12, 2}, {"CURR_CODE", 'C', 3, 0}, {"CARD_NO", 'C', 20, 0},  {"AUTH_CODE", 'C', 10, 0},
    {"PMT_TIME", 'C', 8, 0},  {"STN_NO", 'N', 3, 0},    {"TENDERED", 'N', 12, 2}, {"CHANGE_FLG", 'L', 1, 0},
    {"EXP", 'C', 4, 0},
};

// Writes the table unless a complete one is already there.
std::string paymentTable()
{
    // Each record count gets its own folder, so tables of different sizes never share a file.
    fs::path dir = fs::temp_directory_path() / (kRecords == 1'000'000 ? std::string("korvel-bench-dbf")
                                                                      : "korvel-bench-dbf-" + std::to_string(kRecords));
    fs::path file = dir / "PMT0912.DBF";
    // Header of 32 bytes, 32 per field, a terminator byte, then the records and one end-of-file
    // byte: 1000450 bytes for 13 fields and 1000 records.
    const uintmax_t size = 32 + 32 * kFields.size() + 1 + static_cast<uintmax_t>(kRecords) * 100 + 1;
    // A table is only ever at this name once complete, because it is written under PMT0912.tmp and
    // renamed at the end.
    if (fs::exists(file) && fs::file_size(file) == size) return file.string();
    fs::create_directories(dir);
    fs::path tmp = dir / "PMT0912.tmp";
    // An empty table gives the header and field descriptors, which are copied and then patched.
    if (!DbfTable::create(tmp.string(), kFields)) throw std::runtime_error("cannot create " + tmp.string());
    std::string bytes;
    {
        std::ifstream in(tmp, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.pop_back();  // end-of-file byte, written again after the records
    // The dBASE record count, 32 bits little-endian at offset 4: 1000000 is 0x000F4240, stored as
    // 40 42 0F 00.
    bytes[4] = static_cast<char>(kRecords & 0xFF);
    bytes[5] = static_cast<char>((kRecords >> 8) & 0xFF);
    bytes[6] = static_cast<char>((kRecords >> 16) & 0xFF);
    bytes[7] = static_cast<char>(kRecords >> 24);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A fixed seed writes the same records on every run.
    uint32_t rnd = 42;
    auto next = [&] { return rnd = rnd * 1664525u + 1013904223u; };
    char rec[101];
    for (int i = 0; i < kRecords; ++i) {
        long bill = kFirstBill + i / 2;
        // About six records in ten are type 1; the others get a type from 2 to 9.
        int type = next() % 10 < 6 ? 1 : 2 + static_cast<int>(next() % 8);
        unsigned cents = 50 + next() % 30000;
        // Only non-cash payments fill the card, authorisation and expiry fields.
        bool card = type != 1;
        // A space as the deletion flag plus the field widths make exactly 100 bytes; 12345 cents
        // is written "      123.45".
        std::snprintf(rec, sizeof rec, " %10ld%2d%9u.%02u%2d%9u.%02u%-3s%-20s%-10s%-8s%3u%9u.%02u%c%-4s", bill, type,
                      cents / 100, cents % 100, 1 + i % 2, cents / 100, cents % 100, "EUR",
                      card ? "4000123412341234" : "", card ? "123456" : "", "12:34:56", 1 + next() % 10, cents / 100,
                      cents % 100, 'F', card ? "1225" : "");
        out.write(rec, 100);
    }
    out.put('\x1a');
    out.close();
    fs::rename(tmp, file);
    return file.string();
}

// Counts the whole file as read in each iteration; ru_maxrss is in KiB on Linux, hence the
// division.
void report(benchmark::State& state, const std::string& file, long passing)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(file)));
    state.counters["passing"] = static_cast<double>(passing);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["maxrss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::unique_ptr<DbfTable> payments(const std::string& file)
{
    // The three fields the selection and the copy read are declared before open().
    auto t = std::make_unique<DbfTable>("tblPMT", file, DbfTable::Mode::ReadOnly);
    t->addTypedField("BILL_NO", FieldType::Float);
    t->addTypedField("PAY_TYPE", FieldType::SmallInt);
    t->addTypedField("BASE_AMT", FieldType::Float);
    t->open();
    return t;
}

void BM_ScanSelection(benchmark::State& state, const std::string& selection)
{
    const std::string file = paymentTable();
    auto t = payments(file);
    t->setFilter(selection);
    long n = 0;
    // n is reset each pass, so the count reported is that of the last pass.
    for (auto _ : state) {
        n = 0;
        t->scan([&](const char*) { ++n; });
        benchmark::DoNotOptimize(n);
    }
    report(state, file, n);
}

// scan() with one prepared INSERT in one transaction, as the copy into memory does it.
void BM_ScanIntoSqlite(benchmark::State& state)
{
    const std::string file = paymentTable();
    auto t = payments(file);
    t->setFilter(kSelection);
    const FieldDef& bill = t->fieldDefs()[t->fieldIndex("BILL_NO")];
    const FieldDef& type = t->fieldDefs()[t->fieldIndex("PAY_TYPE")];
    const FieldDef& amt = t->fieldDefs()[t->fieldIndex("BASE_AMT")];
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    long n = 0;
    for (auto _ : state) {
        // Dropping and recreating the table each pass keeps the final COUNT(*) to one pass's rows.
        sqlite3_exec(db, "DROP TABLE IF EXISTS PMT; CREATE TABLE PMT (BILL_NO REAL, PAY_TYPE INTEGER, BASE_AMT REAL)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO PMT VALUES (?, ?, ?)", -1, &st, nullptr);
        // One transaction per pass, so the rows are not committed one by one.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        t->scan([&](const char* rec) {
            Value b = decodeField(bill, rec), p = decodeField(type, rec), a = decodeField(amt, rec);
            // A field that decodes to null is stored as SQL NULL; otherwise its numeric member is
            // bound.
            b.isNull() ? sqlite3_bind_null(st, 1) : sqlite3_bind_double(st, 1, b.f);
            p.isNull() ? sqlite3_bind_null(st, 2) : sqlite3_bind_int64(st, 2, p.i);
            a.isNull() ? sqlite3_bind_null(st, 3) : sqlite3_bind_double(st, 3, a.f);
            sqlite3_step(st);
            // Reset lets the same prepared statement take the next record's values.
            sqlite3_reset(st);
        });
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
    }
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM PMT", -1, &q, nullptr);
    // The rows the last pass inserted are reported as passing.
    if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    sqlite3_close(db);
    report(state, file, n);
}

void BM_ImportTable(benchmark::State& state)
{
    const std::string file = paymentTable();
    auto t = payments(file);
    t->setFilter(kSelection);
    MemDatabase db;
    std::string errors;
    // Only the last pass's errors are kept; any error skips the result.
    for (auto _ : state) errors = importTable(db, "PMT", *t);
    if (!errors.empty()) state.SkipWithError(errors.c_str());
    long n = 0;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT COUNT(*) FROM PMT", -1, &q, nullptr);
    if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    report(state, file, n);
}

void BM_CountSelection(benchmark::State& state)
{
    const std::string file = paymentTable();
    auto t = payments(file);
    t->setFilter(kSelection);
    long n = 0;
    // Times recordCount() with the selection set; its last value is reported as passing.
    for (auto _ : state) benchmark::DoNotOptimize(n = t->recordCount());
    report(state, file, n);
}

}  // namespace

// The same scan with passing records and with none, which shows the cost of the records that fail.
BENCHMARK_CAPTURE(BM_ScanSelection, payment_range, kSelection)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanSelection, none_passing, kNoneSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanIntoSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTable)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
