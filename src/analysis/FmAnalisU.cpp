#include "analysis/FmAnalisU.h"

#include "analysis/CustomsFill.h"
#include "analysis/GoodsTemplate.h"
#include "analysis/HtmlTableReader.h"
#include "analysis/StringGrid.h"
#include "app/SelectionValues.h"
#include "correspondences/FmAnalogU.h"
#include "formats/ImportFormats.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/RegionalSettings.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/errors/ErrorMessages.h"
#include "readers/DocumentLock.h"
#include "readers/uOpenOffice.h"
#include "ui_FmAnalisU.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>

namespace {

bool isOfficeFailure(ErrorKind kind) {
    return kind == ErrorKind::OfficeFailed || kind == ErrorKind::OfficeHung;
}

const QString kDone = QStringLiteral("ГОТОВО!");

struct Column {
    QString header;
    int width;
};

const QList<Column> kFoundColumns = {
    {QStringLiteral("№"), 25},
    {QStringLiteral("Наш ID"), 126},
    {QStringLiteral("ID Контрагента"), 114},
    {QStringLiteral("Наименование"), 422},
    {QStringLiteral("Ед"), 39},
    {QStringLiteral("Кол-во"), 46},
    {QStringLiteral("Цена"), 46},
    {QStringLiteral("Сумма"), 54},
    {QStringLiteral("ГТД"), 57},
    {QStringLiteral("Страна"), 61},
};

const QList<Column> kNotFoundColumns = {
    {QStringLiteral("№"), 25},
    {QStringLiteral("Наш ID"), 139},
    {QStringLiteral("ID Контрагента"), 135},
    {QStringLiteral("Наименование"), 390},
    {QStringLiteral("Ед"), 41},
    {QStringLiteral("Кол-во"), 49},
    {QStringLiteral("Цена"), 40},
    {QStringLiteral("Сумма"), 49},
    {QStringLiteral("Вид"), 102},
};

constexpr int kGridRowHeight = 18;

void prepareGrid(QTableWidget* grid, const QList<Column>& columns) {
    // The header row and the line numbers stay in place while thousands of lines scroll under them.
    stringgrid::fixHeaderRowAndColumn(grid, kGridRowHeight, columns[0].width);
    grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the next control instead of through every cell of every line.
    grid->setTabKeyNavigation(false);
    QStringList headers;
    for (int col = 0; col < columns.size(); ++col) {
        grid->setColumnWidth(col, columns[col].width);
        headers << columns[col].header;
    }
    stringgrid::setHeaders(grid, headers);
    for (int col = 0; col < columns.size(); ++col)
        grid->item(0, col)->setFlags(Qt::ItemIsEnabled);
}

// The first sheet of the window's document, every cell reached through the whole chain anew.
class DocumentCells : public InvoiceCells {
public:
    explicit DocumentCells(TOOCalc& document) : document_(document) {}
    QString text(const QString& cellName) override { return cell(cellName)->GetString(); }
    std::optional<double> number(const QString& cellName) override { return cell(cellName)->GetNumber(); }
    void markFound(const QString& cellName) override { cell(cellName)->SetCellBackColor(kFoundColor); }

private:
    TOOCalcCell* cell(const QString& name) { return document_.Sheets()->Sheet(0)->Cell(name); }
    TOOCalc& document_;
};

} // namespace

// Lines go to the grids as they are read and the status line shows the line being read and how far the
// run is ("Строка N из M: name"), but the window is changed at most every kPaintIntervalMs: lines wait in
// a batch and only the newest status is shown. Painting and laying out a grid row by row costs far more
// than reading the line.
class TFmAnalis::GridSink : public MatchSink {
public:
    static constexpr int kPaintIntervalMs = 80;

    // lastRow: the row a line's row is counted against in the status line (0: not shown).
    GridSink(TFmAnalis& window, int lastRow) : window_(window), lastRow_(lastRow) {}
    ~GridSink() override { show(); }

