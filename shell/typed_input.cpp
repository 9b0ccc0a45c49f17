/*
 * Reads a typed amount strictly in a locale's own format and returns a validator state with the
 * value. AmountValidator applies that reading in the default locale. leavesControl separates a
 * real departure of focus from a popup or a window switch. Refusals go to a replaceable sink, or
 * to the beep when none is set.
 */
#include "typed_input.h"

#include <charconv>
#include <string>

#include <QApplication>

namespace korvel {

namespace {

// The plain space, the no-break space and the narrow no-break space all count as one group
// separator.
bool isSpaceLike(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

std::function<void()>& refusalSink()
{
    static std::function<void()> s;
    return s;
}

}  // namespace

TypedAmount readAmount(QStringView text, const QLocale& locale, int decimals, double min, double max)
{
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    const QString minus = locale.negativeSign();
    // A space-like group separator: whichever space the user's keyboard gives.
    const bool spaceGroup = group.size() == 1 && isSpaceLike(group.front());
    // An empty separator string never matches.
    auto at = [&](qsizetype i, const QString& what) { return !what.isEmpty() && text.mid(i).startsWith(what); };

    qsizetype i = 0;
    bool negative = false;
    if (at(0, minus)) {
        negative = true;
        i = minus.size();
    } else if (text.startsWith(u'-')) {
        negative = true;
        i = 1;
    }
    std::string whole, fraction;
    bool grouped = false, inFraction = false;
    int run = 0;  // digits since the last group separator
    while (i < text.size()) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            if (inFraction) {
                // With decimals 2, "1.234" is Invalid at its third fraction digit.
                if (static_cast<int>(fraction.size()) >= decimals) return {};
                fraction += static_cast<char>(c.unicode());
            } else {
                if (grouped && run >= 3) return {};  // a group holds three digits
                whole += static_cast<char>(c.unicode());
                ++run;
            }
            ++i;
        } else if (!inFraction && at(i, decimal)) {
            // With grouping, "1,23.5" is refused because the last group has only two digits.
            if (whole.empty() || (grouped && run != 3)) return {};
            inFraction = true;
            i += decimal.size();
        } else if (!inFraction && (at(i, group) || (spaceGroup && isSpaceLike(c)))) {
            if (run == 0) return {};  // leading, or two in a row
            // The first group holds one to three digits and cannot start with 0, so "0,123" and
            // "1234,567" are refused.
            if (!grouped && (run > 3 || whole.front() == '0')) return {};
            if (grouped && run != 3) return {};
            grouped = true;
            run = 0;
            i += spaceGroup ? 1 : group.size();
        } else {
            return {};
        }
    }
    std::string number = whole.empty() ? std::string("0") : whole;
    if (!fraction.empty()) number += "." + fraction;
    double value = 0;
    // If parsing fails, value keeps its 0.
    std::from_chars(number.data(), number.data() + number.size(), value);
    if (negative) value = -value;
    // The range check comes first, so with min above 0 an empty text is Invalid. With max 100,
    // "12,5" reads as 125 and is Invalid.
    if (value > max || value < min) return {};
    if (whole.empty() || (grouped && !inFraction && run < 3)) return {QValidator::Intermediate, 0};
    // Typing "-0" yields -0.0, which is returned as 0.
    return {QValidator::Acceptable, value == 0 ? 0.0 : value};  // no "-0"
}

AmountValidator::AmountValidator(int decimals, double min, double max, QObject* parent)
    : QValidator(parent), decimals_(decimals), min_(min), max_(max)
{}

QValidator::State AmountValidator::validate(QString& input, int&) const
{
    return readAmount(input, QLocale(), decimals_, min_, max_).state;
}

bool leavesControl(const QFocusEvent& e)
{
    // Tab or a mouse click into another control counts as leaving.
    return e.reason() != Qt::PopupFocusReason && e.reason() != Qt::ActiveWindowFocusReason;
}

void signalRefused()
{
    if (refusalSink())
        refusalSink()();
    else
        QApplication::beep();
}

void setRefusalSink(std::function<void()> sink) { refusalSink() = std::move(sink); }

}  // namespace korvel
