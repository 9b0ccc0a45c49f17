// KorvelServer: watches the cash drawers of the store and alerts the POS stations.
#include "shared/alert_file.h"
#include "shell/app_shell.h"
#include "server_program.h"

int main(int argc, char** argv) {
    korvel::Application app(argc, argv);
    korvel::prepareWorkingFolder(korvel::Program::Server);
    return korvel::runServerProgram(app);
}
