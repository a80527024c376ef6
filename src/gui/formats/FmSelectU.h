#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFmSelectK;
}

// The counterparty selection dialog: "Заполнить" lists the counterparties that may be chosen, typing
// selects the first name that begins with the text, a double-click (or Enter in the search field or the
// list) picks.
class TFmSelectK : public QDialog {
    Q_OBJECT
public:
    explicit TFmSelectK(QWidget* parent = nullptr);
    ~TFmSelectK() override;

    Ui::TFmSelectK* ui() const { return ui_.get(); }

    void BtnExportKClick();
    void edSearchKChange();
    void LKontrDblClick();

signals:
    // The clerk picked a counterparty (KontrID is set by then).
    void counterpartyPicked(const QString& name, const QString& kontrId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int itemIndex() const;

    std::unique_ptr<Ui::TFmSelectK> ui_;
};

inline TFmSelectK* FmSelectK = nullptr;
