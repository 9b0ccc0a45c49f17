// The main of every Qt test program: the tests run inside the application
// object, offscreen unless the environment names a platform, with a fixed
// locale ("1,234.50" and the same date format everywhere). Windows come and
// go as in the tray client, so only an end request ends a running loop.
#include <cstdlib>

#include <gtest/gtest.h>

#include "shell/application.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    korvel::Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    korvel::Application::setTitle("Korvel Test");
    return RUN_ALL_TESTS();
}
