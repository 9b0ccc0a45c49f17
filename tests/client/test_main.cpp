/*
 * Runs the client's Google Test suites inside one korvel::Application, using Qt's offscreen
 * platform unless one is already set.
 */
#include <gtest/gtest.h>

#include "app_shell.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    korvel::Application app(argc, argv);
    // Keeps tests that close their last window from making the application quit.
    app.setQuitOnLastWindowClosed(false);
    korvel::Application::setTitle("Korvel POS Client");
    return RUN_ALL_TESTS();
}
