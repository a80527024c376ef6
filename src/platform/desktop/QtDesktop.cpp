#include "platform/desktop/QtDesktop.h"

#include "platform/desktop/DatabaseLoginDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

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
