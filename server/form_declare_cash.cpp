#include "form_declare_cash.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace korvel {

TfrmDeclareCash* frmDeclareCash = nullptr;

TfrmDeclareCash::TfrmDeclareCash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmDeclareCash");
    setWindowTitle("Cash Declaration");
    setFixedSize(374, 94);

    lblTag = new QLabel("Apply CASH MONEY DROP for Tray #", this);
    lblTag->setObjectName("lblTag");
    lblTag->move(10, 11);
    lblTag->adjustSize();

    editValue = new QDoubleSpinBox(this);
    editValue->setObjectName("editValue");
    editValue->setGeometry(227, 32, 139, 21);
    editValue->setButtonSymbols(QAbstractSpinBox::NoButtons);
    editValue->setDecimals(2);
    editValue->setRange(-9999999999.99, 99999999999.99);  // what the amount field holds
    editValue->setGroupSeparatorShown(true);
    editValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editValue->setValue(0);

    RzDialogButtons1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    RzDialogButtons1->setObjectName("RzDialogButtons1");
    RzDialogButtons1->setGeometry(0, 94 - 36, 374, 36);
    RzDialogButtons1->setContentsMargins(8, 0, 8, 0);
    for (QAbstractButton* b : RzDialogButtons1->buttons()) b->setFixedSize(75, 25);
    RzDialogButtons1->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(RzDialogButtons1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(RzDialogButtons1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setTabOrder(RzDialogButtons1, editValue);
}

void TfrmDeclareCash::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmDeclareCash::FormShow()
{
    lblTag->adjustSize();
    editValue->setFocus(Qt::OtherFocusReason);
    editValue->selectAll();  // typing replaces the amount shown
}

}  // namespace korvel
