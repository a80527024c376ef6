/*
 * Drives the main window's two tabs. On the settings tab the clerk picks a counterparty through
 * FmSelectK, its import format is copied into the edit fields, and the fields are written back as
 * a new format or saved over the current one. On the start tab the clerk picks a file, an
 * enterprise and an operator before a modal analysis window opens. Enterprise and operator names
 * are filled from DM1's scratch query Qmtm and looked up in it, so each statement's rows are read
 * right after it opens. Reactions are wired once, and signals are blocked wherever code rather
 * than the clerk changes a combo box.
 */
#include "gui/shell/FmMainU.h"

#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "gui/analysis/FmAnalisU.h"
#include "gui/formats/FmSelectU.h"
#include "platform/automation/uno/OfficeServer.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/WindowPlacement.h"
#include "ui_FmMainU.h"

#include <QSignalBlocker>
#include <memory>

namespace {

// Compared with the file label after a pick: the enterprise and operator boxes are enabled only
// when the label no longer reads as this caption.
const QString kNoFileCaption = QStringLiteral("Выберите файл....");

// Short look-ups run in the scratch query.
void openScratch(const QString& statement) {
    DM1->Qmtm->OpenStatement(statement);
}

// Refills an editable combo box with the first column of the scratch query's rows, leaving its text empty.
// Filling from code is not the clerk's choice: the change reaction must not run.
void refillFromScratch(QComboBox* box, const QString& column) {
    QStringList names;
    // The names are gathered before the blocker is in place and added in one call.
    TQuery* q = DM1->Qmtm;
    for (q->First(); !q->Eof(); q->Next())
        names << q->FieldByName(column).AsString();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(names);
    // Index -1 and an empty edit text leave no name chosen, so btnAnalisClick's emptiness check
    // asks for one again.
    box->setCurrentIndex(-1);
    box->clearEditText();
}

// Writes a prompt as the edit text without firing editTextChanged, so no lookup of the prompt text
// runs.
void setPrompt(QComboBox* box, const QString& prompt) {
    const QSignalBlocker quiet(box);
    box->setEditText(prompt);
}

} // namespace

TMainFm::TMainFm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TMainFm>()) {
    ui_->setupUi(this);
    ui_->operator_->setObjectName(QStringLiteral("operator")); // a C++ keyword can't name the member
    // Tb1, the start tab, stays hidden until loadFormatIntoFields finds a format, so work begins
    // on Tb2.
    ui_->PC1->setTabVisible(ui_->PC1->indexOf(ui_->Tb1), false);
    ui_->PC1->setCurrentWidget(ui_->Tb2);
    setPrompt(ui_->predpr, QStringLiteral("Выберите предприятие...."));
    setPrompt(ui_->operator_, QStringLiteral("Выберите оператора..."));
    // 723 × 270 as the client area: Qt's two rows of tabs are taller than the original ones.
    placeWindow(this, QSize(723, 270), windowFont(11));
    // Connected last, so the prompts and the tab setup above run no reactions.
    connectReactions();
}

TMainFm::~TMainFm() = default;

void TMainFm::connectReactions() {
    auto* u = ui_.get();
    // Each time Tb1 is chosen, both combo boxes are refilled from the database.
    connectReaction(u->PC1, &QTabWidget::currentChanged, this, [this](int index) {
        if (ui_->PC1->widget(index) == ui_->Tb1)
            Tb1Show();
    });
    connectReaction(u->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectReaction(u->predpr, &QComboBox::editTextChanged, this, [this] { predprChange(); });
    connectReaction(u->operator_, &QComboBox::editTextChanged, this, [this] { operatorChange(); });
    connectReaction(u->btnAnalis, &QPushButton::clicked, this, [this] { btnAnalisClick(); });
    connectReaction(u->btn2Select, &QPushButton::clicked, this, [this] { btn2SelectClick(); });
    connectReaction(u->btnAddF, &QPushButton::clicked, this, [this] { btnAddFClick(); });
    connectReaction(u->BtnSaveK, &QPushButton::clicked, this, [this] { BtnSaveKClick(); });
    // A radio button selected from code reacts as the clerk's click on it does.
    connectReaction(u->rb1Art, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rb1ArtClick();
    });
    connectReaction(u->rb1Shtrih, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rb1ShtrihClick();
    });
    connectReaction(u->rbDS, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbDSClick();
    });
}

