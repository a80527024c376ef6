#include "platform/errors/ErrorMessages.h"

QString kindExplanation(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::General:
        return {};
    case ErrorKind::DatabaseBusy:
        return QStringLiteral(
            "База данных занята другой программой. Подождите немного и повторите действие.");
    case ErrorKind::DatabaseReadOnly:
        return QStringLiteral("Файл базы данных открыт только для чтения. Проверьте права на файл и папку.");
    case ErrorKind::DiskFull:
        return QStringLiteral("На диске нет места для записи в базу данных. Освободите место и повторите.");
    case ErrorKind::DatabaseDamaged:
        return QStringLiteral("Файл базы данных повреждён или не является базой данных.");
    case ErrorKind::DatabaseMissing:
        return QStringLiteral("Файл базы данных не найден.");
    case ErrorKind::TableMissing:
        return QStringLiteral("В базе данных нет нужной таблицы или поля.");
    case ErrorKind::ServerUnreachable:
        return QStringLiteral("Сервер базы данных недоступен. Проверьте сеть и настройки подключения.");
    case ErrorKind::WrongPassword:
        return QStringLiteral("Сервер базы данных отклонил имя пользователя или пароль.");
    case ErrorKind::OfficeMissing:
        return QStringLiteral("Офисный пакет LibreOffice не установлен. Установите пакет libreoffice-calc.");
    case ErrorKind::OfficeNotStarted:
        return QStringLiteral("Офисный пакет LibreOffice не запустился. Повторите действие.");
    case ErrorKind::OfficeHung:
        return QStringLiteral(
            "Офисный пакет LibreOffice не ответил вовремя и был остановлен. Повторите действие.");
    case ErrorKind::OfficeFailed:
        return QStringLiteral("Ошибка офисного пакета LibreOffice.");
    case ErrorKind::DocumentUnreadable:
        return QStringLiteral("Файл не удалось открыть: он защищён паролем, повреждён или не является "
                              "электронной таблицей.");
    }
    return {};
}

QString unexpectedErrorMessage() {
    return QStringLiteral("Непредвиденная ошибка программы.");
}

QString clerkMessage(const std::exception& e) {
    return clerkMessage(QString(), e);
}

QString clerkMessage(const QString& what, const std::exception& e) {
    const auto* app = dynamic_cast<const AppError*>(&e);
    QString explanation = app ? kindExplanation(app->kind()) : unexpectedErrorMessage();
    if (app && app->kind() == ErrorKind::DatabaseBusy && !app->subject().isEmpty())
        explanation = QStringLiteral("Файл базы данных %1 занят другой программой. Подождите немного и "
                                     "повторите действие.")
                          .arg(app->subject());
    if (app && app->kind() == ErrorKind::DatabaseReadOnly && !app->subject().isEmpty())
        explanation = QStringLiteral("Файл базы данных %1 нельзя записать. Проверьте права на этот файл и на "
                                     "его папку: программе нужно создавать в ней файл журнала.")
                          .arg(app->subject());
    QString text = what;
    if (!explanation.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + explanation;
    const QString details = errorText(e);
    if (text.isEmpty())
        return details;
    if (details.isEmpty())
        return text;
    return text + QStringLiteral("\n\n") + details;
}
