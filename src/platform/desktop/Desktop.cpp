#include "platform/desktop/Desktop.h"

#include "platform/desktop/DatabaseLoginDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace desktop {

namespace {
std::unique_ptr<DesktopService>& installed() {
    static std::unique_ptr<DesktopService> current = std::make_unique<QtDesktop>();
    return current;
}
} // namespace

namespace {
QString& caption() {
    static QString text;
    return text;
}
} // namespace

void setApplicationCaption(const QString& text) {
    caption() = text;
}
QString applicationCaption() {
    return caption().isEmpty() ? QApplication::applicationName() : caption();
}

DesktopService& service() {
    return *installed();
}

std::unique_ptr<DesktopService> install(std::unique_ptr<DesktopService> service) {
    std::swap(installed(), service);
    return service;
}

} // namespace desktop

void QtDesktop::showMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), desktop::applicationCaption(), text);
}

bool QtDesktop::confirm(const QString& text) {
    return QMessageBox::question(QApplication::activeWindow(), desktop::applicationCaption(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> QtDesktop::openFile(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

void QtDesktop::reportError(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), desktop::applicationCaption(), text);
}

void QtDesktop::processMessages() {
    QCoreApplication::processEvents();
}

std::optional<DatabaseLogin> QtDesktop::askLogin(const QString& databaseName, const QString& userName) {
    DatabaseLoginDialog dialog(databaseName, userName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return DatabaseLogin{dialog.userName(), dialog.password()};
}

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
