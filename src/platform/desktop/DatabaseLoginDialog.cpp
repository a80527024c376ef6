#include "platform/desktop/DatabaseLoginDialog.h"

#include "ui_DatabaseLoginDialog.h"

DatabaseLoginDialog::DatabaseLoginDialog(const QString& databaseName, const QString& userName,
                                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DatabaseLoginDialog>()) {
    ui_->setupUi(this);
    ui_->databaseName->setText(databaseName);
    ui_->userName->setText(userName);
    // A known user goes straight to the password.
    (userName.isEmpty() ? ui_->userName : ui_->password)->setFocus();
}

DatabaseLoginDialog::~DatabaseLoginDialog() = default;

QString DatabaseLoginDialog::userName() const {
    return ui_->userName->text();
}

QString DatabaseLoginDialog::password() const {
    return ui_->password->text();
}
