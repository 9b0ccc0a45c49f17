#pragma once
// "Cash Declaration": asks for the amount of a money drop or of a corrected
// declared amount. One instance lives for the whole run, so the edit keeps its
// value from one showing to the next.
#include <QDialog>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace korvel {

class TfrmDeclareCash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDeclareCash(QWidget* parent = nullptr);

    QLabel* lblTag;
    QDoubleSpinBox* editValue;  // "#,##0.00"; its value is the number its text shows
    QDialogButtonBox* RzDialogButtons1;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TfrmDeclareCash* frmDeclareCash;

}  // namespace korvel
