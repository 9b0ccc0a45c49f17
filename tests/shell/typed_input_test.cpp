/*
 * Checks readAmount, which reads typed amount text for a locale into a validator state and a
 * value, along with the refusal sink and the focus rule that decides when a control counts as
 * left. The table shows which texts are Acceptable, which are Intermediate (prefixes that could
 * still become amounts) and which are Invalid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "shell/typed_input.h"

using namespace korvel;

namespace {

const QLocale c(QLocale::C);
const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale fr(QLocale::French, QLocale::France);

// The bounds the cases test: 99999999999.99 is accepted, while 100000000000 above kMax and
// -10000000000 below kMin are refused.
constexpr double kMin = -9999999999.99, kMax = 99999999999.99;
// One-letter names keep the case table aligned.
constexpr auto A = QValidator::Acceptable;
constexpr auto I = QValidator::Intermediate;
constexpr auto X = QValidator::Invalid;

}  // namespace

// As the cases show, the group separator is optional, but once used, every group after the first
// must have exactly three digits, and the first may not be 0 or missing. At most two decimals are
// allowed, a trailing decimal point is accepted, and a leading point, a plus sign or a stray space
// is invalid.
TEST(TypedAmount, ReadExactlyAsTheLocaleWritesIt)
{
    const struct {
        const QLocale* locale;
        const char* text;
        QValidator::State state;
        double value;
    } cases[] = {
        {&us, "12.50", A, 12.5},
        {&us, "1,234.56", A, 1234.56},
        {&us, "1234.56", A, 1234.56},
        {&us, "1,234,567", A, 1234567},
        {&us, "-1,234.5", A, -1234.5},
        {&us, "12.", A, 12},
        {&us, "007", A, 7},
        {&us, "-0", A, 0},
        {&us, "", I, 0},
        {&us, "-", I, 0},
        {&us, "12,5", I, 0},   // could still become 12,500
        {&us, "12,50", I, 0},  // the "," cannot be meant as grouping: no amount
        {&us, "12,500", A, 12500},
        {&us, "1234,567", X, 0},  // groups of three only after the first
        {&us, "12,5000", X, 0},
        {&us, "1,23.4", X, 0},
        {&us, "0,123", X, 0},
        {&us, ",123", X, 0},
        {&us, "1,,234", X, 0},
        {&us, "1.2.3", X, 0},
        {&us, "1.234", X, 0},  // three decimals
        {&us, "1.2,3", X, 0},
        {&us, ".5", X, 0},
        {&us, "abc1,2.3.4x", X, 0},
        {&us, "1 234", X, 0},
        {&us, "+5", X, 0},
        {&us, "99999999999.99", A, 99999999999.99},
        {&us, "100000000000", X, 0},  // more than the amount field holds
        {&us, "-10000000000", X, 0},
        {&c, "1,234.56", A, 1234.56},
        {&c, "12,50", I, 0},
        {&de, "12,50", A, 12.5},
        {&de, "1234,56", A, 1234.56},
        {&de, "1.234,56", A, 1234.56},
        {&de, "12.50", I, 0},  // "." groups in German
        {&de, "12.5,0", X, 0},
        {&de, "1,2,3", X, 0},
        {&de, "1,234", X, 0},
        {&fr, "1\u202f234,5", A, 1234.5},
        {&fr, "1 234,5", A, 1234.5},  // the keyboard's space stands for the narrow one
        {&fr, "1\u00a0234", A, 1234},
        {&fr, "1.234", X, 0},
    };
    for (const auto& k : cases) {
        // The 2 is the number of decimals allowed; "1.234" in US is invalid because of it.
        const TypedAmount t = readAmount(QString::fromUtf8(k.text), *k.locale, 2, kMin, kMax);
        EXPECT_EQ(t.state, k.state) << k.locale->name().toStdString() << " \"" << k.text << '"';
        if (k.state == A) {
            EXPECT_EQ(t.value, k.value) << k.locale->name().toStdString() << " \"" << k.text << '"';
            // EXPECT_EQ cannot tell -0.0 from 0.0, so a zero result is also checked for a clear
            // sign bit, as "-0" must give plain 0.
            if (k.value == 0) {
                EXPECT_FALSE(std::signbit(t.value)) << k.text;  // no "-0"
            }
        }
    }
}

// Clearing the sink goes back to beeping, which calls no sink, so refused stays at 1.
TEST(TypedAmount, RefusalGoesToTheSinkOrBeeps)
{
    int refused = 0;
    setRefusalSink([&] { ++refused; });
    signalRefused();
    EXPECT_EQ(refused, 1);
    setRefusalSink(nullptr);
    signalRefused();  // the beep: nothing to see offscreen, and no sink called
    EXPECT_EQ(refused, 1);
}

// Focus moving to another control counts as leaving; a popup or a switch to another window does
// not.
TEST(TypedInput, AControlIsLeftOnlyForAnotherControlOfItsWindow)
{
    const struct {
        Qt::FocusReason reason;
        bool leaves;
    } cases[] = {
        {Qt::MouseFocusReason, true},        {Qt::TabFocusReason, true},   {Qt::BacktabFocusReason, true},
        {Qt::ShortcutFocusReason, true},     {Qt::OtherFocusReason, true}, {Qt::MenuBarFocusReason, true},
        {Qt::PopupFocusReason, false},        // a popup opens over it
        {Qt::ActiveWindowFocusReason, false}  // another window takes the keyboard
    };
    // Here c is the case row, which hides the file's C locale of the same name.
    for (const auto& c : cases) EXPECT_EQ(leavesControl(QFocusEvent(QEvent::FocusOut, c.reason)), c.leaves) << c.reason;
}