    // The file's texts enter the grids as storable texts: what the grids hold is what the import and the
    // picker store, and no control character of a file (a NUL of an HTML cell, an escape sequence of a
    // spreadsheet) reaches the database.
    void lineFound(const InvoiceLine& l) override {
        row_ = l.sheetRow;
        found_ << QStringList{lineNumber(window_.sg1(), found_),
                              storableText(l.ourId),
                              storableText(l.theirId),
                              storableText(l.name),
                              storableText(l.unit),
                              storableText(l.quantity),
                              l.price,
                              storableText(l.sum),
                              storableText(l.customs),
                              storableText(l.country)};
        showWhenDue();
    }
    void lineNotFound(const InvoiceLine& l) override {
        row_ = l.sheetRow;
        notFound_ << QStringList{lineNumber(window_.sg2(), notFound_),
                                 QString(),
                                 storableText(l.theirId),
                                 storableText(l.name),
                                 storableText(l.unit),
                                 storableText(l.quantity),
                                 l.price,
                                 storableText(l.sum)};
        showWhenDue();
    }
    // The name of the line about to be read (its row comes with the line), or the end of the run.
    void status(const QString& text) override {
        status_ = text;
        statusChanged_ = true;
        row_ = 0;
    }
    void betweenLines() override { desktop::processMessages(); }
    bool stopRequested() override { return window_.stopRequested_; }
    void invoiceEnded() override {
        show();
        desktop::showMessage(QStringLiteral("ЗАвершено!"));
    }

    // Puts the waiting lines and the newest status into the window now.
    void show() {
        stringgrid::appendLines(window_.sg1(), found_);
        stringgrid::appendLines(window_.sg2(), notFound_);
        found_.clear();
        notFound_.clear();
        if (statusChanged_) {
            // Cleaned here, a few times a second, rather than for every line.
            const QString text = storableText(status_);
            window_.ui_->statlb->setText(
                row_ > 0 && lastRow_ > 0
                    ? QStringLiteral("Строка %1 из %2: %3").arg(row_).arg(lastRow_).arg(text)
                    : text);
        }
        statusChanged_ = false;
        shown_.start();
    }

private:
    // The line's number is its grid row: the rows already in the grid, then the batch before it.
    static QString lineNumber(const QTableWidget* grid, const QList<QStringList>& batch) {
        return QString::number(grid->rowCount() - 1 + batch.size());
    }
    // The first line is shown at once, the rest at most every kPaintIntervalMs.
    void showWhenDue() {
        if (!shown_.isValid() || shown_.elapsed() >= kPaintIntervalMs)
            show();
    }

    TFmAnalis& window_;
    QList<QStringList> found_, notFound_;
    QString status_;
    bool statusChanged_ = false;
    int row_ = 0;
    const int lastRow_;
    QElapsedTimer shown_;
};

TFmAnalis::TFmAnalis(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFmAnalis>()) {
    ui_->setupUi(this);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Enlarged, the window gives the extra height to the two grids in halves and the extra width to both;
    // the buttons below them follow the bottom edge.
    auto* anchors = new WindowAnchors(this);
    anchors->add(ui_->Panel2, {0, 0, 1, 0.5});
    anchors->add(ui_->GroupBox1, kGrow);
    anchors->add(ui_->sg1, kGrow);
    anchors->add(ui_->Panel1, {0, 0.5, 1, 1});
    anchors->add(ui_->GroupBox2, kGrow);
    anchors->add(ui_->sg2, kGrow);
    anchors->add(ui_->Panel3, kStickToBottom);
    anchors->add(ui_->statlb, kGrowWide);
    // "Закрыть" stays whole, and each grid keeps its header and a few lines.
    setMinimumSize(1000, 400);
    placeWindow(this, QSize(1018, 637), windowFont(11));
    QFont bold = ui_->statlb->font();
    bold.setBold(true);
    ui_->statlb->setFont(bold);
    ui_->sgbufer->hide();
    // Enter in "Наценка", "Бонус" or "Категория Ц" must not press a button: the dialog's default button
    // would be "Анализ...", which clears the grids and analyses the invoice again.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    FormCreate();
    connectReactions();
}

TFmAnalis::~TFmAnalis() {
    if (FmAnalis == this)
        FmAnalis = nullptr;
}

QTableWidget* TFmAnalis::sg1() const {
    return ui_->sg1;
}
QTableWidget* TFmAnalis::sg2() const {
    return ui_->sg2;
}
QTableWidget* TFmAnalis::sgbufer() const {
    return ui_->sgbufer;
}

