#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of mtimport-batch:
//   mtimport-batch analyse --counterparty N FILE [--json]
//                  [--import --enterprise N --operator N [--direction in|out] [--names-from-file]]
struct BatchArguments {
    QString counterparty; // mt07.NUMBER
    QString file;
    bool json = false;
    bool import = false;
    QString enterprise; // mt07.NUMBER of the shop's own enterprise
    QString operatorId; // mt19.NUMBER
    bool incoming = true;
    bool namesFromFile = false;
};

// The arguments, or nothing with the reason in Russian in error.
std::optional<BatchArguments> parseBatchArguments(const QStringList& arguments, QString& error);

// How to call the command, in Russian.
QString batchUsage();
