// The server's windows on a screen too small for their designed size (run with
// QT_SCALE_FACTOR=2 on an 800x600 and a 1024x768 screen): each opens fully on
// the screen's available area, fitted to it.
#include <stdlib.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QWindow>

#include "qt_wait.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Before the application exists: the small screen and the scale factor.
const bool smallScreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SCREEN_CONFIG, 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}();

class SmallScreen : public StoreFolderTest {};

::testing::AssertionResult onTheScreen(const QWidget* w)
{
    const QRect area = w->screen()->availableGeometry();
    if (area.contains(w->frameGeometry())) return ::testing::AssertionSuccess();
    const QRect f = w->frameGeometry();
    return ::testing::AssertionFailure() << w->objectName().toStdString() << " at (" << f.x() << "," << f.y() << ") "
                                         << f.width() << "x" << f.height() << " on an area of " << area.width() << "x"
                                         << area.height();
}

}  // namespace

TEST_F(SmallScreen, TheMainWindowAndTheCashDialogOpenOnTheScreen)
{
    ASSERT_TRUE(smallScreen);
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    const QRect area = f.screen()->availableGeometry();
    ASSERT_LT(area.width(), 544) << "run with QT_SCALE_FACTOR=2 on a small screen";
    ASSERT_SOON(f.isVisible() && f.windowHandle()->isExposed());
    EXPECT_TRUE(onTheScreen(&f));
    EXPECT_EQ(f.frameGeometry().width(), area.width());  // as wide as it can be
    EXPECT_GE(f.height(), 219);
    // Every column of the status grid stays reachable.
    EXPECT_EQ(f.gCurrentStatus->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_GT(f.gCurrentStatus->horizontalScrollBar()->maximum(), 0);

    // The set-up page scrolls where it does not fit: Tab brings its last control into view.
    f.RzPageControl1->setCurrentWidget(f.tsSetup);
    f.RzDBCheckBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.RzDBMemo1);
    QApplication::processEvents();
    const QRect seen = f.RzDBMemo1->visibleRegion().boundingRect();
    EXPECT_EQ(seen.topLeft(), QPoint(0, 0));
    EXPECT_GE(seen.height(), f.RzDBMemo1->height() / 2);
    f.RzPageControl1->setCurrentWidget(f.tsCurrentStatus);

    bool dialogOnScreen = false;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        TfrmDeclareCash& d = *app.dialog;
        if (!d.isVisible() || !d.windowHandle()->isExposed()) return;
        poll->stop();
        poll->deleteLater();
        dialogOnScreen = onTheScreen(&d);
        EXPECT_TRUE(onTheScreen(&d));
        EXPECT_TRUE(d.rect().contains(d.RzDialogButtons1->geometry()));
        d.reject();
    });
    poll->start();
    app.selectPos(3);
    f.RecordMoneyDrop1Click();
    EXPECT_TRUE(dialogOnScreen);
}
