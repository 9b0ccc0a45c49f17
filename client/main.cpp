// Korvel: the POS tray client. Usage: Korvel <POS#>, run in the data folder.
#include "form_korvel_main.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "shell/application.h"
#include "shell/program_icon.h"
#include "shell/program_options.h"

namespace {

const char kHelp[] =
    "Usage: Korvel <POS#>\n"
    "The tray client of one POS station: it polls for the station's alert file\n"
    "(\"KVAlert<POS#>.alt\") and shows the alert in a window on top until SNOOZE.\n"
    "  <POS#>      the POS number in plain decimal, as the server names the file\n"
    "              (Korvel 3, not Korvel 03)\n"
    "Run it with the store's shared data folder as the working folder: every\n"
    "file it reads or writes is there. It needs an X11 desktop with a tray.\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the version and end\n";

}  // namespace

int main(int argc, char** argv)
{
    if (const auto rc = korvel::infoOption(argc, argv, kHelp, "Korvel " KORVEL_VERSION)) return *rc;
    // The command line's bytes as given, before the toolkit decodes them.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);

    korvel::Application app(argc, argv);
    korvel::prepareWorkingFolder(korvel::Program::Client);
    // The window hides and error boxes close while only the tray icon shows:
    // the client ends from its tray menu, not when a window closes.
    app.setQuitOnLastWindowClosed(false);
    korvel::Application::setTitle("Korvel POS Client");
    // The window class the desktop entries name (StartupWMClass), whatever the program file is called.
    QCoreApplication::setApplicationName("Korvel");
    QApplication::setWindowIcon(korvel::programIcon());

    korvel::TdmMain dmMain;
    korvel::TfrmKorvel frmKorvel(dmMain, arguments);
    return app.exec();
}
