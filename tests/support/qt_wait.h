#pragma once
// Waits for a condition while the event loop runs. Qt's QTRY_ macros report to
// Qt's own test log, which GoogleTest never reads, so a timed-out QTRY_ passes:
// use these instead.
#include <QTest>

#define KORVEL_WAIT_MS 10000
#define ASSERT_SOON(cond) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, KORVEL_WAIT_MS)) << "never came true: " #cond
#define EXPECT_SOON(cond) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, KORVEL_WAIT_MS)) << "never came true: " #cond
