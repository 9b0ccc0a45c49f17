#include "form_korvel_main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "bitmap_image.h"
#include "platform/cp1252.h"
#include "platform/errors.h"
#include "pos_argument.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "shell/application.h"
#include "shell/box_queue.h"
#include "shell/end_request.h"
#include "shell/program_icon.h"
#include "shell/run_handler.h"
#include "shell/window_fit.h"

static void initClientResources() { Q_INIT_RESOURCE(korvel_client); }

namespace korvel {

namespace {

const char kUsage[] =
    "Application format:\n\r     Korvel.exe <POS#>\n\rwhere <POS#> is the POS number\n\r\n\rApplication will be closed";

QFont windowFont()
{
    QFont f;
    f.setFamilies({"Tahoma", "Verdana", "DejaVu Sans"});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(53);
    return f;
}

}  // namespace

// The alert window is not left to the window manager (on X11 it bypasses it):
// none can minimise it, close it, keep it on another workspace or stack a
// full-screen window over it, and raising it needs no keyboard focus.
TfrmKorvel::TfrmKorvel(TdmMain& dm, const QByteArrayList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      dm_(dm), arguments_(arguments)
{
    initClientResources();
    setObjectName("frmKorvel");
    setWindowTitle("frmKorvel");
    setWindowIcon(programIcon());
    setAttribute(Qt::WA_ShowWithoutActivating);  // the focus is taken once, when an alert shows
    setFixedSize(kDesignSize);
    setFont(windowFont());
    setAutoFillBackground(true);

    RzPanel1 = new QFrame(this);
    RzPanel1->setObjectName("RzPanel1");
    RzPanel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // a 2 px groove
    RzPanel1->setLineWidth(1);
    RzPanel1->setMidLineWidth(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(RzPanel1);
    auto* inner = new QVBoxLayout(RzPanel1);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(0);

    RzPanel2 = new QWidget(RzPanel1);
    RzPanel2->setObjectName("RzPanel2");
    RzPanel2->setFixedHeight(144);
    auto* bottom = new QVBoxLayout(RzPanel2);
    bottom->setContentsMargins(0, 0, 0, 0);

    btnSnooze = new GlyphButton(RzPanel2);
    btnSnooze->setObjectName("btnSnooze");
    btnSnooze->setText("SNOOZE");
    btnSnooze->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFile glyph(":/snooze_glyph.bmp");
    if (glyph.open(QIODevice::ReadOnly)) btnSnooze->setGlyph(imageFromBitmap32(glyph.readAll()));
    bottom->addWidget(btnSnooze);
    connectHandler(btnSnooze, &QPushButton::clicked, this, [this] {
        runHandler([this] { btnSnoozeClick(); });
        // A failed press's box is the one in front, also when the same message
        // still shows from an earlier press.
        if (QMessageBox* box = BoxQueue::current(); box && isVisible()) {
            bringToFront();
            box->activateWindow();
        }
    });

    lblMoneyDrop = new BlinkLabel(RzPanel1);
    lblMoneyDrop->setObjectName("lblMoneyDrop");
    lblMoneyDrop->setTextFormat(Qt::PlainText);
    lblMoneyDrop->setAlignment(Qt::AlignCenter);
    lblMoneyDrop->setWordWrap(true);
    lblMoneyDrop->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);  // long lines never resize the window
    lblMoneyDrop->setFont(windowFont());
    lblMoneyDrop->setColour(Qt::red);
    lblMoneyDrop->setBlinkColour(palette().color(QPalette::Window));
    lblMoneyDrop->setFittedPixelSize(windowFont().pixelSize());
    lblMoneyDrop->setText("It's Time For Money Drop!!");
    inner->addWidget(lblMoneyDrop, 1);
    inner->addWidget(RzPanel2);
    setTabOrder(btnSnooze, lblMoneyDrop);
    btnSnooze->setFocus();

    popMain = new QMenu(this);
    popMain->setObjectName("popMain");
    popMain->setFont(QFont());
    Close1 = popMain->addAction("Close");
    Close1->setObjectName("Close1");
    connectHandler(Close1, &QAction::triggered, this, [this] { Close1Click(); });

    // Right click opens the menu; no click on the icon shows the window.
    trayApp = new QSystemTrayIcon(programIcon(), this);
    trayApp->setObjectName("trayApp");
    trayApp->setContextMenu(popMain);
    trayApp->show();

    tmrAlert = new Timer(this, 1000, true);
    tmrAlert->setObjectName("tmrAlert");
    connectHandler(tmrAlert, &Timer::timeout, this, [this] { tmrAlertTimer(); });

    tmrTop = new Timer(this, 1000, false);
    tmrTop->setObjectName("tmrTop");
    connectHandler(tmrTop, &Timer::timeout, this, [this] { tmrTopTimer(); });

    // The client's boxes block nothing, so that SNOOZE and the tray menu work
    // while one is open, and they stay above the always-on-top window.
    BoxQueue::setSetup([](QMessageBox* box) {
        box->setWindowModality(Qt::NonModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    });

    // Errors of the creation handler end it and are shown; the window lives on.
    runHandler([this] { FormCreate(); });
}

void TfrmKorvel::FormCreate()
{
    POSNumber = firstArgument(arguments_);
    alertFile_ = alertFileName(std::string_view(POSNumber.constData(), size_t(POSNumber.size())));
    if (POSNumber.isEmpty()) {
        // Nothing to poll for: no tick ever looks for a file while the box
        // shows, and the settings are read once it is closed, before the end.
        tmrAlert->setEnabled(false);
        Application::showMessage(kUsage, [self = QPointer<TfrmKorvel>(this)] {
            requestEnd();
            if (self) self->readPollSeconds();
        });
        return;
    }
    if (alertFile_.empty())
        Application::showMessage(QString("POS number '%1' cannot name an alert file; no alert will be shown")
                                     .arg(QString::fromLocal8Bit(POSNumber)));
    readPollSeconds();
}

void TfrmKorvel::readPollSeconds()
{
    dm_.tblKorvelConfig.open();
    setPollSeconds(dm_.tblKorvelConfig.posFetchInterval());
    dm_.tblKorvelConfig.close();
}

void TfrmKorvel::setPollSeconds(int32_t seconds)
{
    POSFetchSeconds = seconds;
    // A negative setting stops polling like 0; one too large for a timer waits as long as a timer can.
    const int64_t ms = int64_t(seconds) * 1000;
    tmrAlert->setInterval(ms <= 0 ? 0u : ms > INT32_MAX ? unsigned(INT32_MAX) : unsigned(ms));
}

void TfrmKorvel::tmrAlertTimer()
{
    // A tick due while an earlier failure's box is still up waits for the next
    // one, so failing polls never pile up boxes.
    if (Application::errorBoxOpen()) return;

    readPollSeconds();
    checkStoreFolder();
    if (alertFile_.empty() || !fileExists(alertFile_)) return;
    // The file is open only inside readFirstLine; its bytes are text in the stores' code page.
    lblMoneyDrop->setText(QString::fromStdU16String(cp1252::decode(readFirstLine(alertFile_))));
    restoreFromTray();
}

void TfrmKorvel::checkStoreFolder()
{
    if (folderWarned_ || fileExists("CONFIG.DBF")) return;
    folderWarned_ = true;
    Application::showMessage(QString("Watching the folder \"%1\" for alerts, but it holds no CONFIG.DBF: it is not the "
                                     "store's data folder, or the share is not there yet.")
                                 .arg(QDir::currentPath()));
}

void TfrmKorvel::restoreFromTray()
{
    if (popMain->isVisible()) return;  // the tray menu is open: nothing happens
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        fitTo(s->geometry(), s->availableGeometry());
    showNormal();
    bringToFront();
    activateWindow();  // the keyboard focus only now, never at a later tick
    trayAppRestoreApp();
}

void TfrmKorvel::fitTo(const QRect& screen, const QRect& available)
{
    const QSize design = kDesignSize;
    applyScale(
        std::min({1.0, double(available.width()) / design.width(), double(available.height()) / design.height()}));
    QRect r(QPoint(), size());
    r.moveCenter(screen.center());
    move(fitIntoArea(r, available).topLeft());
}

void TfrmKorvel::applyScale(double s)
{
    scale_ = s;
    const auto px = [s](int designed) { return std::max(1, int(std::lround(designed * s))); };
    setFixedSize(px(kDesignSize.width()), px(kDesignSize.height()));
    RzPanel1->layout()->setContentsMargins(px(10), px(10), px(10), px(10));
    RzPanel2->setFixedHeight(px(144));
    QFont f = windowFont();
    f.setPixelSize(px(f.pixelSize()));
    setFont(f);
    btnSnooze->setGlyphSize(px(128));
    lblMoneyDrop->setFittedPixelSize(f.pixelSize());
    layout()->activate();
}

namespace {

// `w`'s window as the X server stacks it among the screen's top-level
// windows: the window manager's frame around it, if it has one.
xcb_window_t stackedWindow(xcb_connection_t* c, xcb_window_t w)
{
    for (int depth = 0; depth < 16 && w != XCB_NONE; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent, root = tree->root;
        std::free(tree);
        if (parent == root) return w;
        w = parent;
    }
    return XCB_NONE;
}

}  // namespace

bool TfrmKorvel::stackUnder(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || !x11 || !x11->connection() || !isVisible()) return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t above = stackedWindow(c, xcb_window_t(window->winId()));
    if (above == XCB_NONE) return false;
    const uint32_t values[] = {above, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, xcb_window_t(winId()), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
    return true;
}

void TfrmKorvel::bringToFront()
{
    QMessageBox* box = BoxQueue::current();
    if (!box || !box->isVisible()) {
        raise();
        return;
    }
    // A box of the client is never buried under its window. The box is the
    // window manager's, which stacks it below this window whatever it asks,
    // so on X11 this window goes right under the box instead.
    if (stackUnder(box)) return;
    raise();
    box->raise();
}

void TfrmKorvel::minimizeToTray() { hide(); }

void TfrmKorvel::trayAppRestoreApp()
{
    tmrAlert->setEnabled(false);
    tmrTop->setEnabled(true);
    lblMoneyDrop->setBlinking(true);
}

void TfrmKorvel::tmrTopTimer()
{
    // Back if anything put it away; shown without taking the keyboard focus.
    if (!isVisible() || isMinimized()) showNormal();
    bringToFront();
    if (popMain->isVisible()) popMain->raise();  // the open tray menu stays above it
}

void TfrmKorvel::closeEvent(QCloseEvent* e)
{
    if (endRequested())
        e->accept();  // the end, which closes every window first
    else
        e->ignore();
}

void TfrmKorvel::btnSnoozeClick()
{
    const int32_t pos = strToInt(POSNumber.toStdString());
    DeleteAlertFile(pos);
    minimizeToTray();
    tmrTop->setEnabled(false);
    tmrAlert->setEnabled(true);
}

void TfrmKorvel::Close1Click()
{
    // At once: no box that shows or waits holds the end off, and no tick brings another.
    tmrAlert->setEnabled(false);
    tmrTop->setEnabled(false);
    BoxQueue::discard();
    requestEnd();
}

TfrmKorvel::~TfrmKorvel() { BoxQueue::setSetup(nullptr); }

}  // namespace korvel
