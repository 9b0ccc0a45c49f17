#pragma once
// The icon both programs' windows and the tray client's tray icon show.
#include <QIcon>

namespace korvel {

// The program icon (a cash register marked POS) in all its sizes.
QIcon programIcon();

}  // namespace korvel
