// korvel-bench-check: whole checks on a store folder, as the server's timer
// runs them (session step, then the check cycle), with no window.
// Prints each check's time, the peak memory growth, and as its last line
// "check median ms: X".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "server/alert_server.h"
#include "shared/data_module.h"

namespace {

// A "Vm..."/"Rss..." line of /proc/self/status, in KiB.
long statusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// Resets the peak resident set, so the next peak belongs to the checks alone.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* store = nullptr;
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!store && argv[i][0] != '-')
            store = argv[i];
        else
            store = nullptr, i = argc;
    }
    if (!store) {
        std::fprintf(stderr, "usage: korvel-bench-check STOREDIR [--runs N]\n");
        return 2;
    }
    if (::chdir(store) != 0) {
        std::perror(store);
        return 1;
    }

    try {
        // As the main window starts: settings open, own tables, first session step.
        korvel::TdmMain dm;
        korvel::AlertServer srv(dm);
        dm.tblKorvelConfig.open();
        srv.FirstFetch = true;
        if (!srv.CreateDBFiles()) {
            std::fprintf(stderr, "Unable to create necessary DB files\n");
            return 1;
        }
        srv.RefreshSession();
        srv.DeleteAllAlertFiles();

        const long rssBefore = statusKiB("VmRSS");
        const long anonBefore = statusKiB("RssAnon");
        resetPeak();
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            srv.Check();
            const auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            std::printf("check %2d: %8.2f ms\n", i + 1, ms.back());
        }
        const long peak = statusKiB("VmHWM");
        const long anonAfter = statusKiB("RssAnon");

        std::printf("status rows: %d, copied sales: session %u\n", dm.mqryKVs.rowCount(), srv.CurrentSession);
        std::printf(
            "resident before checks: %ld KiB; peak during checks: %ld KiB (growth %ld KiB); "
            "anonymous before/after: %ld/%ld KiB\n",
            rssBefore, peak, peak - rssBefore, anonBefore, anonAfter);
        std::printf("check median ms: %.2f\n", median(ms));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-bench-check: %s\n", e.what());
        return 1;
    }
    return 0;
}
