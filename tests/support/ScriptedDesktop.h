#pragma once

#include "platform/desktop/Desktop.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

// For tests: records every message and error, answers dialogs from queues (an empty answer or an
// empty queue cancels a file dialog; an empty queue says no to a question and cancels a login).
class ScriptedDesktop : public DesktopService {
public:
    QStringList messages;
    QStringList errors;
    QStringList questions;
    QStringList fileAnswers;
    std::deque<bool> confirmAnswers;
    QStringList loginRequests; // "database|user" of each login asked
    std::deque<DatabaseLogin> loginAnswers;
    QStringList openedDocuments; // the path of every openDocument request; nothing is opened
    int processCalls = 0;
    // Runs on every processMessages, to act between the lines of a long loop.
    std::function<void()> onProcessMessages;

    void showMessage(const QString& text) override { messages << text; }
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void reportError(const QString& text) override { errors << text; }
    void processMessages() override;
    std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) override;
    void openDocument(const QString& path) override { openedDocuments << path; }
};

// Installs a ScriptedDesktop for the lifetime of this object and puts the previous service back after.
class ScopedScriptedDesktop {
public:
    ScopedScriptedDesktop();
    ~ScopedScriptedDesktop();
    ScopedScriptedDesktop(const ScopedScriptedDesktop&) = delete;
    ScopedScriptedDesktop& operator=(const ScopedScriptedDesktop&) = delete;
    ScriptedDesktop* operator->() const { return scripted_; }
    ScriptedDesktop& operator*() const { return *scripted_; }

private:
    ScriptedDesktop* scripted_;
    std::unique_ptr<DesktopService> previous_;
};
