#include "engine/goodstemplate/GoodsTemplate.h"

#include "engine/formats/ImportFormats.h"
#include "engine/readers/DocumentLock.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// What can be told before the office starts: the template is there, and the output may be replaced.
void checkFiles(const QString& templateFile, const QString& outputFile) {
    const QFileInfo source(templateFile);
    if (!source.isFile())
        throw AppError(QStringLiteral("Не найден шаблон файла загрузки %1. Он должен лежать в папке template "
                                      "рядом с программой: переустановите программу.")
                           .arg(shown(templateFile)));
    if (!source.isReadable())
        throw AppError(
            QStringLiteral("Нет прав на чтение шаблона файла загрузки %1.").arg(shown(templateFile)));
    const QFileInfo target(outputFile);
    removeOwnStaleLock(outputFile, office::profileFolder()); // left by this program's office, killed
    if (const std::optional<DocumentLock> lock = documentLock(outputFile))
        throw AppError(QStringLiteral("Файл загрузки не создан. ") +
                       openElsewhereMessage(outputFile, *lock, QStringLiteral("создайте файл снова")));
    if (target.exists() && (!target.isFile() || !target.isWritable()))
        throw AppError(
            QStringLiteral("Файл загрузки %1 нельзя заменить: он защищён от записи. Снимите защиту "
                           "или удалите его и создайте файл снова.")
                .arg(shown(outputFile)));
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        throw AppError(QStringLiteral("Файл загрузки %1 нельзя записать: нет прав на запись в папку %2.")
                           .arg(shown(outputFile), shown(target.absolutePath())));
}

// The new file goes under the output name in one step: until then an earlier file stays whole, and
// nothing half-written ever stands under that name.
void replaceFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    if (error) {
        QFile::remove(from);
        throw AppError(QStringLiteral("Не удалось записать файл загрузки %1.\n\n%2")
                           .arg(shown(to), QString::fromLocal8Bit(error.message().c_str())));
    }
}

} // namespace

const QList<GoodsTemplateColumn>& goodsTemplateColumns() {
    static const QList<GoodsTemplateColumn> columns = {
        {QStringLiteral("L"), QStringLiteral("Артикул")},
        {QStringLiteral("C"), QStringLiteral("Штрих-код")},
        {QStringLiteral("A"), QStringLiteral("Наименование")},
        {QStringLiteral("N"), QStringLiteral("Цена закупки")},
        {QStringLiteral("Z"), QStringLiteral("Категория цены")},
        {QStringLiteral("AA"), QStringLiteral("Бонус")},
        {QStringLiteral("AD"), QStringLiteral("Наценка")},
        {QStringLiteral("O"), QStringLiteral("Количество в упаковке")},
    };
    return columns;
}

QString goodsTemplateFile() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("template/tovar.ods"));
}

QString goodsLoadFile() {
    return QDir(QDir::homePath()).filePath(QStringLiteral("Tovar.ods"));
}

void writeGoodsTemplateHeadings(TOOCalc& document) {
    TOOCalcSheet* sheet = document.Sheets()->Sheet(0);
    for (const GoodsTemplateColumn& column : goodsTemplateColumns())
        sheet->Cell(column.letter + u'1')->SetString(column.heading);
}

GoodsTemplateOutcome createGoodsTemplate(TOOCalc& document, const QList<GoodsTemplateLine>& lines,
                                         const QString& matchField, const GoodsPricing& pricing,
                                         Progress& progress, const QString& templateFile,
                                         const QString& outputFile) {
    // The kind of identifier decides its column; without it the lines' identifiers would be lost.
    if (!lines.isEmpty())
        formats::checkedMatchField(matchField);
    const QString idColumn =
        matchField == QStringLiteral("ARTICUL") ? QStringLiteral("L") : QStringLiteral("C");
    checkFiles(templateFile, outputFile);

    // Stored first under a name of its own beside the output, then put in its place.
    const QFileInfo target(outputFile);
    const QString partFile = target.absoluteDir().filePath(
        QStringLiteral(".%1-%2.ods")
            .arg(target.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
    QString step = QStringLiteral("Не удалось запустить офисный пакет для создания файла загрузки.");
    try {
        progress.officeStarting();
        document.SetConnected(true);
        document.RequireConnected();
        step = QStringLiteral("Не удалось открыть шаблон файла загрузки %1.").arg(shown(templateFile));
        // A new untitled document made from the template: storing it can never write the template. Hidden:
        // the office runs headless and answers a visible load with no document; the clerk sees the stored
        // file in the desktop's spreadsheet program instead.
        document.LoadDocument(templateFile, {loHidden, loAsTemplate}, 0);
        document.RequireDocument(templateFile);
        TOOCalcSheet* sheet = document.Sheets()->Sheet(0); // a file that is no spreadsheet fails here
        step = QStringLiteral("Не удалось заполнить файл загрузки %1.").arg(shown(outputFile));
        for (int i = 0; i < lines.size(); ++i) {
            progress.betweenLines();
            if (progress.stopRequested()) {
                CloseQuietly(document);
                progress.statusNow(QStringLiteral("Создание файла загрузки остановлено."));
                return GoodsTemplateOutcome::Stopped;
            }
            const QString row = QString::number(i + 2); // row 1 keeps the template's headings
            auto put = [&](const QString& column, const QString& text) {
                sheet->Cell(column + row)->SetString(text);
            };
            put(idColumn, lines[i].id);
            put(QStringLiteral("A"), lines[i].name);
            put(QStringLiteral("N"), lines[i].price);
            put(QStringLiteral("Z"), pricing.priceCategory);
            put(QStringLiteral("AA"), pricing.bonus);
            put(QStringLiteral("AD"), pricing.markUp);
            put(QStringLiteral("O"), QStringLiteral("1"));
        }
        step = QStringLiteral("Не удалось сохранить файл загрузки %1.").arg(shown(outputFile));
        document.SaveDocumentAs(partFile, QString());
        // Closed before it is moved, so the office's lock on the stored file is gone.
        document.CloseDocument();
        document.SetConnected(false);
    } catch (const std::exception& e) {
        CloseQuietly(document);
        QFile::remove(partFile);
        throw AppError(clerkMessage(step, e));
    } catch (...) {
        CloseQuietly(document);
        QFile::remove(partFile);
        throw;
    }
    replaceFile(partFile, outputFile);
    // The message names no file: the status line says where it went, while the message is read.
    progress.statusNow(
        QStringLiteral("Файл загрузки сохранён: %1").arg(shown(QFileInfo(outputFile).absoluteFilePath())));
    return GoodsTemplateOutcome::Created;
}
