#include "form_declare_cash.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "numeric_edit.h"
#include "shell/window_fit.h"

namespace korvel {

namespace {

constexpr int kWidth = 374, kHeight = 94;
constexpr int kEditTop = 32, kButtonsHeight = 36;
constexpr int kCaptionLeft = 10, kCaptionTop = 11;

}  // namespace

TfrmDeclareCash::TfrmDeclareCash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmDeclareCash");
    setWindowTitle("Cash Declaration");
    setFixedSize(kWidth, kHeight);

    lblTag = new QLabel(this);
    lblTag->setObjectName("lblTag");
    lblTag->setTextFormat(Qt::PlainText);
    lblTag->setText("Apply CASH MONEY DROP for Tray #");
    lblTag->move(kCaptionLeft, kCaptionTop);
    lblTag->adjustSize();

    editValue = new MoneyEdit(this);
    editValue->setObjectName("editValue");
    editValue->setGeometry(227, kEditTop, 139, 21);

    RzDialogButtons1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    RzDialogButtons1->setObjectName("RzDialogButtons1");
    RzDialogButtons1->setGeometry(0, kHeight - kButtonsHeight, kWidth, kButtonsHeight);
    RzDialogButtons1->setContentsMargins(8, 0, 8, 0);
    for (QAbstractButton* b : RzDialogButtons1->buttons()) b->setFixedSize(75, 25);
    RzDialogButtons1->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(RzDialogButtons1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(RzDialogButtons1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(RzDialogButtons1, editValue);
    keepWindowOnScreen(this);
}

void TfrmDeclareCash::fitCaption()
{
    // A long employee name wraps the caption onto more lines, and the dialog
    // grows by them: the whole caption always shows.
    const int room = kWidth - 2 * kCaptionLeft;
    const QFontMetrics fm(lblTag->font());
    lblTag->setWordWrap(fm.horizontalAdvance(lblTag->text()) > room);
    if (lblTag->wordWrap())
        lblTag->setFixedSize(room, lblTag->heightForWidth(room));
    else {
        lblTag->setMinimumSize(0, 0);
        lblTag->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        lblTag->adjustSize();
    }
    const int extra = std::max(0, lblTag->height() - fm.height());
    editValue->move(editValue->x(), kEditTop + extra);
    setFixedSize(kWidth, kHeight + extra);
    RzDialogButtons1->move(0, height() - kButtonsHeight);
}

void TfrmDeclareCash::setVisible(bool visible)
{
    if (visible) fitCaption();  // before the dialog is placed over its owner
    QDialog::setVisible(visible);
}

void TfrmDeclareCash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmDeclareCash::FormShow()
{
    editValue->setFocus(Qt::OtherFocusReason);
    editValue->selectAll();  // typing replaces the amount shown
}

void TfrmDeclareCash::accept()
{
    if (!editValue->commit()) {  // refused: the text stays for the user to mend
        editValue->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

void TfrmDeclareCash::reject()
{
    // Cancelled: the edit keeps what was typed, in the display format when it is an amount.
    if (editValue->hasAcceptableInput()) editValue->commit();
    QDialog::reject();
}

}  // namespace korvel
