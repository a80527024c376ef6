#include "gui/analysis/FmAnalisU.h"

#include "engine/analysis/InvoiceAnalysis.h"
#include "engine/customs/CustomsFill.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "engine/goodstemplate/GoodsTemplate.h"
#include "engine/readers/uOpenOffice.h"
#include "gui/widgets/StatusLineProgress.h"
#include "gui/widgets/StringGrid.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/WindowPlacement.h"
#include "ui_FmAnalisU.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace {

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

} // namespace

// Lines go to the grids as they are read and the status line shows the line being read and how far the
// run is ("Строка N из M: name"), but the window is changed at the pace of ProgressPace: lines wait in a
// batch and only the newest status is shown.
class TFmAnalis::GridSink : public MatchSink {
public:
    explicit GridSink(TFmAnalis& window) : window_(window) {}
    ~GridSink() override { show(); }

    // The file's texts enter the grids as storable texts: what the grids hold is what the import and the
    // picker store, and no control character of a file (a NUL of an HTML cell, an escape sequence of a
    // spreadsheet) reaches the database.
    void lineFound(const InvoiceLine& found) override {
        const InvoiceLine l = storableLine(found);
        row_ = l.sheetRow;
        found_ << QStringList{lineNumber(window_.sg1(), found_),
                              l.ourId,
                              l.theirId,
                              l.name,
                              l.unit,
                              l.quantity,
                              l.price,
                              l.sum,
                              l.customs,
                              l.country};
        showWhenDue();
    }
    void lineNotFound(const InvoiceLine& notFound) override {
        const InvoiceLine l = storableLine(notFound);
        row_ = l.sheetRow;
        notFound_ << QStringList{lineNumber(window_.sg2(), notFound_),
                                 QString(),
                                 l.theirId,
                                 l.name,
                                 l.unit,
                                 l.quantity,
                                 l.price,
                                 l.sum};
        showWhenDue();
    }
    // The name of the line about to be read (its row comes with the line), or the end of the run.
    void status(const QString& text) override {
        status_ = text;
        statusChanged_ = true;
        row_ = 0;
    }
    void statusNow(const QString& text) override {
        show();
        window_.ui_->statlb->setText(text);
        window_.ui_->statlb->repaint(); // now: the next step blocks the window
    }
    void betweenLines() override { desktop::processMessages(); }
    bool stopRequested() override { return window_.stopRequested_; }
    void officeStarting() override { announceOfficeStart(window_.ui_->statlb); }
    void rowsToRead(int lastRow) override { lastRow_ = lastRow; }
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
        pace_.shown();
    }

private:
    // The line's number is its grid row: the rows already in the grid, then the batch before it.
    static QString lineNumber(const QTableWidget* grid, const QList<QStringList>& batch) {
        return QString::number(grid->rowCount() - 1 + batch.size());
    }
    void showWhenDue() {
        if (pace_.due())
            show();
    }

    TFmAnalis& window_;
    QList<QStringList> found_, notFound_;
    QString status_;
    bool statusChanged_ = false;
    int row_ = 0;
    int lastRow_ = 0; // what a line's row is counted against in the status line (0: not shown)
    ProgressPace pace_;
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
    if (OpenCorrespondencePicker && !busy_)
        OpenCorrespondencePicker();
}

InvoiceLine TFmAnalis::notFoundLineUnderCursor() const {
    InvoiceLine line;
    const QTableWidget* grid = sg2();
    const int row = grid->currentRow();
    if (row >= 1 && row <= stringgrid::lineCount(grid)) {
        line.theirId = stringgrid::cell(grid, row, 2);
        line.name = stringgrid::cell(grid, row, 3);
        line.unit = stringgrid::cell(grid, row, 4);
    }
    return line;
}

StatusLineProgress TFmAnalis::statusLineProgress() {
    return StatusLineProgress(ui_->statlb, [this] { return stopRequested_; });
}

void TFmAnalis::BtnCreateZagrClick() {
    runCommand([this] {
        QList<GoodsTemplateLine> lines;
        for (int r = 1; r <= stringgrid::lineCount(sg2()); ++r)
            lines.append({stringgrid::cell(sg2(), r, 2), stringgrid::cell(sg2(), r, 3),
                          stringgrid::cell(sg2(), r, 6)});
        StatusLineProgress progress = statusLineProgress();
        GoodsTemplateOutcome outcome;
        try {
            outcome =
                createGoodsTemplate(*document(), lines, MatchField,
                                    {ui_->edkc->text(), ui_->edBonus->text(), ui_->edNAZ->text()}, progress);
        } catch (...) {
            ui_->statlb->clear(); // the error box says what happened
            throw;
        }
        if (outcome != GoodsTemplateOutcome::Created)
            return;
        desktop::showMessage(QStringLiteral("Шаблон успешно создан!"));
        desktop::openDocument(goodsLoadFile());
    });
}

void TFmAnalis::btnTDClick() {
    runCommand([this] {
        const std::optional<QString> file = desktop::openFile(this);
        if (!file)
            return;
        StatusLineProgress progress = statusLineProgress();
        CustomsFillOutcome outcome;
        try {
            outcome =
                fillCustomsDeclarations(*document(), *file, formats::currentFormat(), DocNumber, progress);
        } catch (...) {
            ui_->statlb->clear(); // the error box says what happened
            throw;
        }
        if (outcome == CustomsFillOutcome::NoCustomsColumn)
            desktop::showMessage(QStringLiteral("Укажите параметры поля с ГТД!"));
        if (outcome == CustomsFillOutcome::Filled) {
            btnTDWasEnabled_ = false; // off until the next import
            desktop::showMessage(QStringLiteral("ГТД занесены!"));
        }
    });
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
        desktop::showMessage(noFormatMessage());
        return;
    }
    runCommand([this] {
        clearResults();
        AnalysisOutcome outcome;
        try {
            GridSink sink(*this);
            outcome = analyseInvoice(*document(), SourceFile, sink);
        } catch (...) {
            // Half an invoice in the grids could be imported as if it were the whole one.
            clearResults();
            ui_->statlb->clear();
            throw;
        }
        if (outcome.stopped) {
            clearResults();
            ui_->statlb->setText(QStringLiteral("Анализ остановлен."));
            return;
        }
        if (formats::currentFormat().FDF == QStringLiteral("1")) {
            stringgrid::writeText(ui_->sgbufer, outcome.table);
            desktop::showMessage(kDone);
            ui_->statlb->setText(kDone);
        }
        if (!outcome.notColoured.isEmpty())
            desktop::showMessage(outcome.notColoured);
    });
}

PassOutcome TFmAnalis::MatchDirect() {
    return runPass(MatchPass::Direct);
}

PassOutcome TFmAnalis::MatchThroughAnalogs() {
    return runPass(MatchPass::ThroughAnalogs);
}

// One pass over the invoice opened in the window's document, with the format's layout.
PassOutcome TFmAnalis::runPass(MatchPass pass) {
    DocumentSheetCells cells(*document());
    GridSink sink(*this);
    return runMatchPass(pass, matchLayout(formats::currentFormat()), cells, sink);
}
