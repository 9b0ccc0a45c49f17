/*
 * Filters all text entering the memo through the three routes Qt uses for it: key presses,
 * input-method commits and inserted mime data. Each override runs encodable on the incoming text.
 * When nothing is refused, the base handler gets the original event. Otherwise signalRefused is
 * called and a copy carrying only the kept characters goes to the base handler instead.
 */
#include "code_page_memo.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "platform/cp1252.h"
#include "shell/typed_input.h"

namespace korvel {

CodePageMemo::CodePageMemo(QWidget* parent) : QPlainTextEdit(parent) {}

QString CodePageMemo::encodable(const QString& text, bool* refused)
{
    *refused = false;
    QString kept;
    kept.reserve(text.size());
    // A lone surrogate reads as U+FFFD, which the page lacks as well.
    for (const char32_t c : text.toUcs4()) {
        // toByte's result serves as a yes/no test; a character with no byte in the page is dropped
        // and reported through refused.
        if (cp1252::toByte(c))
            kept.append(QChar(static_cast<char16_t>(c)));
        else
            *refused = true;
    }
    return kept;
}

void CodePageMemo::keyPressEvent(QKeyEvent* e)
{
    bool refused = false;
    const QString kept = encodable(e->text(), &refused);
    if (!refused) return QPlainTextEdit::keyPressEvent(e);
    signalRefused();
    // When every character was refused, the key is accepted and nothing is typed, so the event
    // does not travel on to the parent.
    if (kept.isEmpty()) return e->accept();
    // Same key, modifiers and native codes, with only the text filtered, so the base editor still
    // sees the key as it was pressed.
    QKeyEvent k(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(), e->nativeModifiers(),
                kept, e->isAutoRepeat(), e->count());
    QPlainTextEdit::keyPressEvent(&k);
    e->setAccepted(k.isAccepted());
}

void CodePageMemo::inputMethodEvent(QInputMethodEvent* e)
{
    bool refused = false;
    const QString kept = encodable(e->commitString(), &refused);
    if (!refused) return QPlainTextEdit::inputMethodEvent(e);
    signalRefused();
    // The preedit text and its attributes pass through untouched; only the commit string is
    // filtered, over the same replacement range.
    QInputMethodEvent m(e->preeditString(), e->attributes());
    m.setCommitString(kept, e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&m);
    e->setAccepted(m.isAccepted());
}

void CodePageMemo::insertFromMimeData(const QMimeData* source)
{
    // The memo takes plain text only, so the text is all there is to check.
    bool refused = false;
    const QString kept = source && source->hasText() ? encodable(source->text(), &refused) : QString();
    // With no source or no text, kept is empty and refused stays false, so the base handler gets
    // the original data.
    if (!refused) return QPlainTextEdit::insertFromMimeData(source);
    signalRefused();
    QMimeData m;
    m.setText(kept);
    QPlainTextEdit::insertFromMimeData(&m);
}

}  // namespace korvel
