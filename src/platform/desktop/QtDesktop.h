#pragma once

#include "platform/desktop/Desktop.h"

#include <QElapsedTimer>

// Message boxes and dialogs through Qt Widgets: the service the program installs at start.
class QtDesktop : public DesktopService {
public:
    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    std::optional<QString> openFile(QWidget* parent) override;
    void reportError(const QString& text) override;
    void processMessages() override;
    std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) override;
    void openDocument(const QString& path) override;

    // Long loops ask once per line; the window's events are handled at most this often, since asking
    // the window system costs more than a line of a fast loop, and no clerk's key is quicker.
    static constexpr int kEventIntervalMs = 5;

private:
    QElapsedTimer eventsHandled_;
};
