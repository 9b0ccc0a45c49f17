// What the amount fields store for what is typed into them, in the user's
// locale: the cash dialog's edit and the set-up grid's "Alert Every" editor,
// each typed into with key events. A text that is no amount there is refused
// as it is typed or when it is confirmed, never read in another way, and a
// field that is left shows exactly the value stored.
#include <functional>
#include <optional>

#include <QDialogButtonBox>
#include <QPushButton>

#include "server/alert_setup_model.h"
#include "ui_fixture.h"
#include "user_locale.h"

using namespace korvel;
using namespace korvel::test;

namespace {

struct Typing {
    const char* typed;
    std::optional<double> stored;  // nullopt: refused when confirmed, nothing stored
    const char* shown;             // the field once left (stored), or as it stays (refused)
    int refusals;                  // keystrokes and confirmations refused, each signalled
};

struct InLocale {
    const char* cName;
    QLocale qt;
    std::vector<Typing> cases;
};

const std::vector<InLocale>& typings()
{
    static const std::vector<InLocale> all = {
        {"C",
         QLocale(QLocale::C),
         {
             {"12.50", 12.5, "12.50", 0},
             {"1,234.5", 1234.5, "1,234.50", 0},
             {"1234.56", 1234.56, "1,234.56", 0},
             {"-5", -5, "-5.00", 0},
             {"12,50", std::nullopt, "12,50", 1},
             {"1.2.3", 1.23, "1.23", 1},  // the second "." refused as typed
         }},
        {"en_US.UTF-8",
         QLocale(QLocale::English, QLocale::UnitedStates),
         {
             {"12.50", 12.5, "12.50", 0},
             {"1,234,567.89", 1234567.89, "1,234,567.89", 0},
             {"12,50", std::nullopt, "12,50", 1},
             {"1234,56", 123456, "123,456.00", 1},  // the "," refused as typed, and said so
             {"1.005", 1, "1.00", 1},
             {"abc1,2.3.4x", 1234, "1,234.00", 6},
         }},
        {"de_DE.UTF-8",
         QLocale(QLocale::German, QLocale::Germany),
         {
             {"12,50", 12.5, "12,50", 0},
             {"1234,56", 1234.56, "1.234,56", 0},
             {"1.234,5", 1234.5, "1.234,50", 0},
             {"-0,5", -0.5, "-0,50", 0},
             {"12.50", std::nullopt, "12.50", 1},  // "." groups here: no amount
             {"1,2,3", 1.23, "1,23", 1},
         }},
        // Groups with a narrow no-break space, typed as any space.
        {"fr_FR.UTF-8",
         QLocale(QLocale::French, QLocale::France),
         {
             {"12,50", 12.5, "12,50", 0},
             {"1234,56", 1234.56, "1\u202f234,56", 0},
             {"1 234,5", 1234.5, "1\u202f234,50", 0},
             {"-0,5", -0.5, "-0,50", 0},
             {"12.50", 1250, "1\u202f250,00", 1},  // "." is no separator here: refused as typed
             {"12 50", std::nullopt, "12 50", 1},
         }},
    };
    return all;
}

std::string where(const InLocale& l, const Typing& t) { return std::string(l.cName) + " \"" + t.typed + '"'; }

// Once the cash dialog shows: types `text` over the amount shown and presses
// Enter. A refused amount leaves the dialog open: its text is noted and the
// dialog cancelled.
void typeIntoDialog(const char* text, std::optional<QString>* refusedText)
{
    whenCashDialogShows([text, refusedText](TfrmDeclareCash& d) {
        EXPECT_EQ(QApplication::focusWidget(), d.editValue);
        QTest::keyClicks(d.editValue, text);
        QTest::keyClick(d.editValue, Qt::Key_Return);
        if (d.isVisible()) {
            *refusedText = d.editValue->text();
            QTest::keyClick(d.editValue, Qt::Key_Escape);
        }
    });
}

class AmountEntry : public StoreFolderTest {};

// Runs `typeAll` for each locale of the table, with the user's locale (the C
// library's and Qt's) set to it and a server started in a store of its own.
void inEveryLocale(const std::function<void(const InLocale&, ServerApp&)>& typeAll)
{
    for (const InLocale& l : typings()) {
        UserLocale user(l.cName, l.qt);
        ASSERT_TRUE(user.ok()) << l.cName << " is not installed";
        TempFolder folder;
        writeStore();
        ServerApp app;
        app.show();
        typeAll(l, app);
        EXPECT_TRUE(app.errors.empty()) << app.errors.front().toStdString();
    }
}

}  // namespace

