#pragma once

#include "platform/desktop/Desktop.h"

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
};
