#include "engine/import/DocumentImport.h"

#include "engine/data/DM1U.h"
#include "engine/formats/ImportFormats.h"
#include "engine/text/InvoiceTexts.h"
#include "platform/database/Dialect.h"
#include "platform/database/Engine.h"
#include "platform/database/EngineError.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/RegionalSettings.h"
#include "platform/errors/ErrorMessages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

const QString kNothingImported =
    QStringLiteral("Документ не импортирован, в базе данных ничего не изменилось.");

// How many faulty lines the message lists one by one; the rest are counted.
constexpr int kListedProblems = 15;

// A refusal whose text is already what the clerk reads.
class ImportRefused : public AppError {
public:
    explicit ImportRefused(const QString& why) : AppError(kNothingImported + u' ' + why) {}
};

ImportRefused refusal(const QString& why) {
    return ImportRefused(why);
}

// The text itself, but never a null one: a null text is stored as NULL, which the required text columns
// refuse, while an empty cell (no customs column in the file) is meant as an empty text.
QString storedText(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString lineLabel(int row, const QString& ourId) {
    return QStringLiteral("строка %1 (Наш ID «%2»)").arg(row).arg(ourId);
}

// A row id of a selection: empty is refused (when required) with what to choose, anything else must be
// an integer.
std::optional<int> selectionId(const QString& value, const QString& whenEmpty, const QString& whose,
                               bool required) {
    if (value.trimmed().isEmpty()) {
        if (required)
            throw refusal(whenEmpty);
        return std::nullopt;
    }
    const auto id = regional::tryStrToInt(value);
    if (!id)
        throw refusal(QStringLiteral("Код %1 «%2» не является числом.").arg(whose, value));
    return id;
}

// What a line needs from the catalog, found and checked before the line is written.
struct CheckedLine {
    QString tovar;
    QString catalogName, catalogUnit; // only when the names come from the catalog
    QString nds;
    QString quantity; // as stored in KOLVO
    QString sum;      // quantity × price in the general float text form
};

struct Problem {
    int row;
    QString ourId;
    QString what;
};

class LineChecker {
public:
    explicit LineChecker(const ImportRequest& request) : request_(request) {
        columns_ = QStringLiteral("select NUMBER,") + request.matchField +
                   (request.namesFromFile ? QStringLiteral(",NAME,NDS") : QStringLiteral(",NAME,ED,NDS")) +
                   QStringLiteral(" from mt37 where ") + request.matchField;
    }

    // The checked line, or a description of what is wrong with it.
    std::optional<CheckedLine> check(const FoundLine& line, QString& problem) {
        CheckedLine checked;
        // Read as the analysis read it when it worked out the price ("14 300", "2,5", "2.5").
        const auto quantity = readInvoiceNumber(line.quantity);
        if (!quantity) {
            problem = QStringLiteral("количество «%1» не является числом").arg(line.quantity);
            return std::nullopt;
        }
        checked.quantity = regional::floatToStr(*quantity);
        const auto price = regional::tryStrToFloat(line.price);
        if (!price) {
            problem = QStringLiteral("цена «%1» не является числом").arg(line.price);
            return std::nullopt;
        }
        if (!std::isfinite(*quantity * *price)) {
            problem = QStringLiteral("сумма строки (количество × цена) слишком велика для числа");
            return std::nullopt;
        }
        checked.sum = regional::floatToStr(*quantity * *price);

        if (line.ourId.trimmed().isEmpty()) {
            problem = QStringLiteral("нет идентификатора товара; установите соответствие и повторите анализ");
            return std::nullopt;
        }
        // Compared by the column's type, the identifier bound rather than written in: every line runs one
        // prepared statement.
        const std::optional<dialect::Comparison> comparison =
            dialect::catalogIdentifier(request_.matchField, line.ourId);
        if (!comparison) {
            problem = QStringLiteral("идентификатор не является числом (штрих-код)");
            return std::nullopt;
        }
        TQuery* catalog = DM1->Qmt37;
        catalog->OpenStatement(columns_ + comparison->condition, comparison->values);
        if (catalog->IsEmpty()) {
            problem = QStringLiteral("товара нет в каталоге (его могли удалить после анализа)");
            return std::nullopt;
        }
        checked.tovar = catalog->FieldByName(QStringLiteral("NUMBER")).AsString();
        checked.nds = catalog->FieldByName(QStringLiteral("NDS")).AsString();
        if (checked.nds.isEmpty()) {
            problem = QStringLiteral("у товара в каталоге не указана ставка НДС");
            return std::nullopt;
        }
        if (!request_.namesFromFile) {
            checked.catalogName = catalog->FieldByName(QStringLiteral("NAME")).AsString();
            const QString ed = catalog->FieldByName(QStringLiteral("ED")).AsString();
            const std::optional<QString> unit = unitName(ed);
            if (!unit) {
                problem =
                    ed.isEmpty()
                        ? QStringLiteral("у товара в каталоге не указана единица измерения")
                        : QStringLiteral("единицы измерения с кодом %1 нет в справочнике единиц").arg(ed);
                return std::nullopt;
            }
            checked.catalogUnit = *unit;
        }
        return checked;
    }

private:
    // The unit's name from mt13; the few units are read once each per import.
    std::optional<QString> unitName(const QString& ed) {
        if (ed.isEmpty())
            return std::nullopt;
        if (auto known = units_.constFind(ed); known != units_.constEnd())
            return *known;
        std::optional<QString> name;
        QString code;
        try {
            code = sql::sqlNumber(ed);
        } catch (const EngineError&) {
            code.clear(); // a unit code that is not a number names no unit
        }
        if (!code.isEmpty()) {
            TQuery* q = DM1->Qmtm;
            q->OpenStatement(QStringLiteral("select NAME from mt13 where NUMBER=") + code);
            if (!q->IsEmpty())
                name = q->FieldByName(QStringLiteral("NAME")).AsString();
            q->Close();
        }
        units_.insert(ed, name);
        return name;
    }

    const ImportRequest& request_;
    QString columns_;
    QHash<QString, std::optional<QString>> units_;
};

QString problemsMessage(const std::vector<Problem>& problems, int total) {
    QString text = QStringLiteral("Эти строки таблицы «Соответствия найдены...» нельзя записать в документ:");
    for (const Problem& p : problems)
        text += u'\n' + lineLabel(p.row, p.ourId) + QStringLiteral(": ") + p.what + u'.';
    if (total > int(problems.size()))
        text += QStringLiteral("\n…и ещё строк: %1.").arg(total - int(problems.size()));
    return text;
}

// Highest NOMER of the direction plus one: the statement has no order, so every row it returns is read.
int nextNomer(const QString& directionCode) {
    TQuery* q = DM1->Qmtm;
    q->OpenStatement(QStringLiteral("SELECT NOMER FROM mt34 where ACTIONX=") + directionCode);
    int highest = 0;
    for (; !q->Eof(); q->Next())
        highest = std::max(highest, q->FieldByName(QStringLiteral("NOMER")).AsInteger());
    q->Close();
    return highest + 1;
}

// A NUMBER no document has, nor any stray line row (lines with it would join the new document).
int nextDocNumber() {
    int highest = 0;
    for (TTable* t : {DM1->Tmt34, DM1->Tmt35}) {
        t->Open();
        t->Last();
        highest = std::max(highest, t->FieldByName(QStringLiteral("NUMBER")).AsInteger());
    }
    return highest + 1;
}

// After a rollback the tables must not show (or post later) rows that are no longer stored.
void forgetUnstoredRows() {
    for (TTable* t : {DM1->Tmt34, DM1->Tmt35}) {
        try {
            t->Cancel();
            t->Refresh();
        } catch (...) {
            // This must not hide the failure being reported; the table is read afresh on its next use.
        }
    }
}

// A failure while the document was being read or written, as the clerk reads it.
AppError failureWhile(const QString& where, const std::exception& e) {
    return AppError(clerkMessage(where.isEmpty() ? kNothingImported : kNothingImported + u' ' + where, e));
}

// Time spent in one kind of work, added up over the lines.
class Stopwatch {
public:
    template <class Work> auto time(Work&& work) {
        QElapsedTimer timer;
        timer.start();
        struct Add {
            QElapsedTimer& timer;
            qint64& total;
            ~Add() { total += timer.nsecsElapsed(); }
        } add{timer, nanoseconds_};
        return work();
    }
    double seconds() const { return nanoseconds_ / 1e9; }

private:
    qint64 nanoseconds_ = 0;
};

// The document being written: the header's values, then line after line.
class DocumentWriter {
public:
    DocumentWriter(const ImportRequest& request, int docNumber) : request_(request) {
        TTable* t = DM1->Tmt35;
        // Fields found once: eighteen of them are set per line.
        for (int i = 0; i < kLineFields; ++i)
            fields_.push_back(t->FieldByName(QString::fromLatin1(kLineFieldNames[i])));
        number_ = QString::number(docNumber);
    }

    void postHeader(const ImportOutcome& outcome, int pay, std::optional<int> operatorId, int potreb,
                    const QString& directionCode, const QDate& today, const QString& total) {
        TTable* header = DM1->Tmt34;
        header->Append();
        auto set = [header](const char* field, const QString& value) {
            header->FieldByName(QString::fromLatin1(field)).SetAsString(value);
        };
        set("NUMBER", number_);
        set("NOMER", QString::number(outcome.nomer));
        set("NOMER_N", QString::number(outcome.nomer));
        for (const char* date : {"DATEX", "DATE_N", "DATE_F"})
            header->FieldByName(QString::fromLatin1(date)).SetAsDate(today);
        set("PAY", QString::number(pay));
        set("L4", operatorId ? QString::number(*operatorId) : QString());
        set("POTREB", QString::number(potreb));
        set("ACTIONX", directionCode);
        set("COLOR", QStringLiteral("1"));
        set("LOGO", QStringLiteral("1"));
        set("DOPOLN", kDocumentNote);
        set("YEAR", regional::dateToStr(today).mid(6, 4));
        set("S1", total);
        header->Post();
    }

    // Posts the line of grid row r.
    void postLine(int row, const FoundLine& line, const CheckedLine& c) {
        DM1->Tmt35->Append();
        const QString r = QString::number(row);
        const QString name = storedText(request_.namesFromFile ? line.name : c.catalogName);
        const QString values[kLineFields] = {
            number_,
            r,
            r,
            name,
            c.tovar,
            storedText(request_.namesFromFile ? line.unit : c.catalogUnit),
            c.quantity,
            line.price,
            line.price,
            c.sum,
            QStringLiteral("0,00"),
            QStringLiteral("0"),
            c.sum,
            c.nds,
            c.sum,
            QStringLiteral("3"),
            storedText(line.customs),
            storedText(line.country),
        };
        for (int i = 0; i < kLineFields; ++i)
            fields_[i].SetAsString(values[i]);
        DM1->Tmt35->Post();
    }

private:
    static constexpr int kLineFields = 18;
    // In the order the values are set.
    static constexpr const char* kLineFieldNames[kLineFields] = {
        "NUMBER",   "UID",     "NPP",     "NAME",     "TOVAR", "EDINIZA", "KOLVO", "PRICE", "PR_WO",
        "SUMMA_WO", "SUM_NDS", "FLAGNDS", "VSEGONDS", "NDS",   "SUMMA",   "CALC",  "TD",    "COUNTRY"};

    const ImportRequest& request_;
    std::vector<TField> fields_;
    QString number_;
};

// Inside the write: the goods the lines were checked against may have been removed since, by another
// program. Read in chunks, so a large document costs a few statements.
void requireGoodsStillThere(const std::vector<CheckedLine>& checkedLines, const FoundLines& lines) {
    constexpr size_t kChunk = 500;
    QSet<QString> present;
    for (size_t from = 0; from < checkedLines.size(); from += kChunk) {
        QStringList numbers;
        for (size_t i = from; i < std::min(checkedLines.size(), from + kChunk); ++i)
            numbers << sql::sqlNumber(checkedLines[i].tovar);
        TQuery* q = DM1->Qmtm;
        q->OpenStatement(QStringLiteral("select NUMBER from mt37 where NUMBER in (") + numbers.join(u',') +
                         u')');
        for (; !q->Eof(); q->Next())
            present.insert(q->FieldByName(QStringLiteral("NUMBER")).AsString());
        q->Close();
    }
    std::vector<Problem> problems;
    int problemCount = 0;
    for (size_t i = 0; i < checkedLines.size(); ++i)
        if (!present.contains(checkedLines[i].tovar) && problemCount++ < kListedProblems)
            problems.push_back({int(i) + 1, lines.line(int(i) + 1).ourId,
                                QStringLiteral("товар удалён из каталога во время импорта")});
    if (problemCount > 0)
        throw refusal(problemsMessage(problems, problemCount));
}

} // namespace