TEST_F(AmountEntry, CashDialogStoresOnlyWellFormedAmounts)
{
    inEveryLocale([](const InLocale& l, ServerApp& app) {
        for (const Typing& t : l.cases) {
            SCOPED_TRACE(where(l, t));
            const double before = std::max(0.0, declared(3, 2));
            app.selectPos(3);
            RefusalCounter refused;
            std::optional<QString> refusedText;
            typeIntoDialog(t.typed, &refusedText);
            app.form->RecordMoneyDrop1Click();
            EXPECT_EQ(refused.count, t.refusals);
            if (t.stored) {
                EXPECT_FALSE(refusedText);
                EXPECT_NEAR(declared(3, 2) - before, *t.stored, 1e-9);
                EXPECT_EQ(app.dialog->editValue->text().toStdString(), t.shown);  // what it keeps is the value
            } else {
                ASSERT_TRUE(refusedText);
                EXPECT_EQ(refusedText->toStdString(), t.shown);  // kept for the user to mend
                EXPECT_NEAR(std::max(0.0, declared(3, 2)), before, 1e-9);
            }
        }
    });
}

TEST_F(AmountEntry, AlertGridStoresOnlyWellFormedAmounts)
{
    inEveryLocale([](const InLocale& l, ServerApp& app) {
        TfrmAlertServer& f = *app.form;
        f.RzPageControl1->setCurrentWidget(f.tsSetup);
        QTableView* g = f.gKVAlertSetup;
        const QModelIndex cell = f.alertSetupModel->index(2, AlertSetupModel::colAlertEvery);  // POS 3
        for (const Typing& t : l.cases) {
            SCOPED_TRACE(where(l, t));
            const double before = readTable("KVPOSALRT.DBF").at(2)[1].asFloat();
            const QString shownBefore = cell.data().toString();
            RefusalCounter refused;
            g->setFocus();
            g->setCurrentIndex(cell);
            g->edit(cell);
            QWidget* editor = QApplication::focusWidget();
            ASSERT_NE(editor, g);
            QTest::keyClicks(editor, t.typed);
            QTest::keyPress(editor, Qt::Key_Return);
            QApplication::processEvents();  // the grid takes a well-formed value and closes the editor
            if (t.stored) {
                ASSERT_NE(QApplication::focusWidget(), editor);
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);  // posts it
                EXPECT_EQ(readTable("KVPOSALRT.DBF").at(2)[1].asFloat(), *t.stored);
                EXPECT_EQ(cell.data().toString().toStdString(), t.shown);
            } else {
                ASSERT_EQ(QApplication::focusWidget(), editor);  // Enter did not leave it
                EXPECT_EQ(static_cast<QLineEdit*>(editor)->text().toStdString(), t.shown);
                QTest::keyRelease(editor, Qt::Key_Return);
                QTest::keyClick(editor, Qt::Key_Escape);
                QApplication::processEvents();
                EXPECT_EQ(readTable("KVPOSALRT.DBF").at(2)[1].asFloat(), before);
                EXPECT_EQ(cell.data().toString(), shownBefore);
            }
            EXPECT_EQ(refused.count, t.refusals);
        }
    });
}

// A malformed amount left by a click elsewhere: refused, said so, and the cell
// shows the stored value again.
TEST_F(AmountEntry, AnAmountLeftMalformedIsRefusedAndTheCellKeepsItsValue)
{
    ServerApp& app = startShown();
    TfrmAlertServer& f = *app.form;
    f.RzPageControl1->setCurrentWidget(f.tsSetup);
    QTableView* g = f.gKVAlertSetup;
    const QModelIndex cell = f.alertSetupModel->index(2, AlertSetupModel::colAlertEvery);
    g->setFocus();
    g->setCurrentIndex(cell);
    g->edit(cell);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, g);
    RefusalCounter refused;
    QTest::keyClicks(editor, "12,50");
    f.RzDBNumericEdit1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(refused.count, 1);
    EXPECT_EQ(readTable("KVPOSALRT.DBF").at(2)[1].asFloat(), 0);
    EXPECT_EQ(cell.data().toString(), "0.00");
    EXPECT_EQ(app.dm->tblKVPOSAlrt.state(), DbfTable::State::Browse);
}

// Cancel is no confirmation: a text that is no amount yet goes away with the
// dialog, stores nothing and is not refused.
TEST_F(AmountEntry, CancelWithNoAmountInTheDialogIsNoRefusal)
{
    ServerApp& app = startShown();
    app.selectPos(3);
    RefusalCounter refused;
    whenCashDialogShows([](TfrmDeclareCash& d) {
        QTest::keyClicks(d.editValue, "12,50");
        QPushButton* cancel = d.RzDialogButtons1->button(QDialogButtonBox::Cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    app.form->RecordMoneyDrop1Click();
    EXPECT_FALSE(app.dialog->isVisible());
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(declared(3, 2), -1);
}
