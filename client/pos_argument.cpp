/*
 * Takes the POS number's word from the first raw argument. It skips leading separators and copies
 * bytes up to the first separator outside double quotes, dropping the quotes. It then trims blanks
 * and control codes from both ends.
 */
#include "pos_argument.h"

#include "platform/text.h"

namespace korvel {

namespace {

// NUL is not a separator, so it is copied like any other byte and only the final trim can remove
// it.
bool isSeparator(char c) { return c != '\0' && blankOrControl(c); }

}  // namespace

QByteArray firstArgument(const QByteArrayList& arguments)
{
    if (arguments.isEmpty()) return {};
    const QByteArray& s = arguments.first();
    qsizetype i = 0;
    while (i < s.size() && isSeparator(s[i])) ++i;
    QByteArray arg;
    bool quoted = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && isSeparator(c))
            break;
        else
            arg += c;
    }
    // The quoted ` 3 ` keeps its blanks up to here, and this trim reduces it to `3`.
    qsizetype b = 0, e = arg.size();
    while (b < e && blankOrControl(arg[b])) ++b;
    while (e > b && blankOrControl(arg[e - 1])) --e;
    return arg.mid(b, e - b);
}

}  // namespace korvel
