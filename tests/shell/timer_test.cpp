#include <gtest/gtest.h>

#include <QTest>

#include "qt_wait.h"
#include "shell/app_shell.h"

using korvel::Timer;

TEST(Timer, IntervalZeroNeverTicksButStaysEnabled)
{
    Timer t(nullptr, 0);
    int ticks = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++ticks; });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QTest::qWait(30);
    EXPECT_TRUE(t.enabled());
    EXPECT_FALSE(t.isTicking());
    EXPECT_EQ(ticks, 0);

    t.setInterval(5);
    ASSERT_SOON(ticks > 0);
    t.setInterval(0);
    EXPECT_TRUE(t.enabled());
    EXPECT_FALSE(t.isTicking());
}

TEST(Timer, DisabledTimerDoesNotTick)
{
    Timer t(nullptr, 1000, false);
    EXPECT_FALSE(t.enabled());
    EXPECT_FALSE(t.isTicking());
    t.setInterval(2000);  // stored only
    EXPECT_EQ(t.interval(), 2000u);
    EXPECT_FALSE(t.isTicking());
}

TEST(Timer, SameIntervalKeepsTheCount)
{
    Timer t(nullptr, 1000);
    QTest::qWait(300);
    t.setInterval(1000);
    EXPECT_LE(t.remainingTime(), 800);
    t.setEnabled(true);  // already enabled: nothing changes either
    EXPECT_LE(t.remainingTime(), 800);
}

TEST(Timer, NewIntervalOrEnablingRestartsTheCount)
{
    Timer t(nullptr, 1000);
    QTest::qWait(300);
    t.setInterval(2000);
    EXPECT_GT(t.remainingTime(), 1500);

    Timer u(nullptr, 1000);
    QTest::qWait(300);
    u.setEnabled(false);
    EXPECT_FALSE(u.isTicking());
    u.setEnabled(true);
    EXPECT_GT(u.remainingTime(), 900);
}

TEST(Timer, HugeIntervalIsAccepted)
{
    Timer t(nullptr, 4000000000u);
    EXPECT_EQ(t.interval(), 4000000000u);
    EXPECT_TRUE(t.isTicking());
}
