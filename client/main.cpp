// Korvel: the POS tray client. Usage: Korvel <POS#>, run in the data folder.
#include "form_korvel_main.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "shell/app_shell.h"

int main(int argc, char** argv)
{
    korvel::Application app(argc, argv);
    korvel::prepareWorkingFolder(korvel::Program::Client);
    // The window hides and error boxes close while only the tray icon shows:
    // the client ends from its tray menu, not when a window closes.
    app.setQuitOnLastWindowClosed(false);
    korvel::Application::setTitle("Korvel POS Client");

    korvel::TdmMain dm;
    korvel::TfrmKorvel frmKorvel(QCoreApplication::arguments().mid(1));

    const int rc = app.exec();
    korvel::POSNumber.clear();
    return rc;
}
