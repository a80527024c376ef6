#pragma once

#include <QString>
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
//
// This interface needs no Widgets: the database layer and headless tools reach it too. The windowed
// implementation is QtDesktop (QtDesktop.h), which the program installs at start.
class DesktopService {
public:
    virtual ~DesktopService() = default;

    virtual void showMessage(const QString& text) = 0;
    // "Delete record?"-style question; true for yes.
    virtual bool confirm(const QString& text) = 0;
    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> openFile(QWidget* parent) = 0;
    // The framework's standard error box. The text's first paragraph says what happened; what follows
    // the first blank line is the technical detail (see clerkMessage).
    virtual void reportError(const QString& text) = 0;
    virtual void processMessages() = 0;
    // "Database Login" for the named database, the user name filled in; nothing when cancelled.
    virtual std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) = 0;
    // Opens a stored file in the desktop's own program for its kind (a spreadsheet program for .ods), for
    // the clerk to review; the office this program drives is headless and shows nothing.
    virtual void openDocument(const QString& path) = 0;
};

namespace desktop {

// The installed service. Until one is installed, a headless one: messages and errors go to the
// standard error stream, questions are answered no and dialogs are cancelled.
DesktopService& service();
// Installs a service and returns the one it replaces (nothing when the headless default was in place).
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
inline void openDocument(const QString& path) {
    service().openDocument(path);
}

} // namespace desktop
