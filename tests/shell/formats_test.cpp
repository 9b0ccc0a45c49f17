/*
 * Checks formatMoney, formatCount and formatDateTime against fixed Qt locales, against
 * QLocale::system() when no locale is passed, and with the C library's locale changed per case.
 * Money shows two decimals, grouping and a leading minus. Counts are whole numbers with negatives
 * in parentheses. Date-times show a short date, and the time only when it is not exactly midnight.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "shell/formats.h"
#include "user_locale.h"

using namespace korvel;
using korvel::test::UserLocale;

namespace {
// Fixed locales, so the expected texts do not depend on the machine's settings.
const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale c(QLocale::C);
}  // namespace

// 1.005 and 2.675 have no exact double form and are stored just below the half, so rounding the
// binary value would give 1.00 and 2.67; the expected 1.01 and 2.68 require rounding the decimal
// form. 999.995 rounds up into a new group, giving 1,000.00.
TEST(Formats, Money)
{
    const struct {
        double v;
        const char* us;
        const char* de;
    } cases[] = {
        {0, "0.00", "0,00"},
        {1234567.891, "1,234,567.89", "1.234.567,89"},
        {-1234.5, "-1,234.50", "-1.234,50"},
        {1.005, "1.01", "1,01"},  // rounded from its decimal form, half away from zero
        {2.675, "2.68", "2,68"},
        {-0.001, "0.00", "0,00"},  // no negative zero
        {999.995, "1,000.00", "1.000,00"},
        {0.5, "0.50", "0,50"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(formatMoney(k.v, us), k.us) << k.v;
        EXPECT_EQ(formatMoney(k.v, de), k.de) << k.v;
    }
    EXPECT_EQ(formatMoney(1234.5, c), "1,234.50");  // groups even in the C locale
}

// Halves round away from zero: 0.5 gives 1 and -2.5 gives (3); -0.4 rounds to zero and shows "0",
// not "(0)".
TEST(Formats, Count)
{
    const struct {
        double v;
        const char* us;
        const char* de;
    } cases[] = {
        {0, "0", "0"},
        {1234567, "1,234,567", "1.234.567"},
        {-1234, "(1,234)", "(1.234)"},
        {0.5, "1", "1"},
        {-2.5, "(3)", "(3)"},
        {-0.4, "0", "0"},
        {999, "999", "999"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(formatCount(k.v, us), k.us) << k.v;
        EXPECT_EQ(formatCount(k.v, de), k.de) << k.v;
    }
}

// Exactly midnight drops the time, but one millisecond past it shows "00:00:00", so the whole
// time, milliseconds included, is checked.
TEST(Formats, DateTime)
{
    const QDate d(2026, 3, 7);
    EXPECT_EQ(formatDateTime(QDateTime(d, QTime(14, 5, 9)), de), "07.03.26 14:05:09");
    EXPECT_EQ(formatDateTime(QDateTime(d, QTime(0, 0)), de), "07.03.26");
    EXPECT_EQ(formatDateTime(QDateTime(d, QTime(0, 0, 0, 1)), de), "07.03.26 00:00:00");
    const QString usText = formatDateTime(QDateTime(d, QTime(14, 5, 9)), us);
    // Only the start and end of the US text are pinned; the characters between the seconds and
    // "PM" are left open.
    EXPECT_TRUE(usText.startsWith("3/7/26 2:05:09")) << usText.toStdString();
    EXPECT_TRUE(usText.endsWith("PM")) << usText.toStdString();  // no time zone
}

// Each call without a locale must match the same call given QLocale::system().
TEST(Formats, DefaultsUseTheSystemLocale)
{
    const QLocale sys = QLocale::system();
    const QDateTime t(QDate(2026, 12, 31), QTime(23, 59, 58));
    EXPECT_EQ(formatMoney(-98765.432), formatMoney(-98765.432, sys));
    EXPECT_EQ(formatCount(-98765.432), formatCount(-98765.432, sys));
    EXPECT_EQ(formatDateTime(t), formatDateTime(t, sys));
}

// Every number the windows show, with the C library's locale set as the user's
// desktop sets it: the rounding must not depend on LC_NUMERIC.
TEST(Formats, RightInEveryLocale)
{
    // Each row pairs a C library locale name with the QLocale used alongside it; the French row
    // expects U+202F as the group separator.
    const struct {
        const char* cName;
        QLocale qt;
        const char* money742;   // 742.35
        const char* money1m;    // 1234567.891
        const char* moneyNeg;   // -1234.5
        const char* count1234;  // 1234
        const char* countNeg;   // -1234.4
    } cases[] = {
        {"C", QLocale(QLocale::C), "742.35", "1,234,567.89", "-1,234.50", "1,234", "(1,234)"},
        {"en_US.UTF-8", us, "742.35", "1,234,567.89", "-1,234.50", "1,234", "(1,234)"},
        {"de_DE.UTF-8", de, "742,35", "1.234.567,89", "-1.234,50", "1.234", "(1.234)"},
        {"fr_FR.UTF-8", QLocale(QLocale::French, QLocale::France), "742,35", "1\u202f234\u202f567,89", "-1\u202f234,50",
         "1\u202f234", "(1\u202f234)"},
    };
    for (const auto& k : cases) {
        UserLocale user(k.cName, k.qt);
        ASSERT_TRUE(user.ok()) << k.cName << " is not installed (scripts/install-deps.sh generates it)";
        EXPECT_EQ(formatMoney(742.35).toStdString(), k.money742) << k.cName;
        EXPECT_EQ(formatMoney(1234567.891).toStdString(), k.money1m) << k.cName;
        EXPECT_EQ(formatMoney(-1234.5).toStdString(), k.moneyNeg) << k.cName;
        // A half cent must round up to 0.01 under every locale, decimal comma or not.
        EXPECT_EQ(formatMoney(0.005).toStdString(), formatMoney(0.01).toStdString()) << k.cName;
        EXPECT_EQ(formatCount(1234).toStdString(), k.count1234) << k.cName;
        // -1234.4 rounds to 1234 and is shown in parentheses.
        EXPECT_EQ(formatCount(-1234.4).toStdString(), k.countNeg) << k.cName;
        EXPECT_EQ(formatCount(600).toStdString(), "600") << k.cName;
        // The same through an explicit locale, whatever the default.
        EXPECT_EQ(formatMoney(742.35, k.qt).toStdString(), k.money742) << k.cName;
    }
}
