/*
 * Runs every test inside one Application, offscreen unless QT_QPA_PLATFORM is set, with the box
 * title fixed.
 */
#include <gtest/gtest.h>

#include "app_shell.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    korvel::Application app(argc, argv);
    korvel::Application::setTitle("Korvel Test");
    return RUN_ALL_TESTS();
}
