// The status grid's popup menu: the check timer while it is open, the order of
// the menu-loop messages, and the money drops and corrections of its items.
#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "qt_wait.h"
#include "timer_probe.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

// Records what reaches the window, in order.
class Recorder : public QObject {
public:
    std::vector<std::string> seen;
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (static_cast<int>(e->type())) {
        case MSG_MENU_CLOSED: seen.push_back("closed"); break;
        case MSG_MENU_LOOP_ENTER: seen.push_back("enter"); break;
        case MSG_MENU_LOOP_EXIT: seen.push_back("exit"); break;
        }
        return false;
    }
};

// Runs `inDialog` once the cash dialog shows, then ends it with OK or Cancel.
void whenDialogShows(std::function<void(TfrmDeclareCash&)> inDialog, bool ok)
{
    whenCashDialogShows([inDialog, ok](TfrmDeclareCash& d) {
        inDialog(d);
        QTest::keyClick(d.editValue, ok ? Qt::Key_Return : Qt::Key_Escape);  // OK is the default button
    });
}

void typeAmount(TfrmDeclareCash& d, const char* text)
{
    EXPECT_EQ(QApplication::focusWidget(), d.editValue);
    QTest::keyClicks(d.editValue, text);  // the amount shown is selected: typing replaces it
}

// The store's window; startWatched() shows it with what reaches it recorded.
class PopupMenu : public StoreFolderTest {
protected:
    ServerApp& startWatched()
    {
        ServerApp& app = startShown();
        app.form->installEventFilter(&rec);
        return app;
    }
    Recorder rec;
};

class MoneyDrop : public StoreFolderTest {};

}  // namespace

TEST_F(PopupMenu, Items)
{
    ServerApp& app = start();
    const QList<QAction*> items = app.form->PopupMenu1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "&Record Money Drop");
    EXPECT_EQ(items[1]->text(), "&Adjust Declared Amount");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "&Force Alert");
    EXPECT_EQ(items[4]->text(), "Re&move Alert");
    EXPECT_FALSE(items[4]->isVisible());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(items[i]->isVisible() && items[i]->isEnabled());
}

TEST_F(PopupMenu, StopsTheTimerWhileOpenAndRestartsItWithAFullInterval)
{
    ServerApp& app = startWatched();
    TfrmAlertServer& f = *app.form;
    app.selectPos(3);

    f.PopupMenu1->popup(f.gCurrentStatus->viewport()->mapToGlobal(QPoint(20, 30)));
    ASSERT_TRUE(f.PopupMenu1->isVisible());
    EXPECT_FALSE(f.tmrCheckData->enabled());
    EXPECT_FALSE(isTicking(*f.tmrCheckData));
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"enter"}));

    QTest::qWait(50);
    QTest::keyClick(f.PopupMenu1, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(f.PopupMenu1->isVisible());
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"enter", "closed", "exit"}));
    EXPECT_TRUE(f.tmrCheckData->enabled());
    EXPECT_GT(remainingTime(*f.tmrCheckData), 599000);
    EXPECT_FALSE(f.gCurrentStatus->selectionModel()->hasSelection());
    EXPECT_EQ(QApplication::focusWidget(), f.tsCurrentStatus);
}

TEST_F(PopupMenu, LoopExitReachesTheWindowBeforeTheChosenItemRuns)
{
    ServerApp& app = startWatched();
    TfrmAlertServer& f = *app.form;
    const int row = app.selectPos(3);
    ASSERT_GE(row, 0);

    bool timerRunning = false, selection = true;
    QString label;
    whenDialogShows(
        [&](TfrmDeclareCash& d) {
            rec.seen.push_back("dialog");
            timerRunning = f.tmrCheckData->enabled() && isTicking(*f.tmrCheckData);
            selection = f.gCurrentStatus->selectionModel()->hasSelection();
            label = d.lblTag->text();
        },
        false);
    f.PopupMenu1->popup(f.gCurrentStatus->viewport()->mapToGlobal(QPoint(20, 30)));
    QTest::qWait(50);
    QTest::keyClick(f.PopupMenu1, Qt::Key_R);  // "&Record Money Drop"
    QApplication::processEvents();

    EXPECT_EQ(rec.seen, (std::vector<std::string>{"enter", "closed", "exit", "dialog"}));
    EXPECT_TRUE(timerRunning);
    EXPECT_FALSE(selection);
    EXPECT_EQ(label, "Apply CASH MONEY DROP for Tray# 2 (CLERK 2):");  // the row the menu opened on
}

TEST_F(PopupMenu, EditContextMenusAreNotTheProgramsMenus)
{
    ServerApp& app = startWatched();
    QMenu* m = new QMenu(app.form.get());
    m->setObjectName("qt_edit_menu");
    m->popup(QPoint(10, 10));
    m->hide();
    EXPECT_TRUE(rec.seen.empty());
    delete m;
}

