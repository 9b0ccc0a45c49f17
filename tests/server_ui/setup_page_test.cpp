// The set-up page: the settings controls with their limits, the file they save
// to and the values the server applies at once; the alert amounts grid.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QWidgetAction>
#include <QWindow>

#include "platform/cp1252.h"
#include "platform/settings_file.h"
#include "qt_wait.h"
#include "server/alert_setup_model.h"
#include "server/numeric_edit.h"
#include "settings_content.h"
#include "timer_probe.h"
#include "ui_fixture.h"

using namespace korvel;
using namespace korvel::test;

namespace {

SettingsRecord savedSettings()
{
    const SettingsTableData t = loadSettingsFile("Korvel.db");
    return t.records.at(0);
}

// Refuses the writes through the descriptor this process holds on a table, as
// a file system that turns the file read-only would; restored at the end.
class WritesRefused {
public:
    explicit WritesRefused(const std::string& name)
    {
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(e.path(), ec);
            if (!ec && target.filename() == name) fd_ = std::stoi(e.path().filename().string());
        }
        if (fd_ < 0) throw std::runtime_error(name + " is not open");
        saved_ = ::dup(fd_);
        const int ro = ::open(name.c_str(), O_RDONLY);
        ::dup2(ro, fd_);
        ::close(ro);
    }
    ~WritesRefused()
    {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_ = -1, saved_ = -1;
};

struct SetupPage : ::testing::Test {
    TempFolder dir;
    std::unique_ptr<ServerApp> app;
    TfrmAlertServer* f = nullptr;

    void SetUp() override
    {
        writeStore();
        app = std::make_unique<ServerApp>();
        app->show();
        f = app->form.get();
        f->RzPageControl1->setCurrentWidget(f->tsSetup);
        QApplication::processEvents();
    }

    // Types into the "Alert Every" cell of a POS, leaving its editor open.
    void typeAmount(int pos, const char* text)
    {
        QTableView* g = f->gKVAlertSetup;
        const QModelIndex cell = f->alertSetupModel->index(pos - 1, AlertSetupModel::colAlertEvery);
        g->setFocus();
        g->setCurrentIndex(cell);
        g->edit(cell);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, g);
        QTest::keyClicks(editor, text);
    }
    double storedAmount(int pos) { return readTable("KVPOSALRT.DBF").at(pos - 1)[1].asFloat(); }
    QString shownAmount(int pos)
    {
        return f->alertSetupModel->index(pos - 1, AlertSetupModel::colAlertEvery).data().toString();
    }
    void clickTab(int i)
    {
        QTabBar* bar = f->RzPageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        QApplication::processEvents();
    }

    // Types into a numeric edit and leaves it with Tab.
    void enter(NumericEdit* e, const char* text)
    {
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        if (*text)
            QTest::keyClicks(e, text);
        else
            QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClick(e, Qt::Key_Tab);
        QApplication::processEvents();
    }

    // Types as a keyboard does, one key with its text per character, whatever the character.
    static void type(QWidget* w, const QString& text)
    {
        for (const char32_t c : text.toUcs4()) {
            const QString t = QString::fromUcs4(&c, 1);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, t);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, t);
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
};

}  // namespace

