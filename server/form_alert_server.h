#pragma once
// The server's main window: the status page with the status grid, the set-up
// page with the alert amounts and the settings, the status bar, the check
// timer and the status grid's popup menu. The work itself is AlertServer's.
#include <QColor>
#include <QMainWindow>

#include "alert_server.h"
#include "shell/timer.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTableView;

namespace korvel {

class AlertSetupModel;
class NumericEdit;
class StatusGridDelegate;
class StatusModel;
class TfrmDeclareCash;

class TfrmAlertServer : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate, then creates the cash dialog, which lives as long as the window.
    explicit TfrmAlertServer(TdmMain& dm, QWidget* parent = nullptr);
    ~TfrmAlertServer() override;

    // Components.
    Timer* tmrCheckData;
    Timer* tmrSettingsRetry;  // opens the settings again while they cannot be opened
    QTabWidget* RzPageControl1;
    QWidget* tsCurrentStatus;
    QWidget* tsSetup;
    QTableView* gCurrentStatus;
    StatusModel* statusModel;
    StatusGridDelegate* colNextAlert;  // draws every cell; owns the bar's red bound
    QStatusBar* RzStatusBar1;
    QLabel* spStatus;
    QLabel* RzClockStatus1;
    QMenu* PopupMenu1;
    QAction* RecordMoneyDrop1;
    QAction* AdjustDeclaredAmount1;
    QAction* N1;
    QAction* ForceAlert1;
    QAction* RemoveAlert1;
    TfrmDeclareCash* frmDeclareCash = nullptr;  // "Cash Declaration", for the money drops and corrections
    // Set-up page.
    QFrame* RzPanel1;
    QTableView* gKVAlertSetup;
    AlertSetupModel* alertSetupModel;
    QFrame* RzPanel2;
    NumericEdit* RzDBNumericEdit1;  // ServerFetchInterval
    NumericEdit* RzDBNumericEdit3;  // POSFetchInterval
    NumericEdit* RzDBNumericEdit2;  // RedAlert
    QCheckBox* RzDBCheckBox1;       // UseZB
    QPlainTextEdit* RzDBMemo1;      // POSMessage

    // Handlers.
    void FormCreate();
    void FormShow();
    void tmrCheckDataTimer();
    void tmrSettingsRetryTimer();
    void gCurrentStatusCellColoring(int ACol, int ARow, QColor& CellColor, QColor& GridColor, bool selected);
    void gCurrentStatusClick();
    void gKVAlertSetupKeyUp(int key);
    void editServerFetchIntervalExit();
    void RecordMoneyDrop1Click();
    void AdjustDeclaredAmount1Click();
    void ForceAlert1Click();
    void PopupMenu1Popup();
    void MsgMenuLoopExit();

    static const QColor shadingColor;  // RGB(251, 251, 251)
    static QFont windowFont();         // Tahoma 8 points, or the closest there is

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool CreateDBFiles();
    void ApplySettings();  // at start: opens the settings, shows and applies them
    void RefreshSession();
    void DeleteAllAlertFiles();
    void SaveSettings();  // on a control's exit: writes "Korvel.db" and reads it back
    void ApplyMoneyDrop(int32_t pos, int32_t drawNo, double amount, bool replace);

    void finishStart();                          // the start's steps after the settings: session step, check timer
    void waitForSettings(const QString& error);  // retries opening the settings; error is the one already shown
    void buildStatusPage();
    void buildSetupPage();
    void buildPopupMenu();
    void applyIntervalAndRedBound();              // check timer and "Next Alert" bar from the open settings
    void showRecordInControls();                  // settings record -> the five controls
    void storeControlInRecord(QObject* control);  // a changed control's value -> settings record
    void postAlertAmountEdit();                   // the alert grid's pending amount -> "KVPOSALRT.DBF"

    TdmMain& dm_;
    AlertServer server_;
    bool shown_ = false;
    bool destroying_ = false;
    bool useZBChanged_ = false;
    bool settingsRead_ = false;   // the settings were opened once
    bool startFinished_ = false;  // finishStart ran
    bool checkWaiting_ = false;   // a check came while the settings were not open
    QString settingsError_;       // why they are not open, as last shown
    QMetaObject::Connection focusWatch_;
};

}  // namespace korvel