TEST_F(MoneyDrop, DropsAddUpAndACorrectionReplaces)
{
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    TfrmDeclareCash& d = *app.dialog;

    // 50, then 30: the row is appended with the session, then added to.
    for (const char* amount : {"50", "30"}) {
        app.selectPos(3);
        std::filesystem::remove("KVAlert3.alt");
        touch("KVAlert3.alt");
        whenDialogShows([&](TfrmDeclareCash& dlg) { typeAmount(dlg, amount); }, true);
        f.RecordMoneyDrop1Click();
    }
    int session = 0;
    EXPECT_DOUBLE_EQ(declared(3, 2, &session), 80);
    EXPECT_EQ(session, 7);
    EXPECT_EQ(d.editValue->text(), "30.00");  // a money drop keeps what was entered

    // The correction opens at the declared amount and replaces it.
    app.selectPos(3);
    QString preset;
    whenDialogShows(
        [&](TfrmDeclareCash& dlg) {
            preset = dlg.editValue->text();
            typeAmount(dlg, "20");
        },
        true);
    f.AdjustDeclaredAmount1Click();
    EXPECT_EQ(preset, "80.00");
    EXPECT_DOUBLE_EQ(declared(3, 2), 20);
    EXPECT_EQ(d.editValue->value(), 0);
    // The check ran at once: the grid shows the new amount.
    const int row = app.selectPos(3);
    EXPECT_EQ(f.statusModel->index(row, 3).data().toString(), "20.00");
    EXPECT_TRUE(app.errors.empty()) << app.errors.front().toStdString();
}

TEST_F(MoneyDrop, CancelAppliesNothingAndKeepsTheTypedAmount)
{
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    TfrmDeclareCash& d = *app.dialog;
    std::filesystem::remove("KVAlert3.alt");
    touch("KVAlert3.alt");

    app.selectPos(3);
    whenDialogShows([&](TfrmDeclareCash& dlg) { typeAmount(dlg, "40"); }, false);
    f.RecordMoneyDrop1Click();
    EXPECT_EQ(declared(3, 2), -1);
    EXPECT_TRUE(exists("KVAlert3.alt"));
    QString next;
    app.selectPos(3);
    whenDialogShows([&](TfrmDeclareCash& dlg) { next = dlg.editValue->text(); }, false);
    f.RecordMoneyDrop1Click();
    EXPECT_EQ(next, "40.00");

    // A cancelled correction leaves 0 in the edit.
    app.selectPos(3);
    whenDialogShows([&](TfrmDeclareCash&) {}, false);
    f.AdjustDeclaredAmount1Click();
    EXPECT_EQ(d.editValue->text(), "0.00");
    EXPECT_EQ(declared(3, 2), -1);
}

TEST_F(MoneyDrop, CorrectionPresetIsTheDeclaredAmountRoundedForDisplay)
{
    writeMoneyDrops({{I(7), I(0), I(0), F(0)}, {I(7), I(3), I(2), F(12.346)}});
    ServerApp& app = startShown();
    app.selectPos(3);
    QString preset, label;
    whenDialogShows(
        [&](TfrmDeclareCash& dlg) {
            preset = dlg.editValue->text();
            label = dlg.lblTag->text();
        },
        true);
    app.form->AdjustDeclaredAmount1Click();
    EXPECT_EQ(preset, "12.35");
    EXPECT_EQ(label, "Adjust DECLARED AMOUNT for Tray# 2 (CLERK 2):");
    EXPECT_DOUBLE_EQ(declared(3, 2), 12.35);
}

TEST_F(MoneyDrop, WithoutACurrentRowItGoesToPosZeroDrawerZero)
{
    writeDrawers({});  // no open drawer: an empty grid
    ServerApp& app = startShown();
    ASSERT_EQ(app.form->statusModel->rowCount(), 0);
    QString label;
    whenDialogShows(
        [&](TfrmDeclareCash& dlg) {
            label = dlg.lblTag->text();
            typeAmount(dlg, "5");
        },
        true);
    app.form->RecordMoneyDrop1Click();
    EXPECT_EQ(label, "Apply CASH MONEY DROP for Tray# 0 ():");
    EXPECT_DOUBLE_EQ(declared(0, 0), 5);  // the session marker row
    EXPECT_EQ(readTable("MONEYDROPS.DBF").size(), 1u);
}

TEST(PopupListEx, ASubmenuIsPartOfItsMenusLoopAndTheMenusWindowStandsInForTheActiveOne)
{
    TPopupListEx list;
    QWidget w;  // never shown, so never the active window
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    Recorder rec;
    w.installEventFilter(&rec);
    QMenu m(&w);
    QMenu* sub = m.addMenu("sub");
    sub->addAction("x");
    m.popup(QPoint(10, 10));
    sub->popup(QPoint(40, 10));
    sub->hide();
    m.hide();
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"enter", "closed", "exit"}));
}

