#pragma once

#include "engine/analysis/LineMatching.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TFmAnalogi;
}
class QTableView;
class GoodsNameIndex;
class GoodsPages;
class TDataSource;
class TDataSet;

// The correspondence picker ("Аналоги"): for the line under the cursor of the analysis window's sg2 the
// clerk finds the shop's goods by kind or by part of its name, picks it by a double-click and stores the
// correspondence in mt_analog.db. Made once at start-up and shown modally; the search text, "По виду"
// and VidID stay from one showing to the next, the picked goods only while it is shown for the same line.
//
// The name search runs as the clerk types, on catalogs of a million goods: a short pause lets a burst
// of keys end before searching, and a search still running when the next key comes gives way to the
// newer one at once (the window keeps handling the keys meanwhile). Once the index of the catalog's names
// is read (in the background, from start-up), a search is a pass over it and a page of rows read by key;
// until then, and while it is read again after goods came or went, the statement itself reads the catalog.
// Shown for a line (no kind chosen), the picker first lists the goods most like the line's name.
class TFmAnalogi : public QDialog {
    Q_OBJECT
public:
    explicit TFmAnalogi(QWidget* parent = nullptr);
    ~TFmAnalogi() override;

    Ui::TFmAnalogi* ui() const { return ui_.get(); }
    QTableView* dbgAnalogi() const;

    void FormShow();
    void cbpoVidClick();
    void cbVidChange();
    void edFindChange();
    void dbgAnalogiDblClick();
    void Button1Click();
    void btnseeanalogClick();

    // How long the search waits after a keystroke for the next one.
    static constexpr int kSearchPauseMs = 30;
    // True while a keystroke's search waits for its pause or runs.
    bool searchPending() const { return searchTimer_.isActive() || searching_; }

    void reject() override;

    GoodsNameIndex* goodsIndex() const { return goodsIndex_; }
    // True while the grid lists the goods most like the line's name rather than a search's result.
    bool showingSuggestions() const { return suggesting_; }
    // How many goods the suggestions list at most.
    static constexpr int kSuggestions = 50;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void searchTextChanged();
    void searchPauseEnded();
    // Runs a catalog statement into Qmt37, giving way when superseded.
    void runSearch(const QString& statement);
    // Runs an action of the clerk now, or after the search under way has given way.
    void afterSearch(std::function<void()> action);
    void showSuggestions();
    // Lists the goods of the index's source that the statement gives.
    void showPages(const QString& statement, std::function<std::vector<qint64>(int)> source);
    void bindGrid(TDataSource* source);
    TDataSet* shownGoods() const;

    std::unique_ptr<Ui::TFmAnalogi> ui_;
    // The line the picker is shown for, and the line the goods in lbIDNash were picked for (empty when
    // none are): counterparty, kind of identifier and the counterparty's identifier.
    QString shownLine_;
    QString pickedFor_;
    qint64 pickedNumber_ = 0;
    GoodsNameIndex* goodsIndex_ = nullptr;
    GoodsPages* pages_ = nullptr;
    TDataSource* pagesSource_ = nullptr;
    bool suggesting_ = false;
    QTimer searchTimer_;
    bool searching_ = false;
    bool superseded_ = false;
    std::vector<std::function<void()>> deferred_;
};

// NUMBER of the goods kind last chosen in the picker; empty until one is chosen, kept for the run.
inline QString VidID;

inline TFmAnalogi* FmAnalogi = nullptr;

// The not-found line the picker is shown for (its identifier, name and unit); wired at start-up to the
// line under the cursor of the analysis window's not-found grid.
inline std::function<InvoiceLine()> PickerLineSource;
