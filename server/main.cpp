// KorvelServer: watches the cash drawers of the store and alerts the POS stations.
#include "alert_file.h"
#include "app_shell.h"
#include "data_module.h"
#include "form_alert_server.h"
#include "form_declare_cash.h"
#include "popup_list_ex.h"

int main(int argc, char** argv) {
    using namespace korvel;
    Application app(argc, argv);
    prepareWorkingFolder(Program::Server);
    TPopupListEx popupList;  // before any menu exists
    Application::setTitle("Korvel Server");
    app.setApplicationName("Korvel Server");
    QApplication::setFont(TfrmAlertServer::windowFont());

    TdmMain dm;
    dmMain = &dm;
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
