/*
 * Builds the server's windows around one data module and runs the message loop. The globals
 * frmAlertServer and frmDeclareCash point at these stack objects only while exec runs, and are
 * cleared before the objects are destroyed.
 */
#include "server_program.h"

#include "form_alert_server.h"
#include "form_declare_cash.h"
#include "popup_list_ex.h"
#include "shared/data_module.h"

namespace korvel {

int runServerProgram(Application& app)
{
    // Constructed first so that its application-wide event filter sees every menu's Show and Hide.
    TPopupListEx popupList;  // before any menu exists
    Application::setTitle("Korvel Server");
    app.setApplicationName("Korvel Server");
    QApplication::setFont(TfrmAlertServer::windowFont());

    TdmMain dm;
    TfrmAlertServer mainForm(dm);
    frmAlertServer = &mainForm;
    TfrmDeclareCash declareCash(&mainForm);
    frmDeclareCash = &declareCash;

    mainForm.show();
    const int rc = app.exec();
    frmDeclareCash = nullptr;
    frmAlertServer = nullptr;
    return rc;
}

}  // namespace korvel
