/*
 * Checks korvel::Timer's interval and enabled rules through the isTicking and remainingTime
 * probes. An interval of zero leaves the timer enabled but idle, a disabled timer only stores a
 * new interval, repeating the same interval or enabling keeps the count, and a new interval or
 * re-enabling restarts it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "qt_wait.h"
#include "shell/timer.h"
#include "timer_probe.h"

using korvel::Timer;
using korvel::test::isTicking;
using korvel::test::remainingTime;

TEST(Timer, IntervalZeroNeverTicksButStaysEnabled)
{
    Timer t(nullptr, 0);
    int ticks = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++ticks; });
    // Runs pending events and then waits 30 ms, so a zero interval had every chance to fire.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QTest::qWait(30);
    EXPECT_TRUE(t.enabled());
    EXPECT_FALSE(isTicking(t));
    EXPECT_EQ(ticks, 0);

    t.setInterval(5);
    ASSERT_SOON(ticks > 0);
    t.setInterval(0);
    EXPECT_TRUE(t.enabled());
    EXPECT_FALSE(isTicking(t));
}

TEST(Timer, DisabledTimerDoesNotTick)
{
    Timer t(nullptr, 1000, false);
    EXPECT_FALSE(t.enabled());
    EXPECT_FALSE(isTicking(t));
    t.setInterval(2000);  // stored only
    EXPECT_EQ(t.interval(), 2000u);
    EXPECT_FALSE(isTicking(t));
}

TEST(Timer, SameIntervalKeepsTheCount)
{
    Timer t(nullptr, 1000);
    QTest::qWait(300);
    t.setInterval(1000);
    // 300 ms into 1000, a remaining time of at most 800 shows the count was not restarted; the
    // extra 100 allows for timing slack.
    EXPECT_LE(remainingTime(t), 800);
    t.setEnabled(true);  // already enabled: nothing changes either
    EXPECT_LE(remainingTime(t), 800);
}

TEST(Timer, NewIntervalOrEnablingRestartsTheCount)
{
    Timer t(nullptr, 1000);
    QTest::qWait(300);
    t.setInterval(2000);
    // Over 1500 left after changing to 2000 shows counting began again at the change.
    EXPECT_GT(remainingTime(t), 1500);

    Timer u(nullptr, 1000);
    QTest::qWait(300);
    u.setEnabled(false);
    EXPECT_FALSE(isTicking(u));
    u.setEnabled(true);
    EXPECT_GT(remainingTime(u), 900);
}

TEST(Timer, HugeIntervalIsAccepted)
{
    // 4000000000 ms is above the largest 32-bit int (2147483647), yet the interval is kept whole
    // and the timer runs.
    Timer t(nullptr, 4000000000u);
    EXPECT_EQ(t.interval(), 4000000000u);
    EXPECT_TRUE(isTicking(t));
}
