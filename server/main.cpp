// KorvelServer: watches the cash drawers of the store and alerts the POS stations.
#include "server_program.h"
#include "shared/alert_file.h"
#include "shell/application.h"
#include "shell/program_icon.h"
#include "shell/program_options.h"

namespace {

// The text that -h and --help print; infoOption gets it together with the version line for
// --version.
const char kHelp[] =
    "Usage: KorvelServer\n"
    "Watches the cash in the store's POS drawers and writes the alert file of each\n"
    "POS whose drawer holds too much (\"KVAlert<POS#>.alt\", for its tray client).\n"
    "Run it with the store's data folder, the folder of the back-office tables, as\n"
    "the working folder: it reads and writes there only. It needs an X11 desktop.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

}  // namespace

int main(int argc, char** argv)
{
    // infoOption gives a value only when one of those options was given, and the program then ends
    // with that code before any application object or window exists.
    if (const auto rc = korvel::infoOption(argc, argv, kHelp, "KorvelServer " KORVEL_VERSION)) return *rc;
    korvel::Application app(argc, argv);
    QApplication::setWindowIcon(korvel::programIcon());
    // Ignores SIGXFSZ and removes stale temporary files from the working folder: "Korvel.db" ones
    // for any program, plus the server's own alert, message and table files.
    korvel::prepareWorkingFolder(korvel::Program::Server);
    return korvel::runServerProgram(app);
}
