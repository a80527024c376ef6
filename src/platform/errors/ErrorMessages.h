#pragma once

#include "platform/errors/AppError.h"

#include <QString>
#include <exception>

// The one place that turns an error into what the clerk reads: a Russian sentence saying what happened
// and what to do, then the technical text (the engine's or office's own words, the statement) as details.
// Errors of the general kind are shown with their own text only; an exception that is not an AppError
// (a fault of the program or a library) is announced as unexpected, its own text following.
// The explanation and the details are separated by one blank line, which the error box relies on.
QString clerkMessage(const std::exception& e);
// The same after a sentence of the caller's saying what failed ("Документ не импортирован…").
QString clerkMessage(const QString& what, const std::exception& e);

// What the clerk reads about a failure that carries no text at all (an exception of no known type).
QString unexpectedErrorMessage();

// The Russian explanation of a kind of failure; empty for ErrorKind::General.
QString kindExplanation(ErrorKind kind);