TEST_F(SetupPage, Captions)
{
    const std::pair<const char*, const char*> labels[] = {
        {"RzLabel1", "Server Data Fetch Inteval (In Seconds)"},
        {"RzLabel4", "POS Data Fetch Inteval (In Seconds)"},
        {"RzLabel3", "ZERO Disables Fetching"},
        {"RzLabel7", "ZERO Disables Fetching"},
        {"RzLabel5", "\"Next Alert\" turns RED when it reaches"},
        {"RzLabel6", "%"},
        {"RzLabel2", "POS Alert Message Format:"},
    };
    for (auto [name, text] : labels) {
        auto* l = f->RzPanel2->findChild<QLabel*>(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_EQ(l->text(), text);
    }
    EXPECT_EQ(f->RzDBCheckBox1->text(), "Use ZB to display messages");
    EXPECT_EQ(f->RzDBNumericEdit1->text(), "600");
    EXPECT_EQ(f->RzDBNumericEdit2->text(), "95");
    EXPECT_EQ(f->RzDBMemo1->toPlainText(), "<EmpName>, it's time to drop some CASH from Tray #<TrayNo>");
    EXPECT_EQ(f->alertSetupModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "POS#");
    EXPECT_EQ(f->alertSetupModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Alert Every");
    EXPECT_EQ(f->gKVAlertSetup->columnWidth(0), 33);
    EXPECT_FALSE(f->alertSetupModel->flags(f->alertSetupModel->index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(f->alertSetupModel->flags(f->alertSetupModel->index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(f->alertSetupModel->index(2, 0).data().toString(), "3");
    EXPECT_EQ(f->alertSetupModel->index(2, 1).data().toString(), "0.00");
}

TEST_F(SetupPage, ValuesAreClampedSavedAndApplied)
{
    struct Case {
        NumericEdit* NumericEditPtr;
        const char* typed;
        const char* shown;
        std::optional<int32_t> saved;
    };
    const Case cases[] = {
        {f->RzDBNumericEdit1, "5000", "3,600", 3600},
        {f->RzDBNumericEdit3, "1200", "1,200", 1200},
        {f->RzDBNumericEdit2, "250", "200", 200},
    };
    for (const Case& c : cases) {
        enter(c.NumericEditPtr, c.typed);
        EXPECT_EQ(c.NumericEditPtr->text(), c.shown) << c.typed;
    }
    const SettingsRecord r = savedSettings();
    EXPECT_EQ(r.serverFetchInterval, 3600);
    EXPECT_EQ(r.posFetchInterval, 1200);
    EXPECT_EQ(r.redAlert, 200);
    EXPECT_EQ(f->tmrCheckData->interval(), 3600000u);
    EXPECT_EQ(redBound(*f->colNextAlert), 200);
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

TEST_F(SetupPage, AnEmptiedEditStoresNoValueAndStopsThePeriodicCheck)
{
    enter(f->RzDBNumericEdit1, "");
    EXPECT_EQ(f->RzDBNumericEdit1->text(), "");
    EXPECT_EQ(savedSettings().serverFetchInterval, std::nullopt);
    EXPECT_EQ(f->tmrCheckData->interval(), 0u);
    EXPECT_TRUE(f->tmrCheckData->enabled());
    EXPECT_FALSE(isTicking(*f->tmrCheckData));
}

TEST_F(SetupPage, CheckBoxAndTemplateAreSavedOnExit)
{
    f->RzDBCheckBox1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f->RzDBCheckBox1, Qt::Key_Space);
    QTest::keyClick(f->RzDBCheckBox1, Qt::Key_Tab);
    EXPECT_EQ(savedSettings().useZB, true);

    ASSERT_EQ(QApplication::focusWidget(), f->RzDBMemo1);
    f->RzDBMemo1->selectAll();
    QTest::keyClicks(f->RzDBMemo1, "Tray <TrayNo>");
    QTest::keyClick(f->RzDBMemo1, Qt::Key_Return);
    QTest::keyClicks(f->RzDBMemo1, "now");
    f->RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(savedSettings().posMessage, std::string("Tray <TrayNo>\r\nnow"));
}

TEST_F(SetupPage, TemplateIsStoredInTheStoresCodePage)
{
    QPlainTextEdit* m = f->RzDBMemo1;
    m->setFocus(Qt::TabFocusReason);
    m->selectAll();
    type(m, "café € <TrayNo>");
    f->RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    const char stored[] = "caf\xe9 \x80 <TrayNo>";  // with its zero byte
    EXPECT_NE(readFile("Korvel.db").find(std::string(stored, sizeof stored)), std::string::npos);
    EXPECT_EQ(savedSettings().posMessage, std::string(stored));
    // The memo shows the template as read back from the file.
    EXPECT_EQ(m->toPlainText(), "café € <TrayNo>");
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

TEST_F(SetupPage, TheMemoRefusesCharactersTheCodePageLacks)
{
    QPlainTextEdit* m = f->RzDBMemo1;
    m->setFocus(Qt::TabFocusReason);
    m->selectAll();
    type(m, "a→b😀c “d”");
    QApplication::clipboard()->setText("e→f");
    QTest::keyClick(m, Qt::Key_V, Qt::ControlModifier);
    QInputMethodEvent composed;
    composed.setCommitString("g☃h");
    QApplication::sendEvent(m, &composed);
    EXPECT_EQ(m->toPlainText(), "abc “d”efgh");
    f->RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(savedSettings().posMessage, std::string("abc \x93"
                                                      "d\x94"
                                                      "efgh"));
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

TEST_F(SetupPage, ATemplateTheCodePageCannotHoldIsAnErrorWhenLeft)
{
    // Text put in without typing does not pass the memo's check; leaving it is refused, not replaced.
    QPlainTextEdit* m = f->RzDBMemo1;
    m->setFocus(Qt::TabFocusReason);
    m->setPlainText("Tray → <TrayNo>");
    m->document()->setModified(true);
    f->RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(app->errors.size(), 1u);
    EXPECT_TRUE(app->errors[0].contains("U+2192")) << app->errors[0].toStdString();
    EXPECT_EQ(savedSettings().posMessage, std::string("<EmpName>, it's time to drop some CASH from Tray #<TrayNo>"));
    EXPECT_EQ(m->toPlainText(), "Tray → <TrayNo>");
}

TEST_F(SetupPage, LeavingWithoutAChangeKeepsTheTimersCount)
{
    QTest::qWait(30);
    const int before = remainingTime(*f->tmrCheckData);
    enter(f->RzDBNumericEdit1, "600");
    EXPECT_EQ(f->tmrCheckData->interval(), 600000u);
    EXPECT_LE(remainingTime(*f->tmrCheckData), before);
    EXPECT_TRUE(exists("Korvel.db"));
}

TEST_F(SetupPage, EnterPostsAnAlertAmount)
{
    QTableView* g = f->gKVAlertSetup;
    const QModelIndex pos3 = f->alertSetupModel->index(2, AlertSetupModel::colAlertEvery);
    g->setFocus();
    g->setCurrentIndex(pos3);
    g->edit(pos3);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, g);
    QTest::keyClicks(editor, "1500");
    QTest::keyPress(editor, Qt::Key_Return);
    QApplication::processEvents();  // the grid takes the value and closes the editor
    EXPECT_EQ(app->dm->tblKVPOSAlrt.state(), DbfTable::State::Edit);
    EXPECT_DOUBLE_EQ(readTable("KVPOSALRT.DBF")[2][1].asFloat(), 0);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(app->dm->tblKVPOSAlrt.state(), DbfTable::State::Browse);
    EXPECT_DOUBLE_EQ(readTable("KVPOSALRT.DBF")[2][1].asFloat(), 1500);
    EXPECT_EQ(pos3.data().toString(), "1,500.00");

    // Released again with nothing changed: nothing happens.
    QTest::keyClick(g, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

// The keyboard is never trapped in the grid: Tab leaves it for the settings
// beside it and Shift+Tab comes back, from a cell and from an open editor,
// keys typed into the window as the desktop delivers them.
TEST_F(SetupPage, TabLeavesTheGridAndShiftTabComesBack)
{
    QTableView* g = f->gKVAlertSetup;
    QWindow* w = f->windowHandle();
    auto inGrid = [&] { return QApplication::focusWidget() == g || g->isAncestorOf(QApplication::focusWidget()); };
    g->setFocus(Qt::TabFocusReason);
    g->setCurrentIndex(f->alertSetupModel->index(98, AlertSetupModel::colAlertEvery));  // POS 99: no wrap to POS 1
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->RzDBNumericEdit1);
    QTest::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(inGrid());

    // The whole round: every settings control, then the grid again.
    std::vector<QWidget*> round;
    for (int i = 0; i < 12 && (round.empty() || !inGrid()); ++i) {
        QTest::keyClick(w, Qt::Key_Tab);
        round.push_back(QApplication::focusWidget());
    }
    for (QWidget* c : {static_cast<QWidget*>(f->RzDBNumericEdit1), static_cast<QWidget*>(f->RzDBNumericEdit3),
                       static_cast<QWidget*>(f->RzDBNumericEdit2), static_cast<QWidget*>(f->RzDBCheckBox1),
                       static_cast<QWidget*>(f->RzDBMemo1)})
        EXPECT_NE(std::find(round.begin(), round.end(), c), round.end()) << c->objectName().toStdString();
    EXPECT_TRUE(inGrid()) << "Tab never came back to the grid";

    // From an open editor: its amount is taken, then the focus moves on.
    const QModelIndex pos3 = f->alertSetupModel->index(2, AlertSetupModel::colAlertEvery);
    g->setFocus(Qt::TabFocusReason);
    g->setCurrentIndex(pos3);
    g->edit(pos3);
    ASSERT_NE(QApplication::focusWidget(), g);
    QTest::keyClicks(QApplication::focusWidget(), "750");
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f->RzDBNumericEdit1);
    EXPECT_EQ(storedAmount(3), 750);
    EXPECT_EQ(shownAmount(3), "750.00");
    g->setFocus(Qt::TabFocusReason);
    g->edit(pos3);
    ASSERT_NE(QApplication::focusWidget(), g);
    QTest::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(inGrid());
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

TEST_F(SetupPage, MovingToAnotherRowPostsAnAlertAmount)
{
    QTableView* g = f->gKVAlertSetup;
    const QModelIndex pos4 = f->alertSetupModel->index(3, AlertSetupModel::colAlertEvery);
    g->setFocus();
    g->setCurrentIndex(pos4);
    g->model()->setData(pos4, 250.0);
    EXPECT_DOUBLE_EQ(readTable("KVPOSALRT.DBF")[3][1].asFloat(), 0);
    g->setCurrentIndex(f->alertSetupModel->index(7, AlertSetupModel::colAlertEvery));
    EXPECT_DOUBLE_EQ(readTable("KVPOSALRT.DBF")[3][1].asFloat(), 250);
}

// Every byte but the controls below 0x20, the no-break space among them, as the
// memo shows it and as an edit elsewhere in the memo stores it back.
TEST(SetupPageTemplate, EveryPrintableByteSurvivesAnEditInTheMemo)
{
    TempFolder dir;
    writeStore();
    std::string stored;
    for (int b = 0x20; b < 0x100; ++b) stored.push_back(static_cast<char>(b));
    SettingsTableData t;
    t.fields = makeSettingsFields(t.objectCounter);
    t.records.push_back({600, 600, 95, stored + "\r\nline 2", false});
    saveSettingsFile("Korvel.db", t, 0, 0, 1048576);

    ServerApp app;
    app.show();
    TfrmAlertServer* f = app.form.get();
    f->RzPageControl1->setCurrentWidget(f->tsSetup);
    QPlainTextEdit* m = f->RzDBMemo1;
    // Shown in the code page: 0x80 to 0x82 as the euro sign, a control, a low quote.
    EXPECT_EQ(m->document()->firstBlock().text(), QString::fromStdU16String(cp1252::decode(stored)));
    EXPECT_TRUE(m->toPlainText().contains(u"~\x7F\x20AC\x81\x201A\x0192")) << m->toPlainText().toStdString();
    EXPECT_EQ(m->document()->lastBlock().text(), "line 2");
    m->setFocus(Qt::TabFocusReason);
    m->moveCursor(QTextCursor::End);
    QTest::keyClicks(m, "!");
    f->RzDBNumericEdit1->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(savedSettings().posMessage, stored + "\r\nline 2!");
    EXPECT_TRUE(app.errors.empty()) << app.errors.front().toStdString();
}

TEST_F(SetupPage, NumericEditsRefuseEveryNonDigitAsTyped)
{
    NumericEdit* e = f->RzDBNumericEdit3;
    for (const char* c : {".", ",", "-", "(", " ", "'", "e"}) {
        SCOPED_TRACE(c);
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClicks(e, "2");
        QTest::keyClicks(e, c);
        EXPECT_EQ(e->text(), "2");
        e->insert(QStringLiteral("2.5"));  // pasted: refused whole
        EXPECT_EQ(e->text(), "2");
        QTest::keyClick(e, Qt::Key_Tab);
        EXPECT_EQ(savedSettings().posFetchInterval, 2);
    }
}

// "2.5" typed without looking: the field holds 25, and the refused "." was
// signalled before the edit is left.
TEST_F(SetupPage, ARefusedKeystrokeIsSignalled)
{
    for (NumericEdit* e : {f->RzDBNumericEdit1, f->RzDBNumericEdit3, f->RzDBNumericEdit2}) {
        SCOPED_TRACE(e->objectName().toStdString());
        RefusalCounter refused;
        e->setFocus(Qt::TabFocusReason);
        e->selectAll();
        QTest::keyClicks(e, "2.5");
        EXPECT_EQ(e->text(), "25");
        EXPECT_EQ(refused.count, 1);
        QTest::keyClicks(e, "0");
        EXPECT_EQ(refused.count, 1);  // a digit is no refusal
        QTest::keyClick(e, Qt::Key_Tab);
    }
}

TEST_F(SetupPage, NumericEditsShowSeparatorsOnlyWhileNotEdited)
{
    NumericEdit* e = f->RzDBNumericEdit1;
    enter(e, "1200");
    EXPECT_EQ(e->text(), "1,200");
    e->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(e->text(), "1200");  // edited as plain digits
    EXPECT_FALSE(e->isModified());
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(e->text(), "1,200");
    EXPECT_EQ(savedSettings().serverFetchInterval, 1200);
}

TEST_F(SetupPage, AnAmountTypedWithoutEnterIsPostedWhenTheUserMovesOn)
{
    const struct {
        const char* way;
        const char* typed;
        double stored;
        const char* shown;
        std::function<void()> moveOn;
    } cases[] = {
        {"the other page", "2000", 2000, "2,000.00", [&] { clickTab(0); }},
        {"another control", "2100", 2100, "2,100.00", [&] { QTest::mouseClick(f->RzDBNumericEdit2, Qt::LeftButton); }},
        {"closing the window", "2200", 2200, "2,200.00", [&] { EXPECT_TRUE(f->close()); }},  // last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        f->RzPageControl1->setCurrentWidget(f->tsSetup);
        const double before = storedAmount(2);
        typeAmount(2, c.typed);
        EXPECT_EQ(storedAmount(2), before);  // nothing written while typing
        c.moveOn();
        EXPECT_EQ(app->dm->tblKVPOSAlrt.state(), DbfTable::State::Browse);
        EXPECT_EQ(storedAmount(2), c.stored);
        EXPECT_EQ(shownAmount(2), c.shown);
        // The next check compares POS 2's 30.00 with it: no alert.
        std::filesystem::remove("KVAlert2.alt");
        f->tmrCheckDataTimer();
        EXPECT_EQ(app->dm->statusRow(1).ALRT_VAL.asFloat(), c.stored);
        EXPECT_FALSE(exists("KVAlert2.alt"));
    }
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

TEST_F(SetupPage, AnAmountThatCannotBeWrittenShowsItsErrorAndStaysInTheGrid)
{
    typeAmount(2, "2000");
    {
        WritesRefused refused("KVPOSALRT.DBF");
        clickTab(0);
        ASSERT_FALSE(app->errors.empty());
        for (const QString& e : app->errors) EXPECT_TRUE(e.contains("Unable to write table")) << e.toStdString();
        EXPECT_EQ(app->dm->tblKVPOSAlrt.state(), DbfTable::State::Edit);
        EXPECT_EQ(shownAmount(2), "2,000.00");
        // Nor may closing the window drop it.
        app->errors.clear();
        EXPECT_FALSE(f->close());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(app->errors.size(), 1u);
        EXPECT_EQ(storedAmount(2), 0);
    }
    EXPECT_TRUE(f->close());  // the fault is gone: the value is written
    EXPECT_EQ(storedAmount(2), 2000);
}

namespace {

// Opens real popup menus over `w` (a plain one, and one whose field takes the
// keyboard), then takes the keyboard to another window and back: none of it
// is a leaving of `w`, which keeps the focus (a grid's editor alone is closed
// by its grid when the window loses the keyboard). Runs `unchanged` after each
// move.
void popupAndAnotherWindowOver(QWidget* w, const std::function<void()>& unchanged)
{
    QWidget* window = w->window();
    const QPointer<QWidget> watched = w;
    for (const bool withField : {false, true}) {
        SCOPED_TRACE(withField ? "a popup menu with a field" : "a popup menu");
        QMenu menu(w);
        menu.addAction("Copy");
        auto* field = new QLineEdit;
        if (withField) {
            auto* item = new QWidgetAction(&menu);
            item->setDefaultWidget(field);
            menu.addAction(item);
        }
        menu.popup(w->mapToGlobal(QPoint(2, 2)));
        ASSERT_SOON(QApplication::activePopupWidget() == &menu);
        if (withField) {
            field->setFocus(Qt::PopupFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), field);
        } else {
            delete field;
        }
        unchanged();
        menu.close();
        ASSERT_SOON(QApplication::focusWidget() == w);
        unchanged();
    }
    SCOPED_TRACE("another window");
    QLineEdit other;  // a window that takes the keyboard
    other.resize(200, 30);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    unchanged();
    other.close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    if (watched) {
        EXPECT_EQ(QApplication::focusWidget(), w);
    }
    unchanged();
}

}  // namespace

// A settings control is left when the focus goes to another control of the
// window: only then is "Korvel.db" written. A popup menu opening over it, or
// another window taking the keyboard, leaves it as it was, edit pending.
TEST_F(SetupPage, APopupOrAnotherWindowIsNoLeavingOfASettingsControl)
{
    const SettingsRecord before = savedSettings();
    const struct {
        const char* control;
        QWidget* widget;
        std::function<void(QWidget*)> change;
        std::function<bool(const SettingsRecord&)> saved;
    } cases[] = {
        {"RzDBNumericEdit1", f->RzDBNumericEdit1, [](QWidget* w) { QTest::keyClicks(w, "120"); },
         [](const SettingsRecord& r) { return r.serverFetchInterval == 120; }},
        {"RzDBNumericEdit3", f->RzDBNumericEdit3, [](QWidget* w) { QTest::keyClicks(w, "90"); },
         [](const SettingsRecord& r) { return r.posFetchInterval == 90; }},
        {"RzDBNumericEdit2", f->RzDBNumericEdit2, [](QWidget* w) { QTest::keyClicks(w, "80"); },
         [](const SettingsRecord& r) { return r.redAlert == 80; }},
        {"RzDBCheckBox1", f->RzDBCheckBox1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); },
         [](const SettingsRecord& r) { return r.useZB == true; }},
        {"RzDBMemo1", f->RzDBMemo1,
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(w, "!");
         },
         [](const SettingsRecord& r) { return r.posMessage.value_or("").ends_with("<TrayNo>!"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        c.widget->setFocus(Qt::TabFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(c.widget)) e->selectAll();
        c.change(c.widget);
        const unsigned interval = f->tmrCheckData->interval();
        popupAndAnotherWindowOver(c.widget, [&] {
            EXPECT_FALSE(c.saved(savedSettings()));
            EXPECT_EQ(f->tmrCheckData->interval(), interval);
        });
        // Left for another control of the window: saved now.
        f->gKVAlertSetup->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(c.saved(savedSettings()));
    }
    EXPECT_EQ(f->tmrCheckData->interval(), 120000u);
    EXPECT_EQ(redBound(*f->colNextAlert), 80);
    EXPECT_NE(savedSettings().posMessage, before.posMessage);
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}

// The same for an alert amount typed into the set-up grid: it is posted when
// the user moves on to another control of the window, not before.
TEST_F(SetupPage, APopupOrAnotherWindowIsNoLeavingOfTheAlertGrid)
{
    typeAmount(3, "1500");
    QWidget* editor = QApplication::focusWidget();
    popupAndAnotherWindowOver(editor, [&] { EXPECT_EQ(storedAmount(3), 0); });
    f->RzDBNumericEdit1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(storedAmount(3), 1500);
    EXPECT_EQ(shownAmount(3), "1,500.00");
    EXPECT_TRUE(app->errors.empty()) << app->errors.front().toStdString();
}
