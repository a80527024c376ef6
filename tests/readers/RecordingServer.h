#pragma once

#include "platform/automation/Automation.h"
#include "platform/errors/AppError.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

// An automation server that records every late-bound call made on it and on the objects it hands out.
// Registered under the office's program identifier for the lifetime of the object.
class RecordingServer {
public:
    struct Call {
        QString object; // label of the object called (ServiceManager, Desktop, Document, ...)
        CallKind kind;
        QString name;
        OleVariant::Array args;
    };

    class Object : public Dispatch {
    public:
        Object(RecordingServer& server, QString label) : server_(server), label_(std::move(label)) {}
        OleVariant invoke(CallKind kind, const QString& name, const OleVariant::Array& args) override;
        const QString& label() const { return label_; }
        // Values put on the object, by property name.
        QHash<QString, OleVariant> properties;

    private:
        RecordingServer& server_;
        QString label_;
    };

    RecordingServer();

    std::vector<Call> calls;
    // Answers of methods by name; a method without an answer returns a new object labelled with its name.
    QHash<QString, OleVariant> answers;
    // Names of calls that raise an AutomationError carrying this text (and this kind, if given).
    QHash<QString, QString> failures;
    QHash<QString, ErrorKind> failureKinds;
    bool failToCreate = false;

    // The names of the recorded calls, as "Object.Name".
    QStringList callNames() const;
    static QString labelOf(const OleVariant& object);
    // The records of a property array argument as "Name=Value" texts, in order.
    static QStringList propertyRecords(const OleVariant& array);

private:
    automation::ScopedServer registration_;
};