void TFmAnalis::connectReactions() {
    auto* u = ui_.get();
    connectReaction(u->btnAnalis, &QPushButton::clicked, this, [this] { btnAnalisClick(); });
    connectReaction(u->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connectReaction(u->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectReaction(u->sg2, &QTableWidget::cellDoubleClicked, this, [this] { sg2DblClick(); });
    // The line number stands in the grid's header column: a double-click on it opens the line too.
    connectReaction(u->sg2->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
                    [this] { sg2DblClick(); });
    connectReaction(u->BtnCreateZagr, &QPushButton::clicked, this, [this] { BtnCreateZagrClick(); });
    connectReaction(u->btnTD, &QPushButton::clicked, this, [this] { btnTDClick(); });
}

void TFmAnalis::FormCreate() {
    prepareGrid(ui_->sg1, kFoundColumns);
    prepareGrid(ui_->sg2, kNotFoundColumns);
}

void TFmAnalis::FormShow() {
    if (!document_)
        document_ = std::make_unique<TOOCalc>();
}

TOOCalc* TFmAnalis::document() {
    FormShow();
    return document_.get();
}

void TFmAnalis::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TFmAnalis::Button3Click() {
    reject();
}

void TFmAnalis::reject() {
    if (busy_) {
        stopRequested_ = true;
        closeAfterCommand_ = true;
        return;
    }
    QDialog::reject();
}

void TFmAnalis::closeEvent(QCloseEvent* event) {
    if (busy_) {
        stopRequested_ = true;
        closeAfterCommand_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFmAnalis::sg2DblClick() {
    // The picker reads the line under sg2's cursor itself, through FmAnalis. Not while a command runs:
    // its lines are still coming and the picker's searches would share the catalog query with it.
    if (FmAnalogi && !busy_)
        FmAnalogi->exec();
}

// The goods template and the customs fill show their progress in the status line.
class TFmAnalis::CommandSink : public CommandProgress {
public:
    explicit CommandSink(TFmAnalis& window) : window_(window) {}
    void status(const QString& text) override { window_.ui_->statlb->setText(text); }
    void betweenRows() override { desktop::processMessages(); }
    bool stopRequested() override { return window_.stopRequested_; }
    void officeStarting() override { window_.announceOfficeStart(); }

private:
    TFmAnalis& window_;
};

void TFmAnalis::BtnCreateZagrClick() {
    runCommand([this] {
        CommandSink sink(*this);
        try {
            createGoodsTemplate(*document(), sg2(),
                                {ui_->edkc->text(), ui_->edBonus->text(), ui_->edNAZ->text()}, sink);
        } catch (...) {
            ui_->statlb->clear(); // the error box says what happened
            throw;
        }
    });
}

void TFmAnalis::btnTDClick() {
    runCommand([this] {
        const std::optional<QString> file = desktop::openFile(this);
        if (!file)
            return;
        CommandSink sink(*this);
        try {
            if (fillCustomsDeclarations(*document(), *file, sink) == CustomsFillOutcome::Filled)
                btnTDWasEnabled_ = false; // off until the next import
        } catch (...) {
            ui_->statlb->clear(); // the error box says what happened
            throw;
        }
    });
}

void TFmAnalis::announceOfficeStart() {
    if (office::processId() != -1)
        return; // running, or starting in the background: the wait for it is short
    ui_->statlb->setText(QStringLiteral("Запуск офисного пакета…"));
    ui_->statlb->repaint(); // now: the start blocks the window
}

void TFmAnalis::setCommandsEnabled(bool enabled) {
    ui_->btnAnalis->setEnabled(enabled);
    ui_->Button2->setEnabled(enabled);
    ui_->BtnCreateZagr->setEnabled(enabled);
    ui_->btnTD->setEnabled(enabled && btnTDWasEnabled_);
}

void TFmAnalis::beginCommand() {
    busy_ = true;
    stopRequested_ = false;
    // Disabling the button that has the focus would hand it on to the next one, "Закрыть", and the
    // clerk's next Space or Enter would close the window: the window holds it until the command ends.
    focusBeforeCommand_ = focusWidget();
    if (focusBeforeCommand_)
        setFocus();
    busyWaiter_.emplace([this](const QString& file, int waitedMs) {
        ui_->statlb->setText(QStringLiteral("Ожидание: файл %1 занят другой программой (%2 с). «Закрыть» — "
                                            "прекратить ожидание.")
                                 .arg(file)
                                 .arg(waitedMs / 1000));
        desktop::processMessages();
        return !stopRequested_;
    });
    btnTDWasEnabled_ = ui_->btnTD->isEnabled();
    setCommandsEnabled(false);
}

void TFmAnalis::endCommand() {
    busyWaiter_.reset();
    busy_ = false;
    stopRequested_ = false;
    setCommandsEnabled(true);
    if (focusBeforeCommand_ && focusBeforeCommand_->isEnabled() && focusBeforeCommand_->isVisible())
        focusBeforeCommand_->setFocus();
    focusBeforeCommand_ = nullptr;
    if (closeAfterCommand_) {
        closeAfterCommand_ = false;
        QDialog::reject();
    }
}

void TFmAnalis::clearResults() {
    stringgrid::removeLines(ui_->sg1);
    stringgrid::removeLines(ui_->sg2);
}

void TFmAnalis::btnAnalisClick() {
    if (busy_)
        return;
    if (!formats::formatLoaded()) {
        desktop::showMessage(QStringLiteral(
            "У выбранного контрагента нет формата импорта: программа не знает, в каких столбцах его файла "
            "стоят идентификатор, наименование, количество и сумма. Закройте это окно, на вкладке "
            "«Настройки» → «Контрагенты и форматы» заполните первую строку и столбцы и нажмите «Добавить», "
            "затем снова нажмите «Анализ...»."));
        return;
    }
    runCommand([this] {
        clearResults();
        try {
            if (formats::currentFormat().FDF == QStringLiteral("1"))
                analyseHtmlTable();
            else
                analyseSpreadsheet();
        } catch (const AppError& e) {
            // Half an invoice in the grids could be imported as if it were the whole one.
            clearResults();
            ui_->statlb->clear();
            if (!isOfficeFailure(e.kind()))
                throw;
            // The office's own words say nothing of which file it was working on.
            throw AppError(clerkMessage(
                QStringLiteral("Анализ файла «%1» прерван.").arg(QDir::toNativeSeparators(SourceFile)), e));
        } catch (...) {
            clearResults();
            ui_->statlb->clear();
            throw;
        }
    });
}

PassOutcome TFmAnalis::runPass(MatchPass pass) {
    DocumentCells cells(*document());
    GridSink sink(*this, lastUsedRow_);
    return runMatchPass(pass, layout_, cells, sink);
}

// The last row of the first sheet's used area (a header block and a total row included): what the status
// line counts the rows read against.
int TFmAnalis::lastUsedSheetRow() {
    const OleVariant cursor =
        document()->Sheets()->Sheet(0)->SheetObject.call(QStringLiteral("CreateCursor"));
    cursor.call(QStringLiteral("GotoEndOfUsedArea"), {false});
    return cursor.call(QStringLiteral("GetRangeAddress")).get(QStringLiteral("EndRow")).toInt() + 1;
}

PassOutcome TFmAnalis::MatchDirect() {
    return runPass(MatchPass::Direct);
}

PassOutcome TFmAnalis::MatchThroughAnalogs() {
    return runPass(MatchPass::ThroughAnalogs);
}

void TFmAnalis::analyseSpreadsheet() {
    const ImportFormat format = formats::currentFormat();
    layout_ = matchLayout(format); // a mistyped column is reported before the office is asked
    TOOCalc& doc = *document();
    announceOfficeStart();
    doc.SetConnected(true);
    try {
        doc.RequireConnected();
        // What this program left when it was killed while saving this file.
        removeOwnStaleLock(SourceFile, office::profileFolder());
        TOOCalc::RemoveSaveLeftovers(SourceFile);
        ui_->statlb->setText(QStringLiteral("Открытие файла %1…").arg(QDir::toNativeSeparators(SourceFile)));
        ui_->statlb->repaint(); // a large file takes a while, with the window unable to paint
        doc.LoadDocument(SourceFile, {loHidden}, 0);
        doc.RequireDocument(SourceFile);
        lastUsedRow_ = lastUsedSheetRow();
        const PassOutcome outcome = format.FKP == QStringLiteral("0") ? MatchThroughAnalogs() : MatchDirect();
        if (outcome == PassOutcome::Stopped) {
            CloseQuietly(doc);
            clearResults();
            ui_->statlb->setText(QStringLiteral("Анализ остановлен."));
            return;
        }
        QString why;
        if (doc.CanSaveInPlace(SourceFile, &why)) {
            try {
                doc.SaveInPlace(SourceFile);
            } catch (const SaveWouldChangeCells& e) {
                // The supplier's file is worth more than the colours.
                CloseQuietly(doc);
                desktop::showMessage(
                    QStringLiteral("Найденные строки не отмечены цветом в файле %1: %2. Файл "
                                   "оставлен без изменений. Результат анализа остаётся в "
                                   "таблицах, строки можно импортировать.")
                        .arg(SourceFile, e.text()));
                return;
            } catch (const std::exception& e) {
                // The matching was complete: its lines stay in the grids, only the colours are lost.
                CloseQuietly(doc);
                desktop::showMessage(clerkMessage(
                    QStringLiteral(
                        "Найденные строки не отмечены цветом в файле %1: сохранить файл не удалось "
                        "(проверьте, есть ли место на диске и можно ли писать в папку файла). Результат "
                        "анализа остаётся в таблицах, строки можно импортировать.")
                        .arg(SourceFile),
                    e));
                return;
            }
        } else
            desktop::showMessage(QStringLiteral("Найденные строки не отмечены цветом в файле %1: %2. Файл "
                                                "оставлен без изменений.")
                                     .arg(SourceFile, why));
        doc.CloseDocument();
        doc.SetConnected(false);
    } catch (...) {
        CloseQuietly(doc);
        throw;
    }
}

void TFmAnalis::analyseHtmlTable() {
    MatchField = QStringLiteral("SCOD");
    QTableWidget* buffer = ui_->sgbufer;
    int tableRows = 0;
    try {
        tableRows = ReadHtmlTable(SourceFile, buffer);
    } catch (const HtmlTableError& e) {
        throw AppError(clerkMessage(QStringLiteral("Файл «%1» не похож на HTML-таблицу накладной (формат "
                                                   "«Формат Dialer System»): в нём не найдена таблица со "
                                                   "строками и ячейками. Проверьте, что выбран нужный файл "
                                                   "и что формат контрагента верен.")
                                        .arg(QDir::toNativeSeparators(SourceFile)),
                                    e));
    } catch (const AppError& e) {
        throw AppError(clerkMessage(
            QStringLiteral("Файл «%1» не удалось прочитать.").arg(QDir::toNativeSeparators(SourceFile)), e));
    }
    {
        GridSink sink(*this, tableRows - 2);
        for (int r = 1; r <= tableRows - 2; ++r) {
            sink.betweenLines();
            if (stopRequested_)
                break;
            auto cell = [&](int col) { return stringgrid::cell(buffer, r, col); };
            InvoiceLine line;
            line.found = true;
            line.sheetRow = r; // counted as lines: the table's first and last rows are none
            line.ourId = line.theirId = cell(0);
            line.name = cell(1);
            sink.status(line.name);
            line.unit = cell(2);
            line.quantity = cell(3);
            line.sum = cell(5);
            try {
                line.price = priceText(
                    invoiceNumber(line.sum, QStringLiteral("сумма"), QStringLiteral("столбец 6")),
                    invoiceNumber(line.quantity, QStringLiteral("количество"), QStringLiteral("столбец 4")));
            } catch (const AppError& e) {
                throw AppError(QStringLiteral("Строка %1 таблицы: %2").arg(r + 1).arg(e.text()), e.kind());
            }
            sink.lineFound(line);
        }
    }
    if (stopRequested_) {
        clearResults();
        ui_->statlb->setText(QStringLiteral("Анализ остановлен."));
        return;
    }
    desktop::showMessage(kDone);
    ui_->statlb->setText(kDone);
}
