#pragma once
// A plain-text memo for 8-bit text in the stores' code page: a character the page
// lacks is refused as it is typed, pasted, dropped or composed, and the rest is kept.
#include <QPlainTextEdit>
#include <QString>

namespace korvel {

class CodePageMemo : public QPlainTextEdit {
public:
    explicit CodePageMemo(QWidget* parent = nullptr);

    // The characters of text the code page holds, in order; *refused tells whether any were left out.
    static QString encodable(const QString& text, bool* refused);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace korvel
