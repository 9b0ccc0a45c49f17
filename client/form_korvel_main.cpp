#include "form_korvel_main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <xcb/xcb.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include "platform/cp1252.h"
#include "platform/errors.h"
#include "shared/alert_file.h"
#include "shared/data_module.h"
#include "shell/application.h"
#include "shell/box_queue.h"
#include "shell/end_request.h"
#include "shell/run_handler.h"

static void initClientResources() { Q_INIT_RESOURCE(korvel_client); }

namespace korvel {

QByteArray POSNumber;
int32_t POSFetchSeconds = 0;

namespace {

const char kUsage[] =
    "Application format:\n\r     Korvel.exe <POS#>\n\rwhere <POS#> is the POS number\n\r\n\rApplication will be closed";

bool isBlank(char c) { return uchar(c) <= 32; }
bool isSeparator(char c) { return uchar(c) >= 1 && uchar(c) <= 32; }

QFont windowFont()
{
    QFont f;
    f.setFamilies({"Tahoma", "Verdana", "DejaVu Sans"});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(53);
    return f;
}

}  // namespace

QByteArray firstArgument(const QByteArrayList& arguments)
{
    if (arguments.isEmpty()) return {};
    const QByteArray& s = arguments.first();
    qsizetype i = 0;
    while (i < s.size() && isSeparator(s[i])) ++i;
    QByteArray arg;
    bool quoted = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && isSeparator(c))
            break;
        else
            arg += c;
    }
    qsizetype b = 0, e = arg.size();
    while (b < e && isBlank(arg[b])) ++b;
    while (e > b && isBlank(arg[e - 1])) --e;
    return arg.mid(b, e - b);
}

std::string alertFileFor(const QByteArray& posNumber)
{
    if (posNumber.isEmpty()) return {};
    if (posNumber.contains('/') || posNumber.contains('\\') || posNumber.contains("..")) return {};
    return "KVAlert" + posNumber.toStdString() + ".alt";
}

// ---------------------------------------------------------------------------

BlinkLabel::BlinkLabel(QWidget* parent) : QLabel(parent)
{
    blink_.setInterval(blinkOnMs());
    connect(&blink_, &QTimer::timeout, this, [this] {
        off_ = !off_;
        applyColour();
    });
    applyColour();
}

void BlinkLabel::setBlinking(bool on)
{
    if (on == blinking_) return;
    blinking_ = on;
    off_ = false;
    if (on)
        blink_.start();
    else
        blink_.stop();
    applyColour();
}

void BlinkLabel::setText(const QString& text)
{
    qsizetype n = std::min(text.size(), kMaxText);
    if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;  // never half a character
    QLabel::setText(n < text.size() ? text.left(n) : text);
    fitText();
}

void BlinkLabel::setFittedPixelSize(int size)
{
    fittedSize_ = size;
    fitText();
}

bool BlinkLabel::textFits() const
{
    const QRect area = contentsRect();
    const QRect need = QFontMetrics(font()).boundingRect(area, int(alignment()) | Qt::TextWordWrap, text());
    return area.contains(need);
}

void BlinkLabel::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    fitText();
}

// A long message is shown whole in a smaller font rather than cut off, down
// to a size that can still be read.
void BlinkLabel::fitText()
{
    if (fittedSize_ <= 0) return;
    QFont f = font();
    int size = fittedSize_;
    f.setPixelSize(size);
    const QRect area = contentsRect();
    const int flags = int(alignment()) | Qt::TextWordWrap;
    while (size > kMinPixelSize && !area.contains(QFontMetrics(f).boundingRect(area, flags, text()))) {
        size = std::max(kMinPixelSize, size * 9 / 10);
        f.setPixelSize(size);
    }
    if (f != font()) setFont(f);
}

void BlinkLabel::setColour(const QColor& c)
{
    colour_ = c;
    applyColour();
}

QColor BlinkLabel::shownColour() const { return palette().color(QPalette::WindowText); }

void BlinkLabel::applyColour()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, blinking_ && off_ ? blinkColour_ : colour_);
    setPalette(p);
}

// ---------------------------------------------------------------------------

GlyphButton::GlyphButton(QWidget* parent) : QPushButton(parent) {}

QRect GlyphButton::glyphRect() const
{
    const QSize size = glyphSize_ > 0 ? QSize(glyphSize_, glyphSize_) : glyph_.size();
    return QRect(QPoint(2, (height() - size.height()) / 2), size);
}

QRect GlyphButton::captionRect() const
{
    const int left = glyph_.isNull() ? 0 : 2 + glyphRect().width() + 4;
    return QRect(left, 0, width() - left, height());
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, opt);  // the button face and its focus frame

    const QPoint pressed = isDown() ? QPoint(1, 1) : QPoint();
    if (!glyph_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(glyphRect().translated(pressed), glyph_);
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(captionRect().translated(pressed), Qt::AlignCenter, text());
}

void GlyphButton::keyPressEvent(QKeyEvent* e)
{
    // Enter presses the focused button as Space does.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (!e->isAutoRepeat()) click();
        return;
    }
    QPushButton::keyPressEvent(e);
}

// ---------------------------------------------------------------------------

QImage imageFromBitmap32(const QByteArray& bmp)
{
    auto u16 = [&](int at) { return quint16(quint8(bmp[at]) | quint8(bmp[at + 1]) << 8); };
    auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (bmp.size() < 54 || !bmp.startsWith("BM") || u16(28) != 32 || u32(30) != 0) return {};
    const int w = int(u32(18)), h = int(u32(22)), offset = int(u32(10));
    if (w <= 0 || h <= 0 || w > 1024 || h > 1024 || offset + qsizetype(w) * h * 4 > bmp.size()) return {};
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) line[x] = u32(offset + (y * w + x) * 4);
    }
    return img;
}

QIcon programIcon()
{
    initClientResources();
    QIcon icon;
    QImageReader reader(":/korvel.ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// ---------------------------------------------------------------------------

// The alert window is not left to the window manager (on X11 it bypasses it):
// none can minimise it, close it, keep it on another workspace or stack a
// full-screen window over it, and raising it needs no keyboard focus.
TfrmKorvel::TfrmKorvel(const QByteArrayList& arguments, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      arguments_(arguments)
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
    alertFile_ = alertFileFor(POSNumber);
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
    dmMain->tblKorvelConfig.open();
    setPollSeconds(dmMain->tblKorvelConfig.posFetchInterval());
    dmMain->tblKorvelConfig.close();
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
    r.moveLeft(std::max(available.left(), std::min(r.left(), available.right() + 1 - r.width())));
    r.moveTop(std::max(available.top(), std::min(r.top(), available.bottom() + 1 - r.height())));
    move(r.topLeft());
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
