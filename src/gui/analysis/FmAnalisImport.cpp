// "Импортировать" of the analysis window: the found lines of sg1 become one document (DocumentImport).
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "engine/import/DocumentImport.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/desktop/Desktop.h"
#include "platform/errors/AppError.h"
#include "ui_FmAnalisU.h"

#include <QCryptographicHash>

namespace {

// The found grid's lines, read cell by cell as the import asks for them.
class GridLines : public FoundLines {
public:
    explicit GridLines(const QTableWidget* grid) : grid_(grid) {}
    int count() const override { return stringgrid::lineCount(grid_); }
    FoundLine line(int row) const override {
        auto cell = [&](int col) { return stringgrid::cell(grid_, row, col); };
        return {cell(1), cell(3), cell(4), cell(5), cell(6), cell(8), cell(9)};
    }

private:
    const QTableWidget* grid_;
};

// Every cell of the found grid's lines, as one value: equal for the same lines in the same order.
QByteArray linesFingerprint(const QTableWidget* grid) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int r = 1; r <= stringgrid::lineCount(grid); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            hash.addData(stringgrid::cell(grid, r, c).toUtf8());
            hash.addData(QByteArrayView("\x1f", 1));
        }
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return hash.result();
}

// The lines the last import of the run wrote, and its document. A second press of "Импортировать", in
// this window or in a new one on the same invoice, would otherwise silently make an identical document.
struct ImportedLines {
    QByteArray fingerprint;
    int docNumber = 0;
};
ImportedLines lastImported;

} // namespace

void TFmAnalis::Button2Click() {
    if (busy_) // between the lines of a running command
        return;
    const std::optional<bool> incoming = IncomingDocument ? IncomingDocument() : std::nullopt;
    if (!incoming)
        throw AppError(
            QStringLiteral("Главное окно закрыто: направление документа (Приход или Расход) не выбрать."));
    ImportRequest request;
    request.namesFromFile = ui_->naim->isChecked();
    request.incoming = *incoming;
    request.enterpriseId = EnterpriseID;
    request.operatorId = OperatorID;
    request.kontrId = KontrID;
    request.matchField = MatchField;
    request.byArticle = formats::currentFormat().FWho == QStringLiteral("1");
    request.today = QDate::currentDate();
    request.timings = importTimings_;

    const QByteArray fingerprint = linesFingerprint(ui_->sg1);
    if (DocNumber != 0 && lastImported.docNumber == DocNumber && lastImported.fingerprint == fingerprint &&
        !desktop::confirm(
            QStringLiteral("Эти строки уже импортированы документом № %1. Импортировать ещё раз?")
                .arg(DocNumber)))
        return;

    std::optional<ImportOutcome> outcome;
    runCommand([&] {
        StatusLineProgress progress = statusLineProgress();
        GridLines lines(ui_->sg1);
        try {
            outcome = importDocument(request, lines, progress);
        } catch (...) {
            ui_->statlb->clear();
            throw;
        }
        if (outcome->stopped) {
            ui_->statlb->setText(QStringLiteral("Импорт остановлен."));
            return;
        }
        DocNumber = outcome->docNumber;
        lastImported = {fingerprint, outcome->docNumber};
        ui_->statlb->setText(QStringLiteral("ГОТОВО!"));
    });
    if (!outcome)
        return;
    if (outcome->stopped) {
        desktop::showMessage(
            QStringLiteral("Импорт остановлен: документ не записан, в базе данных ничего не изменилось."));
        return;
    }
    desktop::showMessage(QStringLiteral("Готово! :) Импортировано ") + QString::number(outcome->lines) +
                         QStringLiteral(" записей"));
    ui_->btnTD->setToolTip(QStringLiteral("Занести номера ГТД и страны происхождения из файла в последний "
                                          "импортированный документ"));
    ui_->btnTD->setVisible(true);
    ui_->btnTD->setEnabled(true);
}
