#pragma once
// The C library's locale of the whole process, as a Qt program takes it from
// the environment at start, set for one test and put back afterwards.
#include <clocale>
#include <string>

namespace korvel::test {

// The locales number paths are tested in: the C locale and the stores' own,
// two of which write a decimal comma.
inline const char* const kNumberLocales[] = {"C", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};

class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr))
    {
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    // False when the locale is not installed (scripts/install-deps.sh makes them).
    bool set() const { return set_; }

private:
    std::string old_;
    bool set_ = false;
};

}  // namespace korvel::test
