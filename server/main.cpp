// KorvelServer: watches the cash drawers of the store and alerts the POS stations.
#include "server_program.h"
#include "shared/alert_file.h"
#include "shell/app_shell.h"

int main(int argc, char** argv)
{
    korvel::Application app(argc, argv);
    korvel::prepareWorkingFolder(korvel::Program::Server);
    return korvel::runServerProgram(app);
}
