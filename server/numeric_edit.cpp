#include "numeric_edit.h"

#include <algorithm>

#include <QFocusEvent>
#include <QRegularExpressionValidator>

#include "shell/formats.h"
#include "shell/typed_input.h"

namespace korvel {

NumericEdit::NumericEdit(int maximum, QWidget* parent) : QLineEdit(parent), max_(maximum)
{
    // Digits only: a decimal point or a comma is refused as typed, never read
    // as a separator ("2.5" must not become 25), and the refusal is signalled
    // so the user notices before leaving. The separators of the display format
    // show only while the edit has no focus.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    connect(this, &QLineEdit::inputRejected, this, [] { signalRefused(); });
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void NumericEdit::showValue(std::optional<int32_t> v)
{
    shown_ = v;
    setText(!v ? QString() : hasFocus() ? QString::number(*v) : formatCount(*v));
    setModified(false);
}

void NumericEdit::focusInEvent(QFocusEvent* e)
{
    if (!isModified() && shown_) setText(QString::number(*shown_));
    QLineEdit::focusInEvent(e);
}

void NumericEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Left unchanged (a changed value is committed by its owner): back to the display format.
    if (!isModified() && e->reason() != Qt::PopupFocusReason) showValue(shown_);
}

std::optional<int32_t> NumericEdit::commit()
{
    const QString t = text();
    QString digits;
    for (QChar c : t)
        if (c >= u'0' && c <= u'9') digits += c;  // the display format's separators, if any
    if (digits.isEmpty()) {
        showValue(std::nullopt);
        return std::nullopt;
    }
    // Clamp before converting: a long run of digits never overflows.
    digits.remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
    int32_t v = digits.size() > 9 ? max_ : digits.toInt();
    v = std::clamp<int32_t>(v, 0, max_);
    showValue(v);
    return v;
}

// ---------------------------------------------------------------------------

MoneyEdit::MoneyEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new AmountValidator(2, kMin, kMax, this));
    connect(this, &QLineEdit::inputRejected, this, [] { signalRefused(); });
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(0);
}

void MoneyEdit::setValue(double v)
{
    const QString shown = formatMoney(v, QLocale());
    const TypedAmount t = readAmount(shown, QLocale(), 2, kMin, kMax);
    value_ = t.state == QValidator::Acceptable ? t.value : v;
    shown_ = shown;
    setText(shown);
    setModified(false);
}

bool MoneyEdit::commit()
{
    const TypedAmount t = readAmount(text(), QLocale(), 2, kMin, kMax);
    if (t.state != QValidator::Acceptable) {
        signalRefused();
        return false;
    }
    setValue(t.value);
    return true;
}

void MoneyEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A text that is no amount stays as it is: whoever would take it refuses
    // it (the dialog's OK, the grid).
    if (leavesControl(*e) && text() != shown_ && hasAcceptableInput()) commit();
}

}  // namespace korvel
