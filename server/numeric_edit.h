#pragma once
// A whole-number edit for the settings: digits only, 0 to a maximum, shown
// with thousands separators (",0;(,0)") and edited as plain digits; an empty
// edit means "no value".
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
    int maximum() const { return max_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    int max_;
    std::optional<int32_t> shown_;
};

}  // namespace korvel