ImportOutcome importDocument(const ImportRequest& request, const FoundLines& lines, Progress& sink) {
    // A header without lines would only use up a document number.
    if (lines.count() == 0)
        throw refusal(QStringLiteral("В таблице «Соответствия найдены...» нет ни одной строки, импортировать "
                                     "нечего. Выполните анализ накладной и установите соответствия для "
                                     "строк, которые не найдены."));
    try {
        formats::checkedMatchField(request.matchField);
    } catch (const AppError& e) {
        throw refusal(e.text());
    }
    const int pay = *selectionId(
        request.enterpriseId,
        QStringLiteral("Не выбрано предприятие: выберите его на вкладке «Начальное заполнение»."),
        QStringLiteral("предприятия"), true);
    const std::optional<int> operatorId = selectionId(
        request.operatorId,
        QStringLiteral(
            "Оператор не выбран или не найден: выберите его из списка на вкладке «Начальное заполнение»."),
        QStringLiteral("оператора"), true);
    const int potreb = *selectionId(
        request.kontrId, QStringLiteral("Не выбран контрагент: выберите его на вкладке «Настройки»."),
        QStringLiteral("контрагента"), true);
    const QString directionCode = request.incoming ? kIncomingCode : kOutgoingCode;
    const QDate today = request.today.isValid() ? request.today : QDate::currentDate();
    const int count = lines.count();

    ImportOutcome outcome;
    outcome.lines = count;
    int row = 0; // the grid line being checked or written; 0 for the header
    QString ourId;
    QString stage;
    Stopwatch lookUp, posting;
    try {
        // Every line is looked up and checked first, with no lock held: the shop's database is locked
        // only while the document is written. A faulty line is named and nothing is written; the rest
        // are still checked so the message names them all.
        LineChecker checker(request);
        std::vector<CheckedLine> checkedLines;
        checkedLines.reserve(count);
        std::vector<Problem> problems;
        int problemCount = 0;
        // The total passes through the text form at every step, as the clerk's own sums do.
        QString total = QStringLiteral("0");
        bool totalTooLarge = false;
        for (row = 1; row <= count; ++row) {
            sink.betweenLines();
            if (sink.stopRequested()) {
                outcome.stopped = true;
                break;
            }
            const FoundLine line = lines.line(row);
            ourId = line.ourId;
            stage = QStringLiteral("Ошибка при проверке: ") + lineLabel(row, ourId) + u'.';
            sink.status(QStringLiteral("Проверка строки %1 из %2").arg(row).arg(count));
            QString problem;
            std::optional<CheckedLine> checked = lookUp.time([&] { return checker.check(line, problem); });
            if (!checked) {
                if (problemCount++ < kListedProblems)
                    problems.push_back({row, ourId, problem});
                continue;
            }
            const double sum = regional::strToFloat(total) + regional::strToFloat(checked->sum);
            if (std::isfinite(sum))
                total = regional::floatToStr(sum);
            else
                totalTooLarge = true;
            checkedLines.push_back(std::move(*checked));
        }
        DM1->Qmt37->Close();
        if (problemCount > 0)
            throw refusal(problemsMessage(problems, problemCount));
        if (totalTooLarge)
            throw refusal(QStringLiteral("Сумма документа слишком велика для числа."));
        if (!outcome.stopped) {
            row = 0;
            ourId.clear();
            sink.status(QStringLiteral("Запись документа…"));
            stage = QStringLiteral("Не удалось начать запись документа.");
            QElapsedTimer locked;
            locked.start();
            // The numbers are read and written inside it with the document tables kept from other
            // writers, so two clerks importing at once never get the same NUMBER or NOMER.
            Transaction transaction(Store::Accounting, {QStringLiteral("mt34"), QStringLiteral("mt35")});
            stage = QStringLiteral("Ошибка при чтении номеров документов.");
            outcome.nomer = nextNomer(directionCode);
            outcome.docNumber = nextDocNumber();
            stage = QStringLiteral("Ошибка при проверке товаров в каталоге.");
            requireGoodsStillThere(checkedLines, lines);

            DocumentWriter writer(request, outcome.docNumber);
            stage = QStringLiteral("Ошибка при записи заголовка документа.");
            posting.time(
                [&] { writer.postHeader(outcome, pay, operatorId, potreb, directionCode, today, total); });
            for (row = 1; row <= count; ++row) {
                const FoundLine line = lines.line(row);
                ourId = line.ourId;
                stage = QStringLiteral("Ошибка при записи: ") + lineLabel(row, ourId) + u'.';
                posting.time([&] { writer.postLine(row, line, checkedLines[size_t(row - 1)]); });
            }
            row = 0;
            stage = QStringLiteral("Ошибка при сохранении документа.");
            Stopwatch commit;
            commit.time([&] { transaction.commit(); });
            if (request.timings) {
                request.timings->commitSeconds = commit.seconds();
                request.timings->writeLockSeconds = locked.nsecsElapsed() / 1e9;
            }
        }
    } catch (const std::exception& e) {
        // The transaction has been rolled back by now.
        forgetUnstoredRows();
        if (dynamic_cast<const ImportRefused*>(&e))
            throw;
        throw failureWhile(stage, e);
    }
    if (request.timings) {
        request.timings->lookUpSeconds = lookUp.seconds();
        request.timings->postingSeconds = posting.seconds() + request.timings->commitSeconds;
    }
    if (outcome.stopped)
        forgetUnstoredRows();
    return outcome;
}
