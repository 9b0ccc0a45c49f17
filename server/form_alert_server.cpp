/*
 * Main server window with two tabs. The status tab shows the query's rows in a grid with a context
 * menu for money drops, declared amounts and forced alerts. The setup tab edits per-POS alert
 * amounts and the single settings record. The constructor builds both pages, then FormCreate
 * creates the DB files and reads the settings. If reading fails, the retry timer keeps trying and
 * finishes the start later. Once started, tmrCheckData runs the server check and refreshes the
 * grid at the configured interval. A settings control stores its value into the record when it
 * loses focus, and SaveSettings writes the file. A pending alert amount is posted on a tab change,
 * when focus leaves the grid, on Enter and at close.
 */
#include "form_alert_server.h"

#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "alert_setup_model.h"
#include "code_page_memo.h"
#include "form_declare_cash.h"
#include "numeric_edit.h"
#include "platform/cp1252.h"
#include "popup_list_ex.h"
#include "shell/application.h"
#include "shell/end_request.h"
#include "shell/formats.h"
#include "shell/run_handler.h"
#include "shell/typed_input.h"
#include "shell/window_fit.h"
#include "status_model.h"

namespace korvel {

// Background of odd, unselected status rows; see gCurrentStatusCellColoring.
const QColor TfrmAlertServer::shadingColor{251, 251, 251};

namespace {

// The settings template is 8-bit text in the stores' code page with CR LF line
// breaks; the memo edits it with LF. The memo refuses characters the page lacks
// as they are typed; one that comes in otherwise is an error, never replaced.
QString templateToText(const std::string& s)
{
    // Only CR LF pairs become LF; a lone CR stays. Example: bytes "A\r\nB" give the memo text
    // "A\nB".
    return QString::fromStdU16String(cp1252::decode(s)).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
// Takes the memo's raw text: its plain text would turn a no-break space into a space.
std::string textToTemplate(QString s)
{
    // The memo's raw text separates blocks with U+2029, so these become LF first. Every break then
    // turns into CR LF. Example: "A" U+2029 "B" becomes "A\r\nB".
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    size_t at = 0;
    // On failure, encode leaves at on the offending UTF-16 index. Taking toUcs4 from there yields
    // the whole code point, even a surrogate pair. Example: "Hi" followed by a snowman stops at
    // index 2 and reports U+2603.
    if (std::optional<std::string> bytes = cp1252::encode(s.toStdU16String(), &at)) return *std::move(bytes);
    const char32_t c = QStringView(s).mid(qsizetype(at)).toUcs4().value(0);
    throw Error(QString("The message template cannot hold the character \"%1\" (U+%2)")
                    .arg(QString::fromUcs4(&c, 1), QString::number(c, 16).toUpper().rightJustified(4, u'0'))
                    .toStdString());
}

// The edits cap the value at 3600 seconds, which gives 3 600 000 ms.
uint32_t intervalMs(int32_t seconds) { return static_cast<uint32_t>(seconds) * 1000u; }  // 32-bit product

// While the settings cannot be opened (another program holds "Korvel.db"), they
// are tried again this often.
constexpr unsigned kSettingsRetryMs = 2000;

// Also the width below which resizeEvent lets the status grid scroll sideways.
constexpr int kDesignedWidth = 544;

// Errors are compared as QString in tmrSettingsRetryTimer and kept in settingsError_.
QString errorText(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

}  // namespace

QFont TfrmAlertServer::windowFont()
{
    // Families are tried in order. A pixel size keeps the text the same height whatever the
    // screen's DPI.
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(11);
    return f;
}

TfrmAlertServer::TfrmAlertServer(TdmMain& dm, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dm_(dm), server_(dm)
{
    setObjectName("frmAlertServer");
    setWindowTitle("Korvel Server");
    setFont(windowFont());

    // finishStart enables this timer, and applyIntervalAndRedBound replaces its interval with the
    // configured fetch interval.
    tmrCheckData = new Timer(this, 10000, false);
    connectHandler(tmrCheckData, &Timer::timeout, this, [this] { tmrCheckDataTimer(); });
    // Enabled only by waitForSettings; its own handler turns it off once the settings table is
    // open.
    tmrSettingsRetry = new Timer(this, kSettingsRetryMs, false);
    connectHandler(tmrSettingsRetry, &Timer::timeout, this, [this] { tmrSettingsRetryTimer(); });

    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName("RzPageControl1");
    RzPageControl1->setDocumentMode(true);
    setCentralWidget(RzPageControl1);
    tsCurrentStatus = new QWidget;
    tsCurrentStatus->setObjectName("tsCurrentStatus");
    tsSetup = new QWidget;
    tsSetup->setObjectName("tsSetup");
    RzPageControl1->addTab(tsCurrentStatus, "Current Status");
    RzPageControl1->addTab(tsSetup, "Setup Alerts");
    RzPageControl1->setCurrentWidget(tsCurrentStatus);
    // An amount counts once the user has moved on from it.
    connectHandler(RzPageControl1, &QTabWidget::currentChanged, this, [this] { postAlertAmountEdit(); });

    // Built before FormCreate runs, since that reloads alertSetupModel and fills RzPanel2's
    // controls.
    buildStatusPage();
    buildSetupPage();
    buildPopupMenu();

    RzStatusBar1 = new QStatusBar(this);
    RzStatusBar1->setObjectName("RzStatusBar1");
    RzStatusBar1->setFixedHeight(19);
    RzStatusBar1->setSizeGripEnabled(false);
    spStatus = new QLabel;
    spStatus->setObjectName("spStatus");
    RzClockStatus1 = new QLabel;
    RzClockStatus1->setObjectName("RzClockStatus1");
    RzClockStatus1->setFixedWidth(150);
    RzClockStatus1->setAlignment(Qt::AlignCenter);
    for (QLabel* pane : {spStatus, RzClockStatus1}) {
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
    }
    spStatus->setIndent(3);
    RzStatusBar1->addWidget(spStatus, 1);
    RzStatusBar1->addPermanentWidget(RzClockStatus1);
    setStatusBar(RzStatusBar1);
    auto* clock = new QTimer(this);
    // The label is refreshed every half second so the seconds shown never lag by more. The first
    // tick is called at once so it is not blank at start.
    auto tick = [this] { RzClockStatus1->setText(formatDateTime(QDateTime::currentDateTime())); };
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(500);
    tick();

    // Client area 544 x 219: the width is fixed, the height can only grow. On
    // a screen too small for it the window is fitted to the screen.
    setFixedWidth(kDesignedWidth);
    setMinimumHeight(219);
    resize(kDesignedWidth, 219);
    keepWindowOnScreen(this);

    // A table reopened at a check (its file replaced, its share back) shows its rows anew.
    server_.AlertTableReopened = [this] { alertSetupModel->reload(); };
    // FormCreate runs only after every control exists. When the settings cannot be read, it
    // rethrows after starting the retry timer.
    runHandler([this] { FormCreate(); });
    // Made after FormCreate; only the money-drop and declared-amount handlers use it.
    frmDeclareCash = new TfrmDeclareCash(this);
}

TfrmAlertServer::~TfrmAlertServer()
{
    // Tearing the controls down moves the focus; that is no exit of a control.
    destroying_ = true;
    // Without this, the application-wide focus handler could call postAlertAmountEdit while the
    // grid is being torn down.
    disconnect(focusWatch_);
}

void TfrmAlertServer::buildStatusPage()
{
    gCurrentStatus = new QTableView(tsCurrentStatus);
    gCurrentStatus->setObjectName("gCurrentStatus");
    statusModel = new StatusModel(dm_, this);
    gCurrentStatus->setModel(statusModel);
    // The delegate shades rows through the callback, and applyIntervalAndRedBound hands it the red
    // bound.
    colNextAlert = new StatusGridDelegate(this);
    colNextAlert->setCellColoring([this](int c, int r, QColor& cell, QColor& grid, bool sel) {
        gCurrentStatusCellColoring(c, r, cell, grid, sel);
    });
    gCurrentStatus->setItemDelegate(colNextAlert);
    gCurrentStatus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gCurrentStatus->setSelectionBehavior(QAbstractItemView::SelectRows);
    gCurrentStatus->setSelectionMode(QAbstractItemView::SingleSelection);
    gCurrentStatus->setShowGrid(false);  // the delegate draws vertical lines only
    gCurrentStatus->setWordWrap(false);
    gCurrentStatus->setCornerButtonEnabled(false);
    gCurrentStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gCurrentStatus->verticalHeader()->hide();
    gCurrentStatus->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gCurrentStatus->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* h = gCurrentStatus->horizontalHeader();
    h->setFixedHeight(29);
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < StatusModel::columnCountValue; ++c)
        gCurrentStatus->setColumnWidth(c, StatusModel::columnWidth(c));
    gCurrentStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    gCurrentStatus->installEventFilter(this);  // Shift+F10
    connect(gCurrentStatus, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(gCurrentStatus->viewport()->mapToGlobal(p)); });
    // A click hands focus to the page itself.
    connectHandler(gCurrentStatus, &QAbstractItemView::clicked, this, [this] { gCurrentStatusClick(); });
    // The grid's current row is the query's current row.
    connect(gCurrentStatus->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // A row the query does not have is not passed on.
                if (cur.isValid() && cur.row() < dm_.mqryKVs.rowCount()) dm_.mqryKVs.setCurrent(cur.row());
            });

