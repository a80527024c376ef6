#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TFmAnalogi;
}
class QTableView;

// The correspondence picker ("Аналоги"): for the line under the cursor of the analysis window's sg2 the
// clerk finds the shop's goods by kind or by part of its name, picks it by a double-click and stores the
// correspondence in mt_analog.db. Made once at start-up and shown modally; the search text, "По виду"
// and VidID stay from one showing to the next, the picked goods only while it is shown for the same line.
//
// The name search runs as the clerk types, on catalogs of a million goods: a short pause lets a burst
// of keys end before searching, and a search still running when the next key comes gives way to the
// newer one at once (the window keeps handling the keys meanwhile).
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void searchTextChanged();
    void searchPauseEnded();
    // Runs a catalog statement into Qmt37, giving way when superseded.
    void runSearch(const QString& statement);
    // Runs an action of the clerk now, or after the search under way has given way.
    void afterSearch(std::function<void()> action);

    std::unique_ptr<Ui::TFmAnalogi> ui_;
    // The line the picker is shown for, and the line the goods in lbIDNash were picked for (empty when
    // none are): counterparty, kind of identifier and the counterparty's identifier.
    QString shownLine_;
    QString pickedFor_;
    QTimer searchTimer_;
    bool searching_ = false;
    bool superseded_ = false;
    std::vector<std::function<void()>> deferred_;
};

// NUMBER of the goods kind last chosen in the picker; empty until one is chosen, kept for the run.
inline QString VidID;

inline TFmAnalogi* FmAnalogi = nullptr;
