#include <cstdlib>

#include <gtest/gtest.h>

#include "app_shell.h"

int main(int argc, char** argv) {
    // Fixed locale: "1,234.50" and the same date format everywhere.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    korvel::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
