#include "dbf_number.h"

#include <charconv>
#include <cmath>

#include "text.h"

namespace korvel {

namespace {

// The value of decimal digits with at most one point that a double cannot
// hold: infinity when a digit before the point is not 0, else 0.
double beyondDouble(const char* p, const char* e)
{
    for (; p < e && *p != '.'; ++p)
        if (*p != '0') return HUGE_VAL;
    return 0;
}

}  // namespace

bool readDecimal(const char* p, const char* e, double& out)
{
    const auto r = std::from_chars(p, e, out);
    if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return false;
    if (r.ec == std::errc::result_out_of_range) out = beyondDouble(p, e);
    return true;
}

NumText parseNumText(const char* p, int width, double& out)
{
    const char* e = p + width;
    while (p < e && blankOrControl(*p)) ++p;
    if (p == e) return NumText::Blank;
    while (e > p && blankOrControl(e[-1])) --e;

    const char* start = p;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    bool dot = false;
    for (; p < e; ++p) {
        unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d <= 9) {
            mant = mant * 10 + d;
            ++digits;
            frac += dot;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            return NumText::NotNumber;
        }
    }
    if (digits == 0) return NumText::NotNumber;
    if (digits <= 15) {
        // Exact mantissa and power of ten: one correctly rounded division.
        double v = static_cast<double>(mant);
        if (frac) v /= number_text::kPow10[frac];
        out = neg ? -v : v;
        return NumText::Number;
    }
    // The long way: a correctly rounded conversion.
    if (e - start >= 256) return NumText::NotNumber;
    double v = 0;
    const char* digitsAt = *start == '+' || *start == '-' ? start + 1 : start;
    if (!readDecimal(digitsAt, e, v)) return NumText::NotNumber;
    out = neg ? -v : v;
    return NumText::Number;
}

}  // namespace korvel
