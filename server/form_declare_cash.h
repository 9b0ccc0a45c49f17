#pragma once
// "Cash Declaration": asks for the amount of a money drop or of a corrected
// declared amount. One instance lives for the whole run, so the edit keeps its
// value from one showing to the next.
#include <QDialog>

class QDialogButtonBox;
class QLabel;

namespace korvel {

class MoneyEdit;

class TfrmDeclareCash : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDeclareCash(QWidget* parent = nullptr);

    QLabel* lblTag;        // plain text: it carries the employee's name from the back office
    MoneyEdit* editValue;  // "#,##0.00"; its value is the number its text shows
    QDialogButtonBox* RzDialogButtons1;

    void FormShow();

    // OK takes the amount only when the edit holds a well-formed one.
    void accept() override;
    void reject() override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitCaption();
};

}  // namespace korvel
