// Writes "Korvel.db" in the working folder with the given POSFetchInterval,
// the other settings at their defaults: set_poll_interval <seconds>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "shared/data_module.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: set_poll_interval <seconds>\n");
        return 2;
    }
    try {
        korvel::TdmMain dm;
        auto& t = dm.tblKorvelConfig;
        t.open();
        t.edit();
        t.buffer().posFetchInterval = std::atoi(argv[1]);
        t.post();
        t.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
