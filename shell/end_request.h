#pragma once
// Ending the application from a handler or from the start-up: the request
// waits for the event loop and for every box already showing or waiting.
#include <functional>

namespace korvel {

// Ends the application once the event loop runs and no box is left: the
// caller and the rest of the start-up still run, and every box already
// showing or waiting is seen first. Once the loop has taken the request,
// new boxes are dropped, so failing timers cannot hold the end off.
void requestEnd();
bool endRequested();
void setEndSink(std::function<void()> sink);  // tests: called in place of the request

}  // namespace korvel
