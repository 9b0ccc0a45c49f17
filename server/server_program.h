#pragma once
// The KorvelServer program after the application object exists: its windows
// in start-up order and the message loop. Tests run it in-process.
#include "shell/application.h"

namespace korvel {

// Returns what the message loop returns; the windows are gone afterwards.
int runServerProgram(Application& app);

}  // namespace korvel
