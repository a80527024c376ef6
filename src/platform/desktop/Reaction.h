#pragma once

#include "platform/desktop/Desktop.h"
#include "platform/errors/ErrorMessages.h"

#include <QObject>
#include <exception>
#include <type_traits>
#include <utility>

// Qt is not exception-safe across the event loop: every event reaction is connected through this guard.
// An exception ends the reaction where it stood and is shown in the standard error box.
template <class Body> void runGuarded(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& e) {
        desktop::reportError(clerkMessage(e));
    } catch (...) {
        // Nothing may reach std::terminate from an event reaction.
        desktop::reportError(unexpectedErrorMessage());
    }
}

// Connects a signal to a reaction that runs guarded; the reaction takes the signal's arguments or none.
template <class Sender, class Signal, class Reaction>
QMetaObject::Connection connectReaction(Sender* sender, Signal signal, const QObject* context,
                                        Reaction reaction) {
    return QObject::connect(sender, signal, context, [reaction](auto&&... args) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<const Reaction&, decltype(args)...>)
                reaction(std::forward<decltype(args)>(args)...);
            else
                reaction();
        });
    });
}
