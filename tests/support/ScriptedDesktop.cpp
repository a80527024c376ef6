#include "ScriptedDesktop.h"

bool ScriptedDesktop::confirm(const QString& text) {
    questions << text;
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDesktop::openFile(QWidget*) {
    const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

std::optional<DatabaseLogin> ScriptedDesktop::askLogin(const QString& databaseName, const QString& userName) {
    loginRequests << databaseName + QLatin1Char('|') + userName;
    if (loginAnswers.empty())
        return std::nullopt;
    const DatabaseLogin answer = loginAnswers.front();
    loginAnswers.pop_front();
    return answer;
}

void ScriptedDesktop::processMessages() {
    ++processCalls;
    if (onProcessMessages)
        onProcessMessages();
}

ScopedScriptedDesktop::ScopedScriptedDesktop() {
    auto scripted = std::make_unique<ScriptedDesktop>();
    scripted_ = scripted.get();
    previous_ = desktop::install(std::move(scripted));
}

ScopedScriptedDesktop::~ScopedScriptedDesktop() {
    desktop::install(std::move(previous_));
}
