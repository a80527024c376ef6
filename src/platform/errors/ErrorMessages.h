#pragma once

#include "platform/errors/AppError.h"

#include <QString>
#include <exception>

// The one place that turns an error into what the clerk reads: a Russian sentence saying what happened
// and what to do, then the technical text (the engine's or office's own words, the statement) as details.
// Errors of the general kind are shown with their own text only.
QString clerkMessage(const std::exception& e);

// The Russian explanation of a kind of failure; empty for ErrorKind::General.
QString kindExplanation(ErrorKind kind);
