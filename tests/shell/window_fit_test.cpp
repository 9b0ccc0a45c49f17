#include <gtest/gtest.h>

#include <QRect>

#include "shell/window_fit.h"

using korvel::fitIntoArea;

TEST(WindowFit, FrameFittedIntoTheArea)
{
    const QRect area(0, 0, 800, 570);  // a screen less its panel
    const struct {
        const char* what;
        QRect frame, fitted;
    } cases[] = {
        {"fits: unchanged", {100, 50, 560, 255}, {100, 50, 560, 255}},
        {"whole area: unchanged", {0, 0, 800, 570}, {0, 0, 800, 570}},
        {"off the left: moved in", {-32, 40, 560, 255}, {0, 40, 560, 255}},
        {"off the right and bottom: moved in", {500, 400, 560, 255}, {240, 315, 560, 255}},
        {"off the top: moved down", {10, -36, 382, 120}, {10, 0, 382, 120}},
        {"too wide: cut to the area", {-32, 40, 1088, 255}, {0, 40, 800, 255}},
        {"too high: cut to the area", {100, 0, 560, 900}, {100, 0, 560, 570}},
        {"too large both ways", {-108, -36, 1240, 840}, {0, 0, 800, 570}},
    };
    for (const auto& k : cases) EXPECT_EQ(fitIntoArea(k.frame, area), k.fitted) << k.what;

    // An area that does not start at the origin (a panel on the top or left, a second screen).
    const QRect right(1024, 30, 400, 270);
    EXPECT_EQ(fitIntoArea(QRect(900, 0, 374, 130), right), QRect(1024, 30, 374, 130));
    EXPECT_EQ(fitIntoArea(QRect(1000, 100, 546, 255), right), QRect(1024, 45, 400, 255));
}
