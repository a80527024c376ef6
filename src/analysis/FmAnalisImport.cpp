// "Импортировать" of the analysis window: the found lines of sg1 become one document (DocumentImport).
#include "analysis/DocumentImport.h"
#include "analysis/FmAnalisU.h"
#include "analysis/StringGrid.h"
#include "app/FmMainU.h"
#include "app/SelectionValues.h"
#include "formats/ImportFormats.h"
#include "platform/desktop/Desktop.h"
#include "platform/errors/AppError.h"
#include "ui_FmAnalisU.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

namespace {

// How often the status line takes the text of the line at hand.
constexpr qint64 kStatusIntervalMs = 100;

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
    // The status line shows the line at hand a few times a second: laying out and painting a new text for
    // each of thousands of lines would cost more than writing them, and nobody could read it.
    class StatusSink : public ImportSink {
    public:
        explicit StatusSink(TFmAnalis& window) : window_(window) {}
        void status(const QString& text) override {
            if (shown_.isValid() && shown_.elapsed() < kStatusIntervalMs)
                return;
            window_.ui_->statlb->setText(text);
            shown_.start();
        }
        void betweenLines() override { desktop::processMessages(); }
        bool stopRequested() override { return window_.stopRequested_; }

    private:
        TFmAnalis& window_;
        QElapsedTimer shown_;
    };

    if (busy_) // between the lines of a running command
        return;
    if (!MainFm)
        throw AppError(
            QStringLiteral("Главное окно закрыто: направление документа (Приход или Расход) не выбрать."));
    ImportRequest request;
    request.namesFromFile = ui_->naim->isChecked();
    request.incoming = MainFm->incoming();
    request.enterpriseId = EnterpriseID;
    request.operatorId = OperatorID;
    request.kontrId = KontrID;
    request.matchField = MatchField;
    request.byArticle = formats::currentFormat().FWho == QStringLiteral("1");
    request.today = QDate::currentDate();

    const QByteArray fingerprint = linesFingerprint(ui_->sg1);
    if (DocNumber != 0 && lastImported.docNumber == DocNumber && lastImported.fingerprint == fingerprint &&
        !desktop::confirm(
            QStringLiteral("Эти строки уже импортированы документом № %1. Импортировать ещё раз?")
                .arg(DocNumber)))
        return;

    std::optional<ImportOutcome> outcome;
    runCommand([&] {
        StatusSink sink(*this);
        GridLines lines(ui_->sg1);
        try {
            outcome = importDocument(request, lines, sink);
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