bool TMainFm::incoming() const {
    return ui_->rbPOSTUPL->isChecked();
}

void TMainFm::showCounterparty(const QString& name, const QString& kontrId) {
    // lbKontr carries the ID after the name and lbKontr2 the name alone; for example, name X and
    // id 12 give "X ID 12".
    ui_->lbKontr->setText(name + " ID " + kontrId);
    ui_->lbKontr2->setText(name);
}

// ---- start tab ----

void TMainFm::Tb1Show() {
    openScratch(QStringLiteral("SELECT PAY FROM mt07 where HOME=1"));
    refillFromScratch(ui_->predpr, QStringLiteral("PAY"));
    openScratch(QStringLiteral("SELECT NAME FROM mt19 where VID=1"));
    refillFromScratch(ui_->operator_, QStringLiteral("NAME"));
}

// Appends the name, passed through sql::sqlText, and a closing quote to a statement that ends with
// an opening quote, then reads NUMBER from the query's current row.
QString TMainFm::lookUpNumber(const QString& statementStart, const QString& name) {
    openScratch(statementStart + sql::sqlText(name) + "'");
    return DM1->Qmtm->FieldByName(QStringLiteral("NUMBER")).AsString();
}

void TMainFm::predprChange() {
    // Runs on every change of the edit text, typed or chosen, so EnterpriseID follows each
    // keystroke.
    EnterpriseID =
        lookUpNumber(QStringLiteral("SELECT NUMBER FROM mt07 where PAY='"), ui_->predpr->currentText());
}

void TMainFm::operatorChange() {
    OperatorID =
        lookUpNumber(QStringLiteral("SELECT NUMBER FROM mt19 where NAME='"), ui_->operator_->currentText());
}

void TMainFm::Button2Click() {
    const auto file = desktop::openFile(this);
    // A cancelled dialog leaves SourceFile and the label as they were.
    if (!file)
        return;
    SourceFile = *file;
    // The office takes about a second to start: it starts now, while the clerk picks the enterprise and
    // the operator, and "Анализ..." finds it ready. HTML table files need no office.
    if (formats::currentFormat().FDF != QStringLiteral("1"))
        office::startInBackground();
    ui_->lbfilename->setText(SourceFile);
    // The label now holds SourceFile, so the boxes stay disabled only when the chosen path reads
    // exactly as the no-file caption.
    if (ui_->lbfilename->text() != kNoFileCaption) {
        ui_->predpr->setEnabled(true);
        ui_->operator_->setEnabled(true);
    }
}

void TMainFm::btnAnalisClick() {
    // The enterprise is checked before the operator, so a clerk with both empty sees only the
    // first message.
    if (ui_->predpr->currentText().isEmpty()) {
        desktop::showMessage(QStringLiteral("Выберите предприятие!"));
        return;
    }
    if (ui_->operator_->currentText().isEmpty()) {
        desktop::showMessage(QStringLiteral("Выберите оператора!"));
        return;
    }
    // A new window on every press; it is released when the clerk closes it.
    auto window = std::make_unique<TFmAnalis>(this);
    // FmAnalis points at the window while exec runs, where the shell's PickerLineSource reads it.
    FmAnalis = window.get();
    window->exec();
}

// ---- settings tab ----

void TMainFm::btn2SelectClick() {
    // exec blocks until the dialog closes. Whatever KontrID then holds selects the format to load,
    // so a dialog closed without a pick reloads the format of the counterparty already held.
    FmSelectK->exec();
    formats::loadFormat(KontrID);
    loadFormatIntoFields();
}

