#pragma once
// The tray client's command line: the POS number it watches.
#include <QByteArray>
#include <QByteArrayList>

namespace korvel {

// The POS number's word of a command line: the first argument, from its
// first code above 32 up to the next run of codes 1 to 32 outside double
// quotes (the quotes group and are dropped), then trimmed of codes 0 to 32 at
// both ends. So `Korvel " 3 "` and `Korvel "3 x"` both watch POS 3. Bytes
// above 127 stay as they are.
QByteArray firstArgument(const QByteArrayList& arguments);

}  // namespace korvel
