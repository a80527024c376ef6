#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class DatabaseLoginDialog;
}

// Asks for the user name and password the accounting database needs: the framework's "Database Login".
class DatabaseLoginDialog : public QDialog {
    Q_OBJECT
public:
    DatabaseLoginDialog(const QString& databaseName, const QString& userName, QWidget* parent = nullptr);
    ~DatabaseLoginDialog() override;

    QString userName() const;
    QString password() const;

private:
    std::unique_ptr<Ui::DatabaseLoginDialog> ui_;
};
