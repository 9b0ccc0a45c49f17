#include "numeric_edit.h"

#include <algorithm>

#include <QRegularExpressionValidator>

#include "app_shell.h"

namespace korvel {

NumericEdit::NumericEdit(int maximum, QWidget* parent) : QLineEdit(parent), max_(maximum) {
    // Digits, a sign or parentheses, and whatever the locale groups with.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-(]?[0-9 ,.'\\x{a0}\\x{202f}]*\\)?")), this));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void NumericEdit::showValue(std::optional<int32_t> v) {
    setText(v ? formatCount(*v) : QString());
    setModified(false);
}

std::optional<int32_t> NumericEdit::commit() {
    const QString t = text();
    bool negative = false;
    QString digits;
    for (QChar c : t) {
        if (c.isDigit())
            digits += c;
        else if (digits.isEmpty() && (c == u'-' || c == u'('))
            negative = true;
    }
    if (digits.isEmpty()) {
        setText(QString());
        return std::nullopt;
    }
    // Clamp before converting: a long run of digits never overflows.
    digits.remove(QRegularExpression(QStringLiteral("^0+(?=.)")));
    int32_t v = digits.size() > 9 ? max_ : digits.toInt();
    if (negative) v = 0;
    v = std::clamp<int32_t>(v, 0, max_);
    setText(formatCount(v));
    return v;
}

}  // namespace korvel