    auto* l = new QVBoxLayout(tsCurrentStatus);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(gCurrentStatus);
}

void TfrmAlertServer::buildSetupPage()
{
    // The page scrolls only where the window had to be fitted to a small
    // screen: every label and control stays reachable there.
    auto* scroller = new QScrollArea(tsSetup);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    // The content follows the area's size, so no scroll bar appears while everything fits.
    scroller->setWidgetResizable(true);
    auto* content = new QWidget;
    scroller->setWidget(content);
    auto* outer = new QVBoxLayout(tsSetup);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroller);
    auto* page = new QHBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    RzPanel1 = new QFrame(content);
    RzPanel1->setObjectName("RzPanel1");
    RzPanel1->setFrameShape(QFrame::StyledPanel);
    RzPanel1->setFixedWidth(137);
    gKVAlertSetup = new AlertSetupGrid(RzPanel1);
    gKVAlertSetup->setObjectName("gKVAlertSetup");
    alertSetupModel = new AlertSetupModel(dm_.tblKVPOSAlrt, this);
    gKVAlertSetup->setModel(alertSetupModel);
    gKVAlertSetup->setItemDelegateForColumn(
        AlertSetupModel::colAlertEvery,
        new AlertValueDelegate([this](int key) { runHandler([&] { gKVAlertSetupKeyUp(key); }); }, this));
    gKVAlertSetup->verticalHeader()->hide();
    gKVAlertSetup->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gKVAlertSetup->verticalHeader()->setDefaultSectionSize(18);
    gKVAlertSetup->horizontalHeader()->setSectionsMovable(false);
    gKVAlertSetup->horizontalHeader()->setHighlightSections(false);
    gKVAlertSetup->setColumnWidth(AlertSetupModel::colPOS, 33);
    gKVAlertSetup->horizontalHeader()->setSectionResizeMode(AlertSetupModel::colPOS, QHeaderView::Fixed);
    gKVAlertSetup->horizontalHeader()->setSectionResizeMode(AlertSetupModel::colAlertEvery, QHeaderView::Stretch);
    gKVAlertSetup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gKVAlertSetup->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gKVAlertSetup->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts an edit, so typing a digit on a cell opens the amount editor with that digit.
    gKVAlertSetup->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    gKVAlertSetup->installEventFilter(this);
    // Leaving the grid for another control of the window posts its pending edit.
    focusWatch_ = connectHandler(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inGrid = [this](QWidget* w) { return w == gKVAlertSetup || gKVAlertSetup->isAncestorOf(w); };
        // All conditions are needed. Switching to another application gives a focus outside this
        // window, and losing focus to nothing has no now, so neither case posts.
        if (old && now && inGrid(old) && !inGrid(now) && now->window() == this) postAlertAmountEdit();
    });
    // A move to another row posts the changed one first.
    connectHandler(gKVAlertSetup->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& cur, const QModelIndex&) { alertSetupModel->moveTo(cur.row()); });
    auto* l1 = new QVBoxLayout(RzPanel1);
    l1->setContentsMargins(2, 2, 2, 2);
    l1->addWidget(gKVAlertSetup);

    RzPanel2 = new QFrame(content);
    RzPanel2->setObjectName("RzPanel2");
    RzPanel2->setEnabled(false);  // until the settings are read: nothing to edit before
    RzPanel2->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(RzPanel2);
    g->setContentsMargins(14, 10, 12, 10);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    QFont small = font();
    small.setPixelSize(9);
    auto label = [&](const char* name, const QString& text, bool isSmall = false) {
        auto* lb = new QLabel(text, RzPanel2);
        lb->setObjectName(name);
        if (isSmall) lb->setFont(small);
        return lb;
    };
    auto numeric = [&](const char* name, int max) {
        auto* e = new NumericEdit(max, RzPanel2);
        e->setObjectName(name);
        e->setFixedSize(47, 21);
        return e;
    };
    // Limits: 3600 seconds for the two fetch intervals, 200 percent for the red bound.
    RzDBNumericEdit1 = numeric("RzDBNumericEdit1", 3600);
    RzDBNumericEdit3 = numeric("RzDBNumericEdit3", 3600);
    RzDBNumericEdit2 = numeric("RzDBNumericEdit2", 200);
    g->addWidget(label("RzLabel1", "Server Data Fetch Inteval (In Seconds)"), 0, 0);
    g->addWidget(RzDBNumericEdit1, 0, 1);
    g->addWidget(label("RzLabel3", "ZERO Disables Fetching", true), 0, 2);
    g->addWidget(label("RzLabel4", "POS Data Fetch Inteval (In Seconds)"), 1, 0);
    g->addWidget(RzDBNumericEdit3, 1, 1);
    g->addWidget(label("RzLabel7", "ZERO Disables Fetching", true), 1, 2);
    g->addWidget(label("RzLabel5", "\"Next Alert\" turns RED when it reaches"), 2, 0);
    g->addWidget(RzDBNumericEdit2, 2, 1);
    g->addWidget(label("RzLabel6", "%"), 2, 2);
    RzDBCheckBox1 = new QCheckBox("Use ZB to display messages", RzPanel2);
    RzDBCheckBox1->setObjectName("RzDBCheckBox1");
    // clicked fires only for the user's own clicks, not for setChecked in showRecordInControls.
    // storeControlInRecord writes the box only when this flag is set.
    connect(RzDBCheckBox1, &QCheckBox::clicked, this, [this] { useZBChanged_ = true; });
    g->addWidget(RzDBCheckBox1, 3, 0, 1, 3);
    g->addWidget(label("RzLabel2", "POS Alert Message Format:"), 4, 0, 1, 3);
    RzDBMemo1 = new CodePageMemo(RzPanel2);
    RzDBMemo1->setObjectName("RzDBMemo1");
    // Tab leaves the memo instead of inserting a tab, so the focus-out that stores the template is
    // reachable by keyboard.
    RzDBMemo1->setTabChangesFocus(true);
    RzDBMemo1->setMinimumHeight(43);
    g->addWidget(RzDBMemo1, 5, 0, 1, 3);
    g->setColumnStretch(2, 1);
    g->setRowStretch(5, 1);

    for (QWidget* w : {static_cast<QWidget*>(RzDBNumericEdit1), static_cast<QWidget*>(RzDBNumericEdit3),
                       static_cast<QWidget*>(RzDBNumericEdit2), static_cast<QWidget*>(RzDBCheckBox1),
                       static_cast<QWidget*>(RzDBMemo1)})
        w->installEventFilter(this);
    setTabOrder(gKVAlertSetup, RzDBNumericEdit1);
    setTabOrder(RzDBNumericEdit1, RzDBNumericEdit3);
    setTabOrder(RzDBNumericEdit3, RzDBNumericEdit2);
    setTabOrder(RzDBNumericEdit2, RzDBCheckBox1);
    setTabOrder(RzDBCheckBox1, RzDBMemo1);

    page->addWidget(RzPanel1);
    page->addWidget(RzPanel2, 1);
}

