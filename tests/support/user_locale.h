#pragma once
// The user's locale for one test: the C library's (as the application takes it
// from the environment at start) and Qt's default locale, both restored at the
// end. The Qt test main pins en_US; this switches both within a test.
#include <clocale>
#include <string>

#include <QLocale>

namespace korvel::test {

class UserLocale {
public:
    UserLocale(const char* cName, const QLocale& qt) : old_(std::setlocale(LC_ALL, nullptr)), oldQt_(QLocale())
    {
        ok_ = std::setlocale(LC_ALL, cName) != nullptr;
        QLocale::setDefault(qt);
    }
    ~UserLocale()
    {
        std::setlocale(LC_ALL, old_.c_str());
        QLocale::setDefault(oldQt_);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    // False when the C library lacks the locale (scripts/install-deps.sh generates it).
    bool ok() const { return ok_; }

private:
    std::string old_;
    QLocale oldQt_;
    bool ok_ = false;
};

}  // namespace korvel::test
