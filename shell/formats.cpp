/*
 * Turns numbers and times into text in a given locale; the one-argument overloads pass QLocale().
 * Money and counts are rounded by roundedMagnitude and then written by a copy of the locale with
 * group separators switched on. The sign comes back afterwards, as a minus or as parentheses, only
 * when the rounded value is not zero, so -0.004 shows as 0.00. Dates pair the short date with the
 * long time stripped of its zone.
 */
#include "formats.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace korvel {

namespace {

// |v| rounded half away from zero to `decimals` places, taken from its
// 15-digit decimal form, so 1.005 gives 1.01 as the user expects. The digits
// are written and read back with to_chars/from_chars: the C library's own
// conversions follow LC_NUMERIC, which the application takes from the user.
double roundedMagnitude(double v, int decimals)
{
    // Infinities and NaN skip rounding; only their sign is dropped.
    if (!std::isfinite(v)) return std::fabs(v);
    char buf[40];
    const std::to_chars_result w =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<size_t>(w.ptr - buf));
    const size_t e = text.find('e');
    std::string digits;
    for (char ch : text.substr(0, e))
        if (ch >= '0' && ch <= '9') digits += ch;
    int exp = 0;
    const std::string_view expText = text.substr(e + 1);
    // from_chars takes no leading '+', so it is skipped; "e-03" reads as -3.
    std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exp);
    int intDigits = exp + 1;
    const int keep = intDigits + decimals;
    // The first digit lies below the digit that decides the rounding, so the value is under half a
    // unit: 0.04 at 0 decimals has keep -1.
    if (keep < 0) return 0.0;
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0)
                ++digits[i];
            else {
                // The carry ran through every digit: 9.995 at 2 places keeps "999", carries to
                // "000", becomes "1000" with intDigits 2, and reads back below as 0.1000e2, which
                // is 10.
                digits.insert(digits.begin(), '1');
                ++intDigits;
            }
        }
    }
    if (digits.empty()) return 0.0;
    const std::string rounded = "0." + digits + "e" + std::to_string(intDigits);
    double r = 0;
    std::from_chars(rounded.data(), rounded.data() + rounded.size(), r);
    return r;
}

QLocale withGroups(const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
    return l;
}

// The locale's long time format without its time-zone part.
QString longTimeFormat(const QLocale& locale)
{
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'\'') quoted = !quoted;
        // Unquoted 't' letters (the zone) are dropped; simplified() then removes the blank left
        // beside them.
        if (!quoted && c == u't') continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

QString formatMoney(double v, const QLocale& locale)
{
    const double r = roundedMagnitude(v, 2);
    return withGroups(locale).toString(v < 0 && r != 0 ? -r : r, 'f', 2);
}

QString formatCount(double v, const QLocale& locale)
{
    const double r = roundedMagnitude(v, 0);
    const QString s = withGroups(locale).toString(r, 'f', 0);
    return v < 0 && r != 0 ? u'(' + s + u')' : s;
}

QString formatDateTime(const QDateTime& t, const QLocale& locale)
{
    QString s = locale.toString(t.date(), QLocale::ShortFormat);
    if (t.time() != QTime(0, 0)) s += u' ' + locale.toString(t.time(), longTimeFormat(locale));
    return s;
}

QString formatMoney(double v) { return formatMoney(v, QLocale()); }
QString formatCount(double v) { return formatCount(v, QLocale()); }
QString formatDateTime(const QDateTime& t) { return formatDateTime(t, QLocale()); }

}  // namespace korvel