void TMainFm::loadFormatIntoFields() {
    const ImportFormat f = formats::currentFormat();
    auto* u = ui_.get();
    u->edFrow->setText(f.Frow);
    u->edFunic->setText(f.Funic);
    u->edFname->setText(f.Fname);
    u->edFed->setText(f.Fed);
    u->edFkolvo->setText(f.Fkolvo);
    u->edFsum->setText(f.Fsum);
    u->edFTD->setText(f.FTD);
    u->edFart->setText(f.Fart);
    u->edFCountry->setText(f.FCountry);
    u->edNameF->setText(f.FNameF);
    u->edRowF->setText(f.FRowF);
    // Set here as well, because checking an already checked button emits no toggled signal and its
    // click reaction would not run.
    MatchField = formats::matchFieldOf(f);
    if (MatchField == QStringLiteral("ARTICUL"))
        u->rb1Art->setChecked(true);
    else
        u->rb1Shtrih->setChecked(true);
    // Runs after rb1Art's reaction, which checks this box, so the stored FKP wins.
    u->cb1sovpadaet->setChecked(f.FKP == "1");
    // rbDSClick then checks cb1sovpadaet again and writes "1" into edFrow, over the stored first
    // row.
    if (f.FDF == "1")
        u->rbDS->setChecked(true); // runs rbDSClick
    // A format counts as found when its first-row field is not empty: an unknown counterparty
    // gives empty fields, so only Add is enabled and the start tab stays hidden.
    const bool found = !u->edFrow->text().isEmpty();
    u->btnAddF->setEnabled(!found);
    u->BtnSaveK->setEnabled(found);
    if (found)
        u->PC1->setTabVisible(u->PC1->indexOf(u->Tb1), true);
}

// Besides the check, it stores the two flags that formatFromFields writes, so it must run before
// formatFromFields; "1" means checked and "0" unchecked.
bool TMainFm::formatFieldsReady() {
    if (ui_->edFrow->text().isEmpty()) {
        desktop::showMessage(QStringLiteral("Заполните поля!"));
        return false;
    }
    ArticleFlag = ui_->rb1Art->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    SameIdFlag = ui_->cb1sovpadaet->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return true;
}

ImportFormat TMainFm::formatFromFields() const {
    const auto* u = ui_.get();
    // Aggregate order must follow ImportFormat's members; an unchecked rbDS gives an empty FDF,
    // not "0".
    return {KontrID,
            u->edFrow->text(),
            u->edFunic->text(),
            u->edFname->text(),
            u->edFed->text(),
            u->edFkolvo->text(),
            u->edFsum->text(),
            u->edFTD->text(),
            u->edFart->text(),
            ArticleFlag,
            SameIdFlag,
            u->edFCountry->text(),
            u->rbDS->isChecked() ? QStringLiteral("1") : QString(),
            u->edNameF->text(),
            u->edRowF->text()};
}

void TMainFm::btnAddFClick() {
    // A format row of no counterparty would later load as the format of nobody.
    if (KontrID.isEmpty()) {
        desktop::showMessage(QStringLiteral("Выберите контрагента!"));
        return;
    }
    if (!formatFieldsReady())
        return;
    // addFirstFormat returns false when a format is already stored. The stored one is then
    // reloaded and the buttons switch to saving, while the fields keep what the clerk typed.
    if (!formats::addFirstFormat(formatFromFields())) {
        // The analysis would go on reading the first row; changes belong in that one.
        desktop::showMessage(QStringLiteral("У этого контрагента формат уже есть, второй не добавлен. Чтобы "
                                            "изменить формат, исправьте поля и нажмите «Сохранить»."));
        formats::loadFormat(KontrID);
        ui_->btnAddF->setEnabled(false);
        ui_->BtnSaveK->setEnabled(true);
    }
}

void TMainFm::BtnSaveKClick() {
    // The flags are refreshed by formatFieldsReady before formatFromFields reads them.
    if (formatFieldsReady())
        formats::saveFormat(formatFromFields());
}

void TMainFm::rb1ArtClick() {
    MatchField = QStringLiteral("ARTICUL");
    // Matching by article also checks cb1sovpadaet; the clerk may clear it afterwards.
    ui_->cb1sovpadaet->setChecked(true);
}

void TMainFm::rb1ShtrihClick() {
    MatchField = QStringLiteral("SCOD");
}

void TMainFm::rbDSClick() {
    ui_->cb1sovpadaet->setChecked(true);
    // Any first row typed earlier is replaced.
    ui_->edFrow->setText(QStringLiteral("1"));
}
