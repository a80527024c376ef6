// mtimport-batch: the clerk's analysis and import without windows, on the engine the program's windows
// use. Runs in the working folder, as the program does.
#include "batch/BatchArguments.h"
#include "batch/BatchReport.h"
#include "engine/analysis/InvoiceAnalysis.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "engine/import/DocumentImport.h"
#include "engine/readers/uOpenOffice.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/Desktop.h"
#include "platform/errors/AppError.h"
#include "platform/errors/ErrorMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

enum ExitCode { kDone = 0, kLinesNotFound = 1, kRefused = 2 };

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

void writeError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// No one to ask: messages go to the standard error, questions are answered no, and the password of a
// server database comes from PGPASSWORD, as for the shop's other command-line tools.
class BatchDesktop : public DesktopService {
public:
    void showMessage(const QString& text) override { writeError(text); }
    bool confirm(const QString& text) override {
        writeError(text + QStringLiteral(" — нет"));
        return false;
    }
    std::optional<QString> openFile(QWidget*) override { return std::nullopt; }
    void reportError(const QString& text) override { writeError(text); }
    void processMessages() override {}
    std::optional<DatabaseLogin> askLogin(const QString& databaseName, const QString& userName) override {
        const QByteArray password = qgetenv("PGPASSWORD");
        if (password.isEmpty()) {
            writeError(
                QStringLiteral("База данных %1 просит пароль пользователя %2: задайте его в переменной "
                               "окружения PGPASSWORD.")
                    .arg(databaseName, userName));
            return std::nullopt;
        }
        return DatabaseLogin{userName, QString::fromLocal8Bit(password)};
    }
    void openDocument(const QString&) override {}
};

// The analysis's lines kept for the report; progress on the terminal, when the standard error is one.
class BatchSink : public MatchSink {
public:
    explicit BatchSink(BatchReport& report) : report_(report), terminal_(isatty(fileno(stderr)) == 1) {}
    ~BatchSink() override { endProgressLine(); }

