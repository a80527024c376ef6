#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFmSeeAnalog;
}
class QTableView;
class RecordNavigator;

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
};

inline TFmSeeAnalog* FmSeeAnalog = nullptr;
