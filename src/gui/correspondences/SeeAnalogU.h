#pragma once

#include <QDialog>
#include <QPointer>
#include <QTableView>
#include <memory>

namespace Ui {
class TFmSeeAnalog;
}
class RecordNavigator;

// The browser's grid. An edit committed from the grid's editor is posted at once, and the post starts
// the grid over, which releases the editor while it is still being committed: closing it afterwards is
// then done already.
class CorrespondenceGrid : public QTableView {
public:
    using QTableView::QTableView;
    void reset() override;

protected:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QWidget* committing_ = nullptr;
    bool resetWhileCommitting_ = false;
    QPointer<QWidget> released_;
};

// The correspondence browser ("Просмотр соответствий"): the current counterparty's rows of mt_analog.db
// in an editable grid with a record navigator. Made once at start-up, shown modally from the picker.
class TFmSeeAnalog : public QDialog {
    Q_OBJECT
public:
    explicit TFmSeeAnalog(QWidget* parent = nullptr);
    ~TFmSeeAnalog() override;

    Ui::TFmSeeAnalog* ui() const { return ui_.get(); }
    QTableView* DBGrid1() const;
    RecordNavigator* DBNavigator1() const;

    void FormShow();
    // Stores a row still being edited and closes the table; false (the window stays) when it can't be stored.
    bool FormClose();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followTable();

    std::unique_ptr<Ui::TFmSeeAnalog> ui_;
    // The grid's cursor is being put on the table's row (not a move of the clerk's to pass on).
    bool following_ = false;
};

inline TFmSeeAnalog* FmSeeAnalog = nullptr;