    void lineFound(const InvoiceLine& line) override {
        report_.found.append(storableLine(line));
        showWhenDue(line.sheetRow);
    }
    void lineNotFound(const InvoiceLine& line) override {
        report_.notFound.append(storableLine(line));
        showWhenDue(line.sheetRow);
    }
    void invoiceEnded() override {}
    void rowsToRead(int lastRow) override { lastRow_ = lastRow; }
    // The name of the line about to be read; shown with its row when the line comes.
    void status(const QString& text) override { status_ = text; }
    void statusNow(const QString& text) override {
        if (terminal_)
            show(text);
    }
    void betweenLines() override {}
    bool stopRequested() override { return interrupted != 0; }
    void officeStarting() override {
        if (office::processId() == -1)
            statusNow(QStringLiteral("Запуск офисного пакета…"));
    }

private:
    void showWhenDue(int row) {
        if (terminal_ && pace_.due())
            show(lastRow_ > 0 ? QStringLiteral("Строка %1 из %2: %3").arg(row).arg(lastRow_).arg(status_)
                              : status_);
    }
    void show(const QString& text) {
        // One line, rewritten in place; cut to a terminal's usual width.
        std::fprintf(stderr, "\r\033[K%s", storableText(text).left(100).toLocal8Bit().constData());
        std::fflush(stderr);
        shown_ = true;
        pace_.shown();
    }
    void endProgressLine() {
        if (!shown_)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

    BatchReport& report_;
    const bool terminal_;
    bool shown_ = false;
    QString status_;
    int lastRow_ = 0;
    ProgressPace pace_;
};

// The found lines in the order the analysis read them, as the import reads the found grid.
class ReportLines : public FoundLines {
public:
    explicit ReportLines(const QList<InvoiceLine>& lines) : lines_(lines) {}
    int count() const override { return int(lines_.size()); }
    FoundLine line(int row) const override {
        const InvoiceLine& l = lines_[row - 1];
        return {l.ourId, l.name, l.unit, l.quantity, l.price, l.customs, l.country};
    }

private:
    const QList<InvoiceLine>& lines_;
};

// The import's progress: only whether it was interrupted.
class QuietProgress : public Progress {
public:
    void status(const QString&) override {}
    void betweenLines() override {}
    bool stopRequested() override { return interrupted != 0; }
};

// Refuses when the statement finds no row of that number.
void requireChoice(const QString& statement, const QString& number, const QString& refusal) {
    TQuery* q = DM1->Qmtm;
    q->OpenStatement(statement, {number.toLongLong()});
    const bool exists = !q->IsEmpty();
    q->Close();
    if (!exists)
        throw AppError(refusal);
}

void requireCounterparty(const QString& kontrId) {
    requireChoice(QStringLiteral("select NUMBER from mt07 where NUMBER=?"), kontrId,
                  QStringLiteral("Контрагента с номером %1 нет в базе данных (mt07).").arg(kontrId));
    formats::loadFormat(kontrId);
    if (!formats::formatLoaded())
        throw AppError(
            QStringLiteral("У контрагента %1 нет формата импорта: программа не знает, в каких столбцах "
                           "его файла стоят идентификатор, наименование, количество и сумма. "
                           "Задайте формат в программе на вкладке «Настройки» → «Контрагенты и "
                           "форматы».")
                .arg(kontrId));
}

int run(const BatchArguments& arguments) {
    const QString file = QFileInfo(arguments.file).absoluteFilePath();
    if (!QFileInfo(file).isFile())
        throw AppError(QStringLiteral("Файл накладной «%1» не найден.").arg(QDir::toNativeSeparators(file)));
    const auto dataModule = std::make_unique<TDM1>(QDir::currentPath());
    DM1 = dataModule.get();
    struct ForgetDataModule {
        ~ForgetDataModule() { DM1 = nullptr; }
    } forget;

    KontrID = arguments.counterparty;
    requireCounterparty(KontrID);
    // The enterprises and operators the start tab offers.
    if (arguments.import) {
        // Refused before the file is read and coloured.
        requireChoice(QStringLiteral("select NUMBER from mt07 where NUMBER=? and HOME=1"),
                      arguments.enterprise,
                      QStringLiteral("Предприятие %1 — не наше предприятие: документ оформляется только на "
                                     "предприятия, отмеченные в mt07 как свои (HOME=1).")
                          .arg(arguments.enterprise));
        requireChoice(
            QStringLiteral("select NUMBER from mt19 where NUMBER=? and VID=1"), arguments.operatorId,
            QStringLiteral("Оператора %1 нет среди операторов, которые могут оформлять документы (mt19, "
                           "VID=1).")
                .arg(arguments.operatorId));
    }
    const ImportFormat format = formats::currentFormat();
    MatchField = formats::matchFieldOf(format);
    SourceFile = file;

    BatchReport report;
    report.file = file;
    report.counterparty = KontrID;
    TOOCalc document;
    AnalysisOutcome outcome;
    {
        BatchSink sink(report);
        outcome = analyseInvoice(document, file, sink);
    }
    if (outcome.stopped)
        throw AppError(QStringLiteral("Анализ прерван: файл и база данных остались без изменений."));
    report.coloured = format.FDF != QStringLiteral("1") && outcome.notColoured.isEmpty();
    report.notColoured = outcome.notColoured;
    if (!outcome.notColoured.isEmpty())
        writeError(outcome.notColoured);

    if (arguments.import) {
        ImportRequest request;
        request.namesFromFile = arguments.namesFromFile;
        request.incoming = arguments.incoming;
        request.enterpriseId = arguments.enterprise;
        request.operatorId = arguments.operatorId;
        request.kontrId = KontrID;
        request.matchField = MatchField;
        request.byArticle = format.FWho == QStringLiteral("1");
        request.today = QDate::currentDate();
        QuietProgress progress;
        const ImportOutcome imported = importDocument(request, ReportLines(report.found), progress);
        if (imported.stopped)
            throw AppError(
                QStringLiteral("Импорт прерван: документ не записан, в базе данных ничего не изменилось."));
        DocNumber = imported.docNumber;
        report.document = BatchReport::Document{imported.docNumber, imported.nomer, imported.lines};
    }

    const QByteArray text = arguments.json ? reportAsJson(report) : reportAsTsv(report);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fflush(stdout);
    if (report.document)
        writeError(QStringLiteral("Импортировано строк: %1, документ № %2.")
                       .arg(report.document->lines)
                       .arg(report.document->number));
    return report.notFound.isEmpty() ? kDone : kLinesNotFound;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mtimport-batch"));
    QStringList words = QCoreApplication::arguments();
    words.removeFirst();
    if (words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"))) {
        std::puts(batchUsage().toLocal8Bit().constData());
        return kDone;
    }
    QString error;
    const std::optional<BatchArguments> arguments = parseBatchArguments(words, error);
    if (!arguments) {
        writeError(error + u'\n' + u'\n' + batchUsage());
        return kRefused;
    }
    desktop::install(std::make_unique<BatchDesktop>());
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    int status = kRefused;
    try {
        status = run(*arguments);
    } catch (const std::exception& e) {
        writeError(clerkMessage(e));
    } catch (...) {
        writeError(unexpectedErrorMessage());
    }
    office::endIdle();
    return status;
}
