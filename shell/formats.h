#pragma once
// Numbers and times as the user's locale writes them.
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace korvel {

// "#,##0.00" in the user's locale.
QString formatMoney(double v);
// ",0;(,0)": thousands separators, no decimals, negatives in parentheses.
QString formatCount(double v);
// Short date, a blank, long time; the date alone at exactly midnight.
QString formatDateTime(const QDateTime& t);

// The same in a given locale. The ones above use QLocale(), the user's locale
// (the system's, as long as nothing sets another default).
QString formatMoney(double v, const QLocale& locale);
QString formatCount(double v, const QLocale& locale);
QString formatDateTime(const QDateTime& t, const QLocale& locale);

}  // namespace korvel
