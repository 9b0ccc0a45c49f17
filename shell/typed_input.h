#pragma once
// What the user types into the windows' number fields: an amount read exactly
// as the user's locale writes it, the signal that a keystroke or an edit was
// refused, and when an edit counts as left.
#include <functional>

#include <QFocusEvent>

#include <QLocale>
#include <QStringView>
#include <QValidator>

namespace korvel {

struct TypedAmount {
    QValidator::State state = QValidator::Invalid;
    double value = 0;  // the number the text shows; meaningful when Acceptable
};

// Reads `text` as an amount in `locale`: an optional minus sign; the whole
// digits either plain ("1234") or in groups of three between the locale's
// group separators ("1,234"); then at most one decimal separator with up to
// `decimals` digits. Nothing is ever read in another way: a "." or "," that is
// not the locale's decimal separator is its group separator or refused, so
// "12,50" on an English desktop is no amount (never 12.5, never 1250).
// Intermediate: a beginning that more typing can still make an amount ("",
// "-", "12,5"); Invalid: nothing typed after it can, or outside min..max.
TypedAmount readAmount(QStringView text, const QLocale& locale, int decimals, double min, double max);

// A QValidator over readAmount in the default locale (QLocale()).
class AmountValidator : public QValidator {
public:
    AmountValidator(int decimals, double min, double max, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    int decimals_;
    double min_, max_;
};

// Whether the focus left the control for another control of its window. A
// popup opening over it, or another window taking the keyboard, is no leaving:
// the control gets the keyboard back with what was typed still in it.
bool leavesControl(const QFocusEvent& e);

// Tells the user that what was typed was refused: the platform's beep.
void signalRefused();
void setRefusalSink(std::function<void()> sink);  // tests; nullptr restores the beep

}  // namespace korvel
