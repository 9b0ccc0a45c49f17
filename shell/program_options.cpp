/*
 * Only argv[1] is looked at, so later arguments are ignored, and an unknown first argument gives
 * nullopt so that the program starts normally.
 */
#include "program_options.h"

#include <cstdio>
#include <cstring>

namespace korvel {

std::optional<int> infoOption(int argc, char** argv, const char* help, const char* nameAndVersion)
{
    if (argc < 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(help, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts(nameAndVersion);
        return 0;
    }
    return std::nullopt;
}

}  // namespace korvel
