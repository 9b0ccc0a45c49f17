#pragma once
// The windows' number edits. NumericEdit, for the settings: a whole number,
// digits only, 0 to a maximum, shown with thousands separators (",0;(,0)")
// and edited as plain digits; an empty edit means "no value". MoneyEdit, for
// amounts: "#,##0.00" in the user's locale, its value the number its text
// shows. A keystroke either refuses is signalled.
#include <cstdint>
#include <optional>

#include <QLineEdit>

namespace korvel {

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    NumericEdit(int maximum, QWidget* parent = nullptr);

    void showValue(std::optional<int32_t> v);  // also clears the modified flag
    // The typed number clamped to 0..maximum and shown so; nullopt when empty.
    std::optional<int32_t> commit();

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int max_;
    std::optional<int32_t> shown_;
};

// Takes, as it is typed, only what can still become an amount of the user's
// locale (two decimals at most, groups of three). A well-formed text becomes
// the value when the edit is left or committed, and is shown in the display
// format, so the field shows exactly the value; a text that is no amount yet
// stays for the user to mend, and commit() refuses it.
class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    // What the amount fields (numeric 15 with 3 decimals) hold.
    static constexpr double kMin = -9999999999.99, kMax = 99999999999.99;

    explicit MoneyEdit(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Shows v in the display format; the value is then the number shown (12.346 -> 12.35).
    void setValue(double v);
    // The text as the value, shown in the display format, when it is a
    // well-formed amount; otherwise false, the refusal signalled, the text kept.
    bool commit();

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    double value_ = 0;
    QString shown_;  // the value in the display format
};

}  // namespace korvel
