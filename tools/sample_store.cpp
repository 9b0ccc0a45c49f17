// korvel-sample-store: writes a sample store folder of back-office dBase tables
// (CONFIG, EMPLOYEE, DRAW<yy>, SLS<ssss>, PMT<ssss>) for demos and benchmarks.
// Records are formatted straight into large buffers, so millions of payments
// take seconds. Deterministic for a given seed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace {

const char* const kUsage =
    "usage: korvel-sample-store OUTDIR [--payments N] [--seed N] [--stations N] [--alert-value X] [--small]\n"
    "  --payments N      payment records (default 1000000); sales are half as many,\n"
    "                    5% of them in the current session\n"
    "  --seed N          random seed (default 42)\n"
    "  --stations N      POS stations, 1 to 49 (default 12)\n"
    "  --alert-value X   also write KVPOSALRT.DBF with alert amount X for POS 1 to 99\n"
    "  --small           a small demo store: six POS, alert amount 500, POS 1, 2 and 5 over it\n";

// xoshiro256** seeded through splitmix64.
class Rng {
public:
    // Each state word is the next splitmix64 output of the seed. The same seed therefore always
    // yields the same state and the same store.
    explicit Rng(uint64_t seed)
    {
        for (auto& v : s_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            v = z ^ (z >> 31);
        }
    }
    uint64_t next()
    {
        // The result comes from s_[1] before the state is stirred, so the first value depends only
        // on the seeded words.
        const uint64_t r = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return r;
    }
    // Uniform in [lo, hi].
    int64_t range(int64_t lo, int64_t hi)
    {
        // Requires hi >= lo. It takes next() modulo the count of values, so range(1, 12) is next()
        // % 12 + 1.
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // The top 53 bits scaled by 2^-53 give a double in [0, 1), so chance(0.001) is true about once
    // in a thousand calls.
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

private:
    // Only k = 7 and k = 45 are used, so neither shift reaches 64.
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

// type is the dBase type letter ('N' numeric, 'C' text, 'D' date, 'L' logical), width is the
// field's byte count in each record, and decimals is the digits after the point for 'N'.
struct Field {
    const char* name;
    char type;
    int width;
    int decimals;
};

// Streams one dBase III table: header, records, end mark. The record count in
// the header is patched when the file is closed.
class DbfWriter {
public:
    // Offsets start at 1 because byte 0 of every record is the deletion flag. For CONFIG this
    // gives a record length of 1 + 6 + 4 + 2 + 4 + 30 + 10 + 8 = 65.
    DbfWriter(const std::string& path, std::vector<Field> fields) : path_(path), fields_(std::move(fields))
    {
        int off = 1;
        for (const Field& f : fields_) {
            offsets_.push_back(off);
            off += f.width;
        }
        recLen_ = off;
        f_ = std::fopen(path.c_str(), "wb");
        if (!f_) throw std::runtime_error(path + ": " + std::strerror(errno));
        std::string hdr(32, '\0');
        // Byte 0 is the dBase III version byte. Bytes 1 to 3 are the update date as years since
        // 1900, month and day. Bytes 4 to 7, the record count, stay zero until close().
        hdr[0] = 0x03;
        hdr[1] = 126;  // last update 2026-12-01
        hdr[2] = 12;
        hdr[3] = 1;
        // The header is 32 bytes, plus 32 per field descriptor, plus the 0x0D terminator. CONFIG's
        // seven fields make 257, stored low byte first.
        const int hdrLen = 32 + 32 * static_cast<int>(fields_.size()) + 1;
        hdr[8] = static_cast<char>(hdrLen & 0xFF);
        hdr[9] = static_cast<char>(hdrLen >> 8);
        hdr[10] = static_cast<char>(recLen_ & 0xFF);
        hdr[11] = static_cast<char>(recLen_ >> 8);
        for (const Field& f : fields_) {
            std::string d(32, '\0');
            // Only the name's characters are copied. Every name here has at most ten characters,
            // so the descriptor's zero fill ends it.
            std::memcpy(d.data(), f.name, std::strlen(f.name));
            d[11] = f.type;
            d[16] = static_cast<char>(f.width);
            d[17] = static_cast<char>(f.decimals);
            hdr += d;
        }
        hdr += '\x0D';
        // The buffer reserves a chunk plus one record, since begin() flushes only once the buffer
        // reaches kChunk and then appends a single record.
        buf_.reserve(kChunk + static_cast<size_t>(recLen_));
        buf_ = hdr;
    }
    // A writer destroyed without close(), for instance while an exception unwinds, closes the file
    // with the header count still zero and no end mark.
    ~DbfWriter()
    {
        if (f_) std::fclose(f_);
    }

    int field(std::string_view name) const
    {
        for (size_t i = 0; i < fields_.size(); ++i)
            if (name == fields_[i].name) return static_cast<int>(i);
        throw std::logic_error("no field " + std::string(name));
    }

    // Starts a record of blanks; the setters fill its fields.
    void begin(bool deleted = false)
    {
        // Flushing happens before the record starts, so a record never spans a flush and rec_
        // stays a valid offset for the setters.
        flushIfFull();
        rec_ = buf_.size();
        buf_.append(static_cast<size_t>(recLen_), ' ');
        if (deleted) buf_[rec_] = '*';
        ++count_;
    }
    // A number of `units` in the field's smallest unit (cents for two decimals), right-aligned.
    void num(int i, int64_t units)
    {
        const Field& f = fields_[i];
        char tmp[32];
        int n = 0;
        const bool neg = units < 0;
        uint64_t u = neg ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
        for (int d = 0; d < f.decimals; ++d) {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        }
        if (f.decimals) tmp[n++] = '.';
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (neg) tmp[n++] = '-';
        // Throws rather than overflow into the next field. For example, 300000001 fits the 10-wide
        // BILL_NO.
        if (n > f.width) throw std::logic_error(std::string("value too wide for ") + f.name);
        char* p = buf_.data() + rec_ + offsets_[i] + f.width;
        for (int k = 0; k < n; ++k) *--p = tmp[k];
    }
    void text(int i, std::string_view s)
    {
        // Text is left-aligned and cut to the field width. The rest keeps the blanks begin() laid
        // down.
        const size_t n = std::min(s.size(), static_cast<size_t>(fields_[i].width));
        std::memcpy(buf_.data() + rec_ + offsets_[i], s.data(), n);
    }
    // A logical field is one byte, 'T' or 'F'.
    void flag(int i, bool v) { buf_[rec_ + offsets_[i]] = v ? 'T' : 'F'; }

    uint32_t count() const { return count_; }

    // Appends the 0x1A end mark, writes what is buffered, then seeks back to byte 4 and writes the
    // record count low byte first. It must be the last call. f_ is cleared even on failure, so the
    // destructor never closes the file twice.
    void close()
    {
        buf_ += '\x1A';
        write();
        unsigned char n[4] = {static_cast<unsigned char>(count_), static_cast<unsigned char>(count_ >> 8),
                              static_cast<unsigned char>(count_ >> 16), static_cast<unsigned char>(count_ >> 24)};
        if (std::fseek(f_, 4, SEEK_SET) != 0 || std::fwrite(n, 1, 4, f_) != 4 || std::fclose(f_) != 0) {
            f_ = nullptr;
            throw std::runtime_error(path_ + ": " + std::strerror(errno));
        }
        f_ = nullptr;
    }

private:
    // Records are written out in 8 MiB chunks.
    static constexpr size_t kChunk = 8u << 20;
    void flushIfFull()
    {
        if (buf_.size() >= kChunk) write();
    }
    void write()
    {
        // A short write throws with the errno text and the table's path.
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
            throw std::runtime_error(path_ + ": " + std::strerror(errno));
        buf_.clear();
    }

    std::string path_;
    std::vector<Field> fields_;
    std::vector<int> offsets_;
    int recLen_ = 1;
    std::FILE* f_ = nullptr;
    std::string buf_;
    size_t rec_ = 0;
    uint32_t count_ = 0;
};

// Hours wrap at 24. For example, 8 * 3600 + 90 seconds gives "08:01:30".
std::string hhmmss(int sec)
{
    char b[40];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", sec / 3600 % 24, sec / 60 % 60, sec % 60);
    return b;
}

// Days from 2026-12-01 back into the past, as YYYYMMDD.
std::string dateBack(int daysBack)
{
    // Steps back one day at a time. From day 1 it moves to the last day of the previous month, and
    // February gets 29 days when the year is divisible by 4.
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 2026, m = 12, d = 1;
    while (daysBack-- > 0) {
        if (--d == 0) {
            if (--m == 0) {
                m = 12;
                --y;
            }
            d = mdays[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
        }
    }
    char b[40];
    std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
    return b;
}

struct Options {
    std::string outdir;
    int64_t payments = 1'000'000;
    uint64_t seed = 42;
    int stations = 12;
    double alertValue = -1;  // < 0: no alert table
    bool small = false;
};

// One sale with its payments, in cents; types 1 cash, 2..9 other tenders.
struct Sale {
    int64_t bill = 0;
    int session = 0;
    int payType = 1;
    int station = 1;
    int drawer = 1;
    int emp = 100;
    int time = 0;
    std::vector<std::pair<int, int64_t>> payments;
};

const char* const kFirst[] = {"ALMA",  "BRUNO", "CELIA", "DORIAN", "EDITH", "FELIX", "GRETA", "HUGO", "INES",  "JAKOB",
                              "KLARA", "LEON",  "MIRA",  "NIKO",   "OTTO",  "PIA",   "QUINN", "ROSA", "SIMON", "THEA"};
const char* const kLast[] = {"ADLER", "BRANDT", "CRAMER", "DORN", "EBERT", "FALK", "GRAF", "HAHN", "KERN", "LANG"};

class Store {
public:
    explicit Store(const Options& o) : o_(o), rng_(o.seed) {}

    void write()
    {
        if (::mkdir(o_.outdir.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error(o_.outdir + ": " + std::strerror(errno));
        // Sales are half the payments, at least one. The defaults give 1,000,000 payments, 500,000
        // sales and 25,000 of them in the current session. The small store uses 48.
        const int64_t sales = std::max<int64_t>(1, o_.payments / 2);
        const int64_t current = o_.small ? 48 : std::max<int64_t>(1, std::llround(static_cast<double>(sales) * 0.05));
        // The last of these sessions is the current one, kSession.
        sessions_ = o_.small ? 4 : 20;

        writeConfig(sales);
        writeEmployees();
        writeDrawers();
        // The cap matters when current exceeds the sales. For example, --small --payments 2 gives
        // one sale but 48 planned, so current becomes 1.
        writeSalesAndPayments(sales, std::min(current, sales));
        if (o_.alertValue >= 0) writeAlertTable();
    }

private:
    // Every station has its own drawer numbers: its main drawer has the
    // station's number; some stations changed drawers in the current session,
    // so their main drawer is closed and a second one (number + 50) is open.
    bool changedDrawer(int stn) const { return stn % 4 == 0; }
    // Stations 4, 8, 12 and so on use a second drawer: station 8 has 58 open, station 5 has 5.
    // With at most 49 stations, drawer numbers stay below 100, fitting expected_ and the 2-wide
    // DRAW_NO.
    int openDrawer(int stn) const { return changedDrawer(stn) ? stn + 50 : stn; }
    // The result is always in 100 to 139, an existing EMPLOYEE number.
    int empOf(int session, int stn, int drawer) const { return 100 + (session * 7 + stn * 3 + drawer) % kEmployees; }
    // With 20 sessions, k = 0 to 19 gives sessions 1188 to 1207.
    int session(int k) const { return kSession - sessions_ + 1 + k; }  // k = 0 .. sessions_-1

    std::string path(const std::string& name) const { return o_.outdir + "/" + name; }

    void writeConfig(int64_t sales)
    {
        DbfWriter w(path("CONFIG.DBF"), {{"SESSION_NO", 'N', 6, 0},
                                         {"SALES_SUFX", 'C', 4, 0},
                                         {"YEAR_SUFX", 'C', 2, 0},
                                         {"STORE_NO", 'N', 4, 0},
                                         {"STORE_NAME", 'C', 30, 0},
                                         {"LAST_BILL", 'N', 10, 0},
                                         {"OPEN_DATE", 'D', 8, 0}});
        w.begin();
        w.num(0, kSession);
        w.text(1, kSalesSufx);
        w.text(2, kYearSufx);
        w.num(3, 17);
        w.text(4, "MARKET STREET 12");
        // Bills are numbered consecutively from kFirstBill, so the last is kFirstBill + sales - 1.
        w.num(5, kFirstBill + sales - 1);
        w.text(6, dateBack(0));
        w.close();
    }

    void writeEmployees()
    {
        DbfWriter w(path("EMPLOYEE.DBF"), {{"EMP_NO", 'N', 4, 0},
                                           {"EMP_NAME", 'C', 25, 0},
                                           {"EMP_LEVEL", 'N', 1, 0},
                                           {"HIRE_DATE", 'D', 8, 0},
                                           {"ACTIVE", 'L', 1, 0}});
        // First and last names cycle separately. For example, i = 13 gives NIKO and kLast[91 %
        // 10], BRANDT. Levels run 1 to 3, and each hire date lies 37 more days back.
        for (int i = 0; i < kEmployees; ++i) {
            w.begin();
            w.num(0, 100 + i);
            w.text(1, std::string(kFirst[i % 20]) + " " + kLast[(i * 7) % 10]);
            w.num(2, 1 + i % 3);
            w.text(3, dateBack(400 + 37 * i));
            w.flag(4, true);
        }
        w.close();
    }

    void writeDrawers()
    {
        DbfWriter w(path("DRAW" + std::string(kYearSufx) + ".DBF"), {{"DRAW_NO", 'N', 2, 0},
                                                                     {"EMP_NO", 'N', 4, 0},
                                                                     {"STN_NO", 'N', 3, 0},
                                                                     {"START_TIME", 'C', 8, 0},
                                                                     {"END_TIME", 'C', 8, 0},
                                                                     {"SESSION_NO", 'N', 6, 0},
                                                                     {"DRAW_DATE", 'D', 8, 0},
                                                                     {"OPEN_AMT", 'N', 10, 2},
                                                                     {"CLOSE_AMT", 'N', 10, 2},
                                                                     {"OVER_SHORT", 'N', 9, 2},
                                                                     {"SUPER_NO", 'N', 4, 0},
                                                                     {"NOTES", 'C', 40, 0}});
        // Writes one row per station for each session, or two rows for stations that changed
        // drawers.
        for (int k = 0; k < sessions_; ++k) {
            const int sess = session(k);
            const bool cur = k == sessions_ - 1;
            for (int stn = 1; stn <= o_.stations; ++stn) {
                // A drawer still open in the current session gets an empty end time and no close
                // amount, over/short or note. A closed drawer gets a close amount 500.00 to
                // 9000.00 above its opening and an over/short within ±5.00.
                auto row = [&](int drawer, const char* start, const char* end) {
                    w.begin();
                    w.num(0, drawer);
                    w.num(1, empOf(sess, stn, drawer));
                    w.num(2, stn);
                    w.text(3, start);
                    w.text(4, end);
                    w.num(5, sess);
                    w.text(6, dateBack(sessions_ - 1 - k));
                    // The opening float is 200.00 to 300.00 in steps of 10.00.
                    const int64_t open = 20000 + rng_.range(0, 10) * 1000;
                    w.num(7, open);
                    if (*end) {
                        w.num(8, open + rng_.range(50000, 900000));
                        w.num(9, rng_.range(-500, 500));
                        w.text(11, "CLOSED AND COUNTED");
                    }
                    w.num(10, 900 + stn);
                };
                if (changedDrawer(stn)) {
                    row(stn, "08:00:00", "13:00:00");
                    row(stn + 50, "13:00:00", cur ? "" : "20:00:00");
                } else {
                    row(stn, "08:00:00", cur ? "" : "20:00:00");
                }
            }
        }
        w.close();
    }

    // Payments per sale: 1 to 3, evenly spread so that the total is exact.
    int paymentsOf(int64_t j, int64_t sales) const
    {
        const int64_t extra = o_.payments - sales;
        // The extra payments are spread by differences of floored shares, which telescope to
        // exactly o_.payments over all sales. With 5 payments and 2 sales, extra is 3: sale 0 gets
        // 1 + 1 = 2 and sale 1 gets 1 + (3 - 1) = 3.
        return 1 + static_cast<int>((j + 1) * extra / sales - j * extra / sales);
    }

    Sale makeSale(int64_t j, int64_t sales, int64_t current)
    {
        Sale s;
        s.bill = kFirstBill + j;
        const int64_t old = sales - current;
        const bool cur = j >= old;
        // Old sales are spread evenly over every session but the current one. With 475,000 old
        // sales and 20 sessions, the last old sale maps to k = 474999 * 19 / 475000 = 18.
        s.session = cur ? kSession : session(static_cast<int>(j * (sessions_ - 1) / std::max<int64_t>(1, old)));
        s.station = static_cast<int>(rng_.range(1, o_.stations));
        // Shift change at the middle of the session: the closed drawer took the morning's sales.
        const int64_t first = cur ? old : 0;
        // The first half of the current sales counts as the morning; of 48, indices 0 to 23.
        const bool morning = cur && (j - first) * 2 < current;
        // A changed station's old sales and morning sales go to its main drawer, and its afternoon
        // sales to the +50 drawer. Other stations always use their main drawer, because openDrawer
        // returns the station number for them.
        s.drawer = changedDrawer(s.station) && (morning || !cur) ? s.station : openDrawer(s.station);
        s.emp = empOf(s.session, s.station, s.drawer);
        // Sale times fall between 08:00:00 and 19:59:59.
        s.time = 8 * 3600 + static_cast<int>(rng_.range(0, 12 * 3600 - 1));
        const uint64_t r = rng_.next() % 100;
        // r below 55 gives cash (55%), 55 and 56 give a refund (2%), and the rest give 2 + r % 8,
        // a tender from 2 to 9.
        s.payType = r < 55 ? 1 : r < 57 ? -1 : static_cast<int>(2 + r % 8);
        const int n = paymentsOf(j, sales);
        for (int k = 0; k < n; ++k) {
            // The first payment takes the sale's type, so a refund sale starts with cash. Later
            // payments are cash 40% of the time.
            int type = k == 0 ? std::abs(s.payType) : (rng_.chance(0.4) ? 1 : static_cast<int>(rng_.range(2, 9)));
            int64_t cents = rng_.range(50, 30000);
            // A refund's cash is a negative quarter of the drawn amount; 30000 becomes -7500.
            if (s.payType == -1 && type == 1) cents = -cents / 4;  // cash refund
            s.payments.emplace_back(type, cents);
        }
        return s;
    }

    // Small demo: the open drawers' cash in the current session comes to set
    // totals, so that a few POS are over an alert amount of 500 and others not.
    void planSmall(std::vector<Sale>& cur)
    {
        // These are cents for stations 1 to 6. Stations 1, 2 and 5 (742.35, 512.80, 611.90) exceed
        // 500, and the others do not.
        static const int64_t target[] = {74235, 51280, 48810, 26345, 61190, 9520};
        for (int stn = 1; stn <= o_.stations && stn <= 6; ++stn) {
            std::vector<std::pair<int, int64_t>*> cash;
            int64_t sum = 0;
            // Uses the same selection as addExpected, so the printed drawer totals equal the
            // targets. The pointers stay valid because cur is not resized afterwards.
            for (Sale& s : cur)
                if (s.drawer == openDrawer(stn) && (s.payType == 1 || s.payType == -1))
                    for (auto& p : s.payments)
                        if (p.first == 1) {
                            cash.push_back(&p);
                            sum += p.second;
                        }
            // A station with no cash, or a total of zero or less, keeps its random amounts.
            if (cash.empty() || sum <= 0) continue;
            int64_t left = target[stn - 1];
            // Each cash payment is scaled by target / sum with truncation, and the last takes the
            // remainder, so the total is exact. For a target of 74235 with payments 400 and 600
            // (sum 1000), the first becomes 29694 and the last 44541. put sums the payments
            // afterwards, so sale totals agree.
            for (size_t i = 0; i + 1 < cash.size(); ++i) {
                cash[i]->second = cash[i]->second * target[stn - 1] / sum;
                left -= cash[i]->second;
            }
            cash.back()->second = left;
        }
    }

    void writeSalesAndPayments(int64_t sales, int64_t current)
    {
        const std::string sx(kSalesSufx);
        DbfWriter ws(path("SLS" + sx + ".DBF"), {{"BILL_NO", 'N', 10, 0},
                                                 {"SESSION_NO", 'N', 6, 0},
                                                 {"PAY_TYPE", 'N', 2, 0},
                                                 {"CASH_DRAW", 'N', 2, 0},
                                                 {"STN_NO", 'N', 3, 0},
                                                 {"EMP_NO", 'N', 4, 0},
                                                 {"SALE_DATE", 'D', 8, 0},
                                                 {"SALE_TIME", 'C', 8, 0},
                                                 {"TOTAL_AMT", 'N', 12, 2},
                                                 {"TAX_AMT", 'N', 10, 2},
                                                 {"DISC_AMT", 'N', 10, 2},
                                                 {"ITEMS", 'N', 4, 0},
                                                 {"CUST_NO", 'N', 8, 0},
                                                 {"VOIDED", 'L', 1, 0},
                                                 {"REF_NO", 'C', 16, 0},
                                                 {"NOTE", 'C', 30, 0}});
        DbfWriter wp(path("PMT" + sx + ".DBF"), {{"BILL_NO", 'N', 10, 0},
                                                 {"PAY_TYPE", 'N', 2, 0},
                                                 {"BASE_AMT", 'N', 12, 2},
                                                 {"PMT_SEQ", 'N', 2, 0},
                                                 {"CURR_CODE", 'C', 3, 0},
                                                 {"CURR_AMT", 'N', 12, 2},
                                                 {"CARD_LAST4", 'C', 4, 0},
                                                 {"AUTH_CODE", 'C', 8, 0},
                                                 {"PMT_TIME", 'C', 8, 0},
                                                 {"STN_NO", 'N', 3, 0},
                                                 {"TENDERED", 'N', 12, 2},
                                                 {"CHANGE_AMT", 'N', 10, 2},
                                                 {"TERM_ID", 'C', 12, 0}});
        // Four of the seven entries are empty, so most sales carry no note.
        static const char* const kNotes[] = {"", "", "", "", "LOYALTY CARD", "RETURN OF GOODS", "MANAGER OVERRIDE"};

        // Writes a sale record followed by its payment records. The random draws happen in write
        // order, which keeps the output fixed for a seed.
        auto put = [&](const Sale& s) {
            const bool old = s.session != kSession;
            // Only old sales can be marked deleted. Every current sale that addExpected counts is
            // therefore a live record.
            ws.begin(old && rng_.chance(0.001));  // a few old sales were deleted
            ws.num(0, s.bill);
            ws.num(1, s.session);
            ws.num(2, s.payType);
            ws.num(3, s.drawer);
            ws.num(4, s.station);
            ws.num(5, s.emp);
            ws.text(6, dateBack(kSession - s.session));
            ws.text(7, hhmmss(s.time));
            int64_t total = 0;
            for (auto& p : s.payments) total += p.second;
            ws.num(8, total);
            // The tax included in a gross total at 19%: 11900 cents gives 1900.
            ws.num(9, total * 19 / 119);
            if (rng_.chance(0.1)) ws.num(10, rng_.range(10, 500));
            ws.num(11, 1 + static_cast<int64_t>(rng_.next() % 25));
            if (rng_.chance(0.3)) ws.num(12, rng_.range(1000000, 9999999));
            ws.flag(13, false);
            char ref[24];
            // Station 5 and bill 300000001 give "R05-0300000001", 14 characters in the 16-wide
            // field.
            std::snprintf(ref, sizeof ref, "R%02d-%010lld", s.station, static_cast<long long>(s.bill));
            ws.text(14, ref);
            ws.text(15, kNotes[rng_.next() % 7]);

            int seq = 0;
            for (auto& [type, cents] : s.payments) {
                wp.begin();
                wp.num(0, s.bill);
                wp.num(1, type);
                wp.num(2, cents);
                wp.num(3, ++seq);
                wp.text(4, "EUR");
                wp.num(5, cents);
                // Card digits and an authorisation code are written only for non-cash tenders.
                if (type != 1) {
                    char b[16];
                    std::snprintf(b, sizeof b, "%04d", static_cast<int>(rng_.next() % 10000));
                    wp.text(6, b);
                    std::snprintf(b, sizeof b, "%06d", static_cast<int>(rng_.next() % 1000000));
                    wp.text(7, b);
                }
                // Payments are stamped 20 seconds apart after the sale's time.
                wp.text(8, hhmmss(s.time + seq * 20));
                wp.num(9, s.station);
                // Positive cash is tendered rounded up to the next 5.00: 1234 cents gives 1500
                // tendered and 266 change. Refund cash and other tenders record the amount itself
                // and leave change blank.
                if (type == 1 && cents > 0) {
                    const int64_t tendered = (cents + 499) / 500 * 500;
                    wp.num(10, tendered);
                    wp.num(11, tendered - cents);
                } else {
                    wp.num(10, cents);
                }
                char term[16];
                std::snprintf(term, sizeof term, "TERM-%03d", s.station);
                wp.text(12, term);
            }
            if (!old) addExpected(s);
        };

        const int64_t old = sales - current;
        // Old sales are written as they are made. Only the current session, at most 5% of the
        // sales in the default mode, is held in memory.
        for (int64_t j = 0; j < old; ++j) put(makeSale(j, sales, current));
        // The current session is the tail of the files; kept whole so the
        // small demo can plan its totals.
        std::vector<Sale> cur;
        cur.reserve(static_cast<size_t>(current));
        for (int64_t j = old; j < sales; ++j) cur.push_back(makeSale(j, sales, current));
        if (o_.small) planSmall(cur);
        for (const Sale& s : cur) put(s);
        ws.close();
        wp.close();

        // The sales count includes records marked deleted.
        std::printf("%s: session %d, %u sales (%lld in the session, bills %lld..%lld), %u payments\n",
                    o_.outdir.c_str(), kSession, ws.count(), static_cast<long long>(current),
                    static_cast<long long>(kFirstBill + old), static_cast<long long>(kFirstBill + sales - 1),
                    wp.count());
        std::printf("open drawers and their cash in the session:\n");
        for (int stn = 1; stn <= o_.stations; ++stn) {
            // Shows only each station's open drawer. For a changed station, the morning drawer's
            // cash is not listed.
            const int64_t c = expected_[static_cast<size_t>(openDrawer(stn))];
            std::printf("  POS %d drawer %d: %s%lld.%02lld\n", stn, openDrawer(stn), c < 0 ? "-" : "",
                        static_cast<long long>(std::llabs(c) / 100), static_cast<long long>(std::llabs(c) % 100));
        }
    }

    // Cash of the session's cash sales per drawer number, as a check sums it.
    void addExpected(const Sale& s)
    {
        // Only cash and refund sales count, and within them only cash payments.
        if (s.payType != 1 && s.payType != -1) return;
        for (auto& p : s.payments)
            if (p.first == 1) expected_[static_cast<size_t>(s.drawer)] += p.second;
    }

    void writeAlertTable()
    {
        // ALRT_VAL has three decimals, so the amount is stored in thousandths: 500 becomes 500000,
        // shown as "500.000". The 1e10 cap fits the 15-wide field.
        DbfWriter w(path("KVPOSALRT.DBF"), {{"POS_NO", 'N', 2, 0}, {"ALRT_VAL", 'N', 15, 3}});
        const int64_t units = std::llround(o_.alertValue * 1000);
        for (int pos = 1; pos <= 99; ++pos) {
            w.begin();
            w.num(0, pos);
            w.num(1, units);
        }
        w.close();
        // Korvel's own table: writable by whoever may write the folder, as
        // the server makes it.
        const int fd = ::open(path("KVPOSALRT.DBF").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // O_NOFOLLOW keeps a symbolic link at that name from being opened. When the open fails,
        // the table keeps the permissions it was created with.
        if (fd >= 0) {
            korvel::shareLikeFolder(fd, path("KVPOSALRT.DBF"));
            ::close(fd);
        }
    }

    // These values name the files SLS2612, PMT2612 and DRAW26 and set the session and first bill
    // number in every table.
    static constexpr int kSession = 1207;
    static constexpr int kEmployees = 40;
    static constexpr int64_t kFirstBill = 300'000'001;
    static constexpr const char* kSalesSufx = "2612";
    static constexpr const char* kYearSufx = "26";

    Options o_;
    Rng rng_;
    int sessions_ = 20;
    // Cash totals indexed by drawer number, from 1 to 98.
    int64_t expected_[100] = {};
};

bool parseInt(const char* s, int64_t lo, int64_t hi, int64_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // Rejects an empty string, trailing characters, overflow reported through errno, and values
    // outside [lo, hi].
    if (errno || end == s || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    bool paymentsGiven = false, alertGiven = false;
    // An option with a missing or invalid value falls through to the usage message with status 2.
    // The first argument not starting with '-' is the folder, and a second such argument is an
    // error.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        int64_t v = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--small") {
            o.small = true;
        } else if (a == "--payments" && hasValue && parseInt(argv[i + 1], 2, 200'000'000, v)) {
            o.payments = v;
            paymentsGiven = true;
            ++i;
        } else if (a == "--seed" && hasValue && parseInt(argv[i + 1], 0, INT64_MAX, v)) {
            o.seed = static_cast<uint64_t>(v);
            ++i;
        } else if (a == "--stations" && hasValue && parseInt(argv[i + 1], 1, 49, v)) {
            o.stations = static_cast<int>(v);
            ++i;
        } else if (a == "--alert-value" && hasValue) {
            char* end = nullptr;
            o.alertValue = std::strtod(argv[i + 1], &end);
            // !(x >= 0) also rejects NaN.
            if (end == argv[i + 1] || *end || !(o.alertValue >= 0) || o.alertValue > 1e10) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            alertGiven = true;
            ++i;
        } else if (!a.empty() && a[0] != '-' && o.outdir.empty()) {
            o.outdir = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (o.outdir.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // --small forces six stations whatever --stations says, in any argument order. Payments and
    // the alert amount change only when they were not given.
    if (o.small) {
        if (!paymentsGiven) o.payments = 400;
        if (!alertGiven) o.alertValue = 500;
        o.stations = 6;
    }
    try {
        // Errors from the table writers or the folder end the run with status 1; tables already
        // closed stay on disk.
        Store(o).write();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-sample-store: %s\n", e.what());
        return 1;
    }
    return 0;
}
