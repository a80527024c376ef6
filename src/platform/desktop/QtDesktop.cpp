#include "platform/desktop/QtDesktop.h"

#include "platform/desktop/DatabaseLoginDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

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
    // What happened stands out; the engine's or office's own words and the statement follow below it.
    const qsizetype blank = text.indexOf(QLatin1String("\n\n"));
    QMessageBox box(QMessageBox::Critical, desktop::applicationCaption(), blank < 0 ? text : text.left(blank),
                    QMessageBox::Ok, QApplication::activeWindow());
    if (blank >= 0)
        box.setInformativeText(text.mid(blank + 2));
    box.exec();
}

void QtDesktop::processMessages() {
    if (eventsHandled_.isValid() && eventsHandled_.elapsed() < kEventIntervalMs)
        return;
    QCoreApplication::processEvents();
    eventsHandled_.start();
}

std::optional<DatabaseLogin> QtDesktop::askLogin(const QString& databaseName, const QString& userName) {
    DatabaseLoginDialog dialog(databaseName, userName, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return DatabaseLogin{dialog.userName(), dialog.password()};
}

void QtDesktop::openDocument(const QString& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        showMessage(QStringLiteral("Не удалось открыть файл %1 в программе для электронных таблиц. Откройте "
                                   "его вручную.")
                        .arg(path));
}
