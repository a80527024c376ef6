#pragma once

#include "WorkingFolder.h"
#include "platform/errors/AppError.h"

#include <QStringList>

// Arguments of the mtimport-init command line, without the program name.
struct InitArguments {
    bool helpRequested = false;
    QString folder;
    WorkingFolderOptions options;
};

// Command-line arguments that make no sense; the text says what is wrong.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

// mtimport-init DIR [--demo] [--goods N] | -h | --help. "--goods N" implies "--demo". Raises UsageError.
InitArguments parseInitArguments(const QStringList& arguments);

// The help text, in Russian.
QString initUsage();
