#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TMainFm;
}

// The main window: the settings tab (counterparty and its import format) and the start tab (invoice
// file, direction, enterprise, operator, "Анализ...").
class TMainFm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFm(QWidget* parent = nullptr);
    ~TMainFm() override;

    Ui::TMainFm* ui() const { return ui_.get(); }
    // The direction of the document: "Приход" checked.
    bool incoming() const;

    // Start tab.
    void Tb1Show();
    void Button2Click();
    void predprChange();
    void operatorChange();
    void btnAnalisClick();

    // Settings tab.
    void btn2SelectClick();
    void btnAddFClick();
    void BtnSaveKClick();
    void rb1ArtClick();
    void rb1ShtrihClick();
    void rbDSClick();

    // Writes the picked counterparty onto both tabs.
    void showCounterparty(const QString& name, const QString& kontrId);

private:
    void connectReactions();
    void loadFormatIntoFields();
    struct ImportFormat formatFromFields() const;
    bool formatFieldsReady();
    static QString lookUpNumber(const QString& statementStart, const QString& name);

    std::unique_ptr<Ui::TMainFm> ui_;
};

inline TMainFm* MainFm = nullptr;
