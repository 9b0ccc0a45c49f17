#pragma once
// The options that only inform: "--help" (or "-h") and "--version" as the
// first argument. Looked at before anything else, so that they touch no file
// and need no display.
#include <optional>

namespace korvel {

// Prints `help` for "--help" or "-h", or `nameAndVersion` and a line break
// for "--version", to standard output, and returns the exit code with which
// the program then ends; nothing for any other command line.
std::optional<int> infoOption(int argc, char** argv, const char* help, const char* nameAndVersion);

}  // namespace korvel