namespace {

void renameClerk2(const std::string& name)
{
    std::filesystem::remove("EMPLOYEE.DBF");
    writeTable("EMPLOYEE.DBF", {{"EMP_NO", 'N', 4, 0}, {"EMP_NAME", 'C', 25, 0}},
               {{I(1), T("CLERK 1")}, {I(2), T(name)}});
}

// Whether the whole caption shows inside the dialog, above the amount edit.
::testing::AssertionResult captionShowsWhole(const TfrmDeclareCash& d)
{
    const QLabel* l = d.lblTag;
    const QRect r = l->geometry();
    const int needed = l->wordWrap() ? l->heightForWidth(r.width()) : l->sizeHint().height();
    const int neededWidth = l->wordWrap() ? 0 : QFontMetrics(l->font()).horizontalAdvance(l->text());
    if (!d.rect().contains(r)) return ::testing::AssertionFailure() << "the caption runs off the dialog";
    if (needed > r.height() || neededWidth > r.width()) return ::testing::AssertionFailure() << "the caption is cut";
    if (r.bottom() >= d.editValue->y()) return ::testing::AssertionFailure() << "the caption runs under the edit";
    if (d.RzDialogButtons1->geometry().bottom() > d.height()) return ::testing::AssertionFailure() << "buttons cut";
    return ::testing::AssertionSuccess();
}

}  // namespace

// The longest employee name the back office holds: the caption wraps and the
// dialog grows, so the whole caption shows; a short one keeps the designed size.
TEST_F(MoneyDrop, TheWholeCaptionShowsWithALongEmployeeName)
{
    renameClerk2("BARTHOLOMEW WINTERBOTTOMS");
    ServerApp& app = startShown();
    for (auto item : {&TfrmAlertServer::RecordMoneyDrop1Click, &TfrmAlertServer::AdjustDeclaredAmount1Click}) {
        app.selectPos(3);
        QString caption;
        whenDialogShows(
            [&](TfrmDeclareCash& dlg) {
                caption = dlg.lblTag->text();
                EXPECT_TRUE(captionShowsWhole(dlg));
            },
            false);
        (app.form.get()->*item)();
        EXPECT_TRUE(caption.endsWith("(BARTHOLOMEW WINTERBOTTOMS):")) << caption.toStdString();
    }
    app.selectPos(1);
    QSize shortSize;
    whenDialogShows([&](TfrmDeclareCash& dlg) { shortSize = dlg.size(); }, false);
    app.form->RecordMoneyDrop1Click();
    EXPECT_EQ(shortSize, QSize(374, 94));
}

// An employee name is text from a file in the folder: the caption shows it as
// it stands, never as markup (an image tag there would be read as a picture).
TEST_F(MoneyDrop, TheCaptionShowsTheEmployeeNameAsPlainText)
{
    for (const char* name : {"<b>X</b>", "<img src=/dev/zero>"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        writeStore();
        renameClerk2(name);
        ServerApp app;
        app.show();
        app.selectPos(3);
        QString caption;
        QSize shown, asText;
        whenDialogShows(
            [&](TfrmDeclareCash& dlg) {
                caption = dlg.lblTag->text();
                const QLabel* l = dlg.lblTag;
                const QFontMetrics fm(l->font());
                // As plain text every character takes its room; markup would hide the tags.
                asText = l->wordWrap()
                             ? fm.boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, caption).size()
                             : QSize(fm.horizontalAdvance(caption), fm.height());
                shown = QSize(l->wordWrap() ? l->width() : l->sizeHint().width(), l->height());
                EXPECT_TRUE(captionShowsWhole(dlg));
            },
            false);
        app.form->RecordMoneyDrop1Click();
        EXPECT_EQ(caption.toStdString(), std::string("Apply CASH MONEY DROP for Tray# 2 (") + name + "):");
        ASSERT_GE(shown.width(), asText.width());
        ASSERT_GE(shown.height(), asText.height());
        EXPECT_EQ(app.form->statusModel->index(app.selectPos(3), StatusModel::colEmpName).data().toString(), name);
    }
}

// The keyboard opens the status grid's menu with the Menu key and with
// Shift+F10 alike. The Menu key comes as the X11 desktop delivers it: a
// keyboard context menu event to the window; Shift+F10 as a key typed into it.
TEST_F(PopupMenu, ShiftF10OpensTheMenuAsTheMenuKeyDoes)
{
    ServerApp& app = startWatched();
    TfrmAlertServer& f = *app.form;
    const std::function<void()> keys[] = {
        [&] {
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
            QApplication::sendEvent(f.windowHandle(), &menuKey);
        },
        [&] { QTest::keyClick(f.windowHandle(), Qt::Key_F10, Qt::ShiftModifier); },
    };
    QPoint menuKeyAt;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "Menu" : "Shift+F10");
        rec.seen.clear();
        app.selectPos(3);
        f.gCurrentStatus->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), f.gCurrentStatus);
        keys[i]();
        ASSERT_SOON(f.PopupMenu1->isVisible());
        EXPECT_FALSE(f.tmrCheckData->enabled());
        if (i == 0)
            menuKeyAt = f.PopupMenu1->pos();
        else
            EXPECT_EQ(f.PopupMenu1->pos(), menuKeyAt);  // where the Menu key puts it
        QTest::keyClick(f.PopupMenu1, Qt::Key_Escape);
        ASSERT_SOON(!f.PopupMenu1->isVisible());
        EXPECT_EQ(rec.seen, (std::vector<std::string>{"enter", "closed", "exit"}));
        EXPECT_TRUE(f.tmrCheckData->enabled());
    }
}
