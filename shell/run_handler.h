#pragma once
// Running and connecting event handlers so that no error escapes them: an
// error ends the handler and shows in the default error box.
#include <exception>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QString>

#include "shell/application.h"

namespace korvel {

// Runs an event handler: an error that escapes it shows in the default error
// box and the program goes on, as if the handler had ended there. No
// exception ever crosses Qt's signal delivery.
template <class F>
void runHandler(F&& handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& e) {
        Application::showError(QString::fromLocal8Bit(e.what()));
    }
}

namespace detail {
// Passes the signal's arguments on, or none. A function of its own: clang
// instantiates both branches of an if constexpr in a lambda nested in a
// generic lambda.
template <class F, class... Args>
void callWithArgsOrNone(const F& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const F&, Args&&...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}
}  // namespace detail

// The one way a handler is connected to a signal: through runHandler. The
// handler takes either all of the signal's arguments or none.
template <class Sender, class Signal, class F>
QMetaObject::Connection connectHandler(const Sender* sender, Signal signal, const QObject* context, F handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        runHandler([&] { detail::callWithArgsOrNone(handler, std::forward<decltype(args)>(args)...); });
    });
}

}  // namespace korvel
