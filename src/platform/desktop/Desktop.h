#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What the clerk typed into "Database Login".
struct DatabaseLogin {
    QString userName;
    QString password;
};

// The one door to modal dialogs, message boxes, the file-open dialog, the standard error box and
// "process pending messages". Nothing else in the program opens a message box or a file dialog,
// so tests can replace all of them with a scripted implementation.
class DesktopService {
public:
    virtual ~DesktopService() = default;

    virtual void showMessage(const QString& text) = 0;
    // "Delete record?"-style question; true for yes.
    virtual bool confirm(const QString& text) = 0;
    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> openFile(QWidget* parent) = 0;
    // The framework's standard error box.
    virtual void reportError(const QString& text) = 0;
    virtual void processMessages() = 0;
    // "Database Login" for the named database, the user name filled in; nothing when cancelled.
    virtual std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) = 0;
};

namespace desktop {

// The installed service (a Qt one unless another was installed).
DesktopService& service();
// Installs a service and returns the one it replaces.
std::unique_ptr<DesktopService> install(std::unique_ptr<DesktopService> service);

// The caption of message boxes and the error box: the application's title.
void setApplicationCaption(const QString& caption);
QString applicationCaption();

inline void showMessage(const QString& text) {
    service().showMessage(text);
}
inline bool confirm(const QString& text) {
    return service().confirm(text);
}
inline std::optional<QString> openFile(QWidget* parent) {
    return service().openFile(parent);
}
inline void reportError(const QString& text) {
    service().reportError(text);
}
inline void processMessages() {
    service().processMessages();
}
inline std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) {
    return service().askLogin(databaseName, userName);
}

} // namespace desktop

// Message boxes and dialogs through Qt Widgets.
class QtDesktop : public DesktopService {
public:
    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void reportError(const QString& text) override;
    void processMessages() override;
    std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) override;
};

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
    int processCalls = 0;
    // Runs on every processMessages, to act between the lines of a long loop.
    std::function<void()> onProcessMessages;

    void showMessage(const QString& text) override { messages << text; }
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void reportError(const QString& text) override { errors << text; }
    void processMessages() override;
    std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) override;
};

// Installs a ScriptedDesktop for the lifetime of this object and puts the previous service back after.
class ScopedScriptedDesktop {
public:
    ScopedScriptedDesktop();
    ~ScopedScriptedDesktop();
    ScriptedDesktop* operator->() const { return scripted_; }
    ScriptedDesktop& operator*() const { return *scripted_; }

private:
    ScriptedDesktop* scripted_;
    std::unique_ptr<DesktopService> previous_;
};
