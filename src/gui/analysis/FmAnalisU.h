#pragma once

#include "engine/analysis/LineMatching.h"
#include "gui/widgets/StatusLineProgress.h"
#include "platform/database/Engine.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TFmAnalis;
}
class QTableWidget;
struct ImportTimings;
class TOOCalc;

// The analysis window ("Поиск соответствий"): reads an invoice, sorts its lines into the found grid sg1
// and the not-found grid sg2, and offers the import, the goods template and the customs fill. A new one
// is made on every press of "Анализ..." on the start tab and shown modally.
class TFmAnalis : public QDialog {
    Q_OBJECT
public:
    explicit TFmAnalis(QWidget* parent = nullptr);
    ~TFmAnalis() override;

    Ui::TFmAnalis* ui() const { return ui_.get(); }
    QTableWidget* sg1() const;
    QTableWidget* sg2() const;
    QTableWidget* sgbufer() const;

    // The spreadsheet document object of this window, made when it is first shown.
    TOOCalc* document();

    void FormCreate();
    void FormShow();
    void Button3Click();
    void sg2DblClick();
    // The line under sg2's cursor (identifier, name, unit); empty texts when there is none.
    InvoiceLine notFoundLineUnderCursor() const;
    void btnAnalisClick();
    // "Импортировать": the found lines become one document (FmAnalisImport.cpp).
    void Button2Click();
    // "Создать файл загрузки": the not-found lines into Tovar.ods in the home folder (GoodsTemplate.h).
    void BtnCreateZagrClick();
    // The customs declaration fill of the last imported document (CustomsFill.h).
    void btnTDClick();
    // The two passes over the opened invoice; called by btnAnalisClick.
    PassOutcome MatchDirect();
    PassOutcome MatchThroughAnalogs();

    // Where the next imports' time goes (for a benchmark); nothing recorded when null.
    void recordImportTimings(ImportTimings* timings) { importTimings_ = timings; }

    // True while a command of the window runs (its other commands are disabled meanwhile).
    bool busy() const { return busy_; }
    // Asks a running command to stop at its next line.
    void requestStop() { stopRequested_ = true; }

    // Closes the window, or while a command runs, stops it at its next line and closes after it.
    void reject() override;

    // Runs a long command of the window: the other commands are disabled while it runs, a close asked
    // for meanwhile stops it at its next line and closes the window after it.
    template <class Body> void runCommand(Body&& body);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class GridSink;
    void connectReactions();
    void setCommandsEnabled(bool enabled);
    void beginCommand();
    void endCommand();
    PassOutcome runPass(MatchPass pass);
    void clearResults();
    // The status line as the progress of the goods template, the customs fill and the import.
    StatusLineProgress statusLineProgress();

    std::unique_ptr<Ui::TFmAnalis> ui_;
    std::unique_ptr<TOOCalc> document_;
    bool busy_ = false;
    bool stopRequested_ = false;
    bool closeAfterCommand_ = false;
    bool btnTDWasEnabled_ = false;
    QPointer<QWidget> focusBeforeCommand_;
    ImportTimings* importTimings_ = nullptr;
    // While a command runs, a wait for a busy database file is shown in the status line and can be
    // ended with "Закрыть".
    std::optional<Engine::ScopedBusyWaiter> busyWaiter_;
};

template <class Body> void TFmAnalis::runCommand(Body&& body) {
    if (busy_)
        return;
    beginCommand();
    try {
        body();
    } catch (...) {
        endCommand();
        throw;
    }
    endCommand();
}

// The newest analysis window, while it is open (the correspondence picker reads sg2 through it).
inline TFmAnalis* FmAnalis = nullptr;

// What a double-click on a not-found line opens: the correspondence picker, wired at start-up.
inline std::function<void()> OpenCorrespondencePicker;
// The direction chosen on the start tab: true for "Приход"; nothing when the main window is gone. Wired at
// start-up.
inline std::function<std::optional<bool>()> IncomingDocument;