void TfrmAlertServer::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Each action calls its member handler through connectHandler.
    auto item = [this](const char* name, const QString& caption, void (TfrmAlertServer::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        connectHandler(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    RecordMoneyDrop1 = item("RecordMoneyDrop1", "&Record Money Drop", &TfrmAlertServer::RecordMoneyDrop1Click);
    AdjustDeclaredAmount1 =
        item("AdjustDeclaredAmount1", "&Adjust Declared Amount", &TfrmAlertServer::AdjustDeclaredAmount1Click);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName("N1");
    ForceAlert1 = item("ForceAlert1", "&Force Alert", &TfrmAlertServer::ForceAlert1Click);
    RemoveAlert1 = PopupMenu1->addAction("Re&move Alert");  // never shown, so never chosen
    RemoveAlert1->setObjectName("RemoveAlert1");
    RemoveAlert1->setVisible(false);
    // Opening the menu stops the check so the grid's rows stay put while a row is chosen;
    // MsgMenuLoopExit restarts it.
    connectHandler(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

// ---------------------------------------------------------------------------
// Start-up and the check.

void TfrmAlertServer::FormCreate()
{
    server_.FirstFetch = true;
    if (!CreateDBFiles()) {
        Application::showMessage("Unable to create necessary DB files. Application will now terminate");
        requestEnd();
    } else if (server_.Refused) {  // CreateDBFiles claims the folder before it makes anything
        Application::showMessage(
            "Another Korvel Server is already working in this folder. Application will now terminate");
        requestEnd();
        return;
    }
    // A non-empty note from the folder guard is only shown; the start goes on.
    if (const std::string note = server_.FolderGuardMessage(); !note.empty())
        Application::showMessage(QString::fromStdString(note));
    try {
        ApplySettings();
    } catch (const std::exception& e) {
        waitForSettings(errorText(e));  // the rest of the start follows once they are read
        // The retry timer is already running when the error goes on to the caller.
        throw;
    }
    // Reached only once the settings were applied.
    finishStart();
}

void TfrmAlertServer::finishStart()
{
    // Tells the retry timer whether the start still waits for finishStart.
    startFinished_ = true;
    RefreshSession();
    tmrCheckData->setEnabled(true);
}

void TfrmAlertServer::waitForSettings(const QString& error)
{
    // Kept to tell a repeated error from a new one, and as the reason ForceAlert1Click gives.
    settingsError_ = error;
    tmrSettingsRetry->setEnabled(true);
}

void TfrmAlertServer::tmrSettingsRetryTimer()
{
    ConfigTable& t = dm_.tblKorvelConfig;
    // A table that is already open needs nothing; the timer is simply stopped below.
    if (!t.active()) {
        try {
            // Never read yet: ApplySettings also enables RzPanel2.
            if (!settingsRead_) {
                ApplySettings();
            } else {
                // Closed by a save that failed: the rows held are written first, as the next exit would.
                if (t.changedSinceSync()) t.saveToSettingsFile();
                t.open();
                showRecordInControls();
                applyIntervalAndRedBound();
            }
        } catch (const std::exception& e) {
            // The same error again shows no new box; another one does.
            if (errorText(e) != settingsError_) {
                settingsError_ = errorText(e);
                Application::showError(settingsError_);
            }
            // The timer stays enabled, so another try follows after kSettingsRetryMs.
            return;
        }
    }
    tmrSettingsRetry->setEnabled(false);
    settingsError_.clear();
    // Reading and clearing in one step lets a check that again finds no settings set the flag
    // anew.
    const bool check = std::exchange(checkWaiting_, false);
    // Only the first successful read finishes the start; a reopen after a failed save skips this.
    if (!startFinished_) runHandler([this] { finishStart(); });
    if (check) tmrCheckDataTimer();  // the check that waited for them
}

void TfrmAlertServer::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Fitted narrower than designed: the status grid's columns stay reachable.
    gCurrentStatus->setHorizontalScrollBarPolicy(width() < kDesignedWidth ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
}

void TfrmAlertServer::showEvent(QShowEvent* e)
{
    if (!e->spontaneous() && !shown_) {  // minimising and restoring do not count
        shown_ = true;
        // Centres the window on its screen's free area. Example: free centre (960, 520), frame
        // centre (300, 150) and pos (28, 40) move it to (688, 410).
        if (QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
        runHandler([this] { FormShow(); });
    }
    QMainWindow::showEvent(e);
}

void TfrmAlertServer::FormShow()
{
    // Alert files are cleared before the first check.
    DeleteAllAlertFiles();
    tmrCheckDataTimer();
}

void TfrmAlertServer::tmrCheckDataTimer()
{
    if (server_.Refused) return;  // another server works here: nothing is checked, so no check time shows
    bool checked = false;
    try {
        // false means the settings are not yet read.
        checked = server_.Check();
    } catch (...) {
        statusModel->refresh();  // the query may have run before the failing step
        throw;
    }
    if (!checked) {  // it runs once the settings are read
        checkWaiting_ = true;
        return;
    }
    statusModel->refresh();
    // The time is shown only after a check that ran to its end.
    spStatus->setText("Last updated on " + formatDateTime(QDateTime::currentDateTime()));
}

bool TfrmAlertServer::CreateDBFiles()
{
    bool ok = false;
    try {
        ok = server_.CreateDBFiles();
    } catch (...) {
        // Reloaded on both paths, so the grid shows whatever state the table was left in, even
        // when creation throws.
        alertSetupModel->reload();
        throw;
    }
    alertSetupModel->reload();
    return ok;
}

void TfrmAlertServer::ApplySettings()
{
    // open comes first: if it throws, settingsRead_ stays false and RzPanel2 stays disabled.
    dm_.tblKorvelConfig.open();
    settingsRead_ = true;
    RzPanel2->setEnabled(true);
    showRecordInControls();
    applyIntervalAndRedBound();
}

void TfrmAlertServer::applyIntervalAndRedBound()
{
    // Example: 30 seconds gives a 30000 ms interval.
    tmrCheckData->setInterval(intervalMs(dm_.tblKorvelConfig.serverFetchInterval()));
    colNextAlert->setHighValueBound(dm_.tblKorvelConfig.redAlert());
    // A repaint shows the new red bound at once.
    gCurrentStatus->viewport()->update();
}

void TfrmAlertServer::RefreshSession() { server_.RefreshSession(); }
void TfrmAlertServer::DeleteAllAlertFiles() { server_.DeleteAllAlertFiles(); }

// ---------------------------------------------------------------------------
// Status grid.

void TfrmAlertServer::gCurrentStatusCellColoring(int, int ARow, QColor& CellColor, QColor&, bool selected)
{
    // Rows 1, 3 and 5 are shaded, while rows 0, 2 and 4 keep the default; a selected row is never
    // shaded.
    if (ARow % 2 != 0 && !selected) CellColor = shadingColor;
}

void TfrmAlertServer::gCurrentStatusClick() { tsCurrentStatus->setFocus(Qt::OtherFocusReason); }

// ---------------------------------------------------------------------------
// Popup menu and its loop.

void TfrmAlertServer::PopupMenu1Popup() { tmrCheckData->setEnabled(false); }

void TfrmAlertServer::MsgMenuLoopExit()
{
    // Undoes PopupMenu1Popup and drops the row highlight.
    tmrCheckData->setEnabled(true);
    gCurrentStatus->clearSelection();
    tsCurrentStatus->setFocus(Qt::OtherFocusReason);
}

bool TfrmAlertServer::event(QEvent* e)
{
    // The menu's other two messages ask nothing of the window.
    if (e->type() == static_cast<QEvent::Type>(MSG_MENU_LOOP_EXIT)) {
        runHandler([this] { MsgMenuLoopExit(); });
        return true;
    }
    return QMainWindow::event(e);
}

void TfrmAlertServer::ForceAlert1Click()
{
    if (server_.Refused) return;  // another server works here
    // No alert from an unread template: the reason the settings are not open is the error.
    if (!dm_.tblKorvelConfig.active()) throw Error(settingsError_.toStdString());
    server_.ForceAlert();
}

// ---------------------------------------------------------------------------
// Money drops and declared amounts.

namespace {

struct CurrentDrawer {
    int32_t pos = 0, drawNo = 0;
    std::string empName;
    double declared = 0;
};

// Zeros and an empty name when the query is closed or has no valid current row.
CurrentDrawer currentDrawer(TdmMain& dm)
{
    CurrentDrawer d;
    const MemQuery& q = dm.mqryKVs;
    if (q.active() && q.current() >= 0 && q.current() < q.rowCount()) {
        const StatusRow r = dm.statusRow(q.current());
        d.pos = static_cast<int32_t>(r.STN_NO.asInt());
        d.drawNo = static_cast<int32_t>(r.DRAW_NO.asInt());
        d.empName = r.EMP_NAME.asText();
        d.declared = r.DECL_AMT.asFloat();
    }
    return d;
}

// Example: drawNo 3 with an empty name gives "Apply CASH MONEY DROP for Tray# 3 ():".
QString trayCaption(const char* what, const CurrentDrawer& d)
{
    return QString::fromLatin1(what) + QString::number(d.drawNo) + " (" +
           QString::fromStdU16String(cp1252::decode(d.empName)) + "):";
}

}  // namespace

void TfrmAlertServer::RecordMoneyDrop1Click()
{
    const CurrentDrawer d = currentDrawer(dm_);
    frmDeclareCash->lblTag->setText(trayCaption("Apply CASH MONEY DROP for Tray# ", d));
    if (frmDeclareCash->exec() == QDialog::Accepted)
        ApplyMoneyDrop(d.pos, d.drawNo, frmDeclareCash->editValue->value(), false);
}

void TfrmAlertServer::AdjustDeclaredAmount1Click()
{
    const CurrentDrawer d = currentDrawer(dm_);
    frmDeclareCash->lblTag->setText(trayCaption("Adjust DECLARED AMOUNT for Tray# ", d));
    // The editor starts from the current declared amount. It is reset to 0 afterwards because
    // RecordMoneyDrop1Click never sets it and relies on that.
    frmDeclareCash->editValue->setValue(d.declared);
    if (frmDeclareCash->exec() == QDialog::Accepted)
        ApplyMoneyDrop(d.pos, d.drawNo, frmDeclareCash->editValue->value(), true);
    frmDeclareCash->editValue->setValue(0);
}

void TfrmAlertServer::ApplyMoneyDrop(int32_t pos, int32_t drawNo, double amount, bool replace)
{
    server_.ChangeDeclaredAmount(pos, drawNo, amount, replace);
    // An immediate check shows the new amount without waiting for the timer.
    tmrCheckDataTimer();
}

// ---------------------------------------------------------------------------
// Settings and alert set-up.

void TfrmAlertServer::gKVAlertSetupKeyUp(int key)
{
    // Posts only while the alert table is editing, so Enter on an unchanged row does nothing.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && dm_.tblKVPOSAlrt.state() == DbfTable::State::Edit)
        dm_.tblKVPOSAlrt.post();
}

void TfrmAlertServer::postAlertAmountEdit()
{
    // A value still in its editor is the grid's first.
    const QModelIndex cur = gKVAlertSetup->currentIndex();
    if (QWidget* editor = cur.isValid() ? gKVAlertSetup->indexWidget(cur) : nullptr)
        emit gKVAlertSetup->itemDelegateForIndex(cur)->commitData(editor);
    // A failing post leaves the record editing and the value in the grid: the next post tries again.
    if (dm_.tblKVPOSAlrt.state() == DbfTable::State::Edit) dm_.tblKVPOSAlrt.post();
}

void TfrmAlertServer::closeEvent(QCloseEvent* e)
{
    // An amount that cannot be written keeps the window open, with the value in the grid.
    bool posted = false;
    // posted is set only once postAlertAmountEdit has returned.
    runHandler([&] {
        postAlertAmountEdit();
        posted = true;
    });
    if (!posted) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

bool TfrmAlertServer::eventFilter(QObject* watched, QEvent* e)
{
    // While the window is destroyed, no focus-out stores or saves anything.
    if (destroying_) return false;
    if (watched == gCurrentStatus) {
        // Shift+F10 asks for the menu as the Menu key does: a keyboard context
        // menu event at the current row.
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier) {
            // For an item view this rectangle is the current item's, so the menu opens at the
            // current row.
            const QPoint at = gCurrentStatus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, gCurrentStatus->mapToGlobal(at));
            QApplication::sendEvent(gCurrentStatus, &menu);
            return true;
        }
        return false;
    }
    if (watched == gKVAlertSetup) {
        // The release is reported but not consumed, so the grid still handles it.
        if (e->type() == QEvent::KeyRelease) runHandler([&] { gKVAlertSetupKeyUp(static_cast<QKeyEvent*>(e)->key()); });
        return false;
    }
    // leavesControl decides whether this focus loss counts as an exit; if so the control's value
    // is stored and the settings saved.
    if (e->type() == QEvent::FocusOut && leavesControl(*static_cast<QFocusEvent*>(e))) {
        runHandler([&] {
            storeControlInRecord(watched);
            editServerFetchIntervalExit();
        });
    }
    return false;
}

void TfrmAlertServer::storeControlInRecord(QObject* control)
{
    ConfigTable& t = dm_.tblKorvelConfig;
    // The table enters Edit only when a changed control is actually stored.
    auto edit = [&]() -> SettingsRecord& {
        if (t.state() != ConfigTable::State::Edit) t.edit();
        return t.buffer();
    };
    // With the table closed nothing is stored; the controls keep what was typed.
    if (!t.active()) return;
    if (auto* n = qobject_cast<NumericEdit*>(control)) {
        // An unchanged edit stores nothing, so tabbing through the controls edits no record.
        if (!n->isModified()) return;
        const std::optional<int32_t> v = n->commit();
        n->setModified(false);
        SettingsRecord& r = edit();
        if (n == RzDBNumericEdit1) r.serverFetchInterval = v;
        if (n == RzDBNumericEdit3) r.posFetchInterval = v;
        if (n == RzDBNumericEdit2) r.redAlert = v;
    } else if (control == RzDBCheckBox1) {
        if (!useZBChanged_) return;
        useZBChanged_ = false;
        edit().useZB = RzDBCheckBox1->isChecked();
    } else if (control == RzDBMemo1) {
        if (!RzDBMemo1->document()->isModified()) return;
        // textToTemplate throws before setModified, so the memo stays modified and the next exit
        // tries again.
        edit().posMessage = textToTemplate(RzDBMemo1->document()->toRawText());  // may refuse: stays modified
        RzDBMemo1->document()->setModified(false);
    }
}

void TfrmAlertServer::showRecordInControls()
{
    const SettingsRecord* r = dm_.tblKorvelConfig.current();
    const SettingsRecord none;
    // Without a current record, a default SettingsRecord fills the controls.
    if (!r) r = &none;
    RzDBNumericEdit1->showValue(r->serverFetchInterval);
    RzDBNumericEdit3->showValue(r->posFetchInterval);
    RzDBNumericEdit2->showValue(r->redAlert);
    // An unset flag shows as unchecked.
    RzDBCheckBox1->setChecked(r->useZB.value_or(false));
    // setChecked is not a click, so no change is pending.
    useZBChanged_ = false;
    RzDBMemo1->setPlainText(templateToText(r->posMessage.value_or(std::string())));
    RzDBMemo1->document()->setModified(false);
}

void TfrmAlertServer::editServerFetchIntervalExit()
{
    // Runs on every exit of a settings control, whether or not a value changed.
    SaveSettings();
    applyIntervalAndRedBound();
}

void TfrmAlertServer::SaveSettings()
{
    ConfigTable& t = dm_.tblKorvelConfig;
    try {
        if (t.state() == ConfigTable::State::Edit) t.post();
        // The file is written while the table is closed, then the table is reopened.
        t.close();
        t.saveToSettingsFile();
        t.open();
    } catch (const std::exception& e) {
        showRecordInControls();  // a closed table shows nothing
        // Only a table left closed hands over to the retry timer, which writes the held rows and
        // reopens it.
        if (!t.active()) waitForSettings(errorText(e));
        throw;
    }
    // After a successful save the controls show the record as reopened.
    showRecordInControls();
}

}  // namespace korvel
