#include "gui/correspondences/FmAnalogU.h"

#include "engine/analysis/LineMatching.h"
#include "engine/correspondences/Correspondences.h"
#include "engine/correspondences/GoodsNameIndex.h"
#include "engine/correspondences/GoodsPages.h"
#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "engine/formats/ImportFormats.h"
#include "gui/correspondences/SeeAnalogU.h"
#include "gui/widgets/StringGrid.h"
#include "platform/database/DataSource.h"
#include "platform/database/Dialect.h"
#include "platform/database/Engine.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/errors/AppError.h"
#include "ui_FmAnalogU.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QShortcut>
#include <QTableWidget>

namespace {

const QString kNoGoodsCaption = QStringLiteral("Наш ID");
const QString kNoLineCaption = QStringLiteral("ID контрагента");
const QString kNoGoodsNameCaption = QStringLiteral("Наше наименование...");

// What the clerk is told besides "added" when the counterparty's analysis will never look the
// correspondence up; empty when it will.
QString unusedCorrespondenceNote() {
    if (!formats::formatLoaded())
        return {};
    const ImportFormat format = formats::currentFormat();
    if (format.FDF == QStringLiteral("1"))
        return QStringLiteral(
            "Но файлы этого контрагента читаются как таблицы HTML («Формат Dialer System»), "
            "а их строки с соответствиями не сверяются: это соответствие анализ не "
            "использует. Если контрагент присылает электронные таблицы, измените его формат "
            "на вкладке «Контрагенты и форматы».");
    if (format.FKP != QStringLiteral("0"))
        return QStringLiteral(
            "Но анализ этого контрагента соответствия не использует: в его формате отмечено "
            "«полностью совпадает с нашим», и идентификаторы ищутся прямо в каталоге. "
            "Чтобы анализ находил строки через соответствия, снимите этот флажок на "
            "вкладке «Контрагенты и форматы» и нажмите «Сохранить».");
    return {};
}

} // namespace

TFmAnalogi::TFmAnalogi(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFmAnalogi>()) {
    ui_->setupUi(this);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Enlarged, the window gives the room to the goods grid; the line's labels take the extra width.
    auto* anchors = new WindowAnchors(this);
    for (QWidget* band : {ui_->Panel1, ui_->Splitter1, ui_->Panel2, ui_->Splitter2})
        anchors->add(band, kGrowWide);
    for (QWidget* label : {ui_->lbNameTOV, ui_->lbIDKontr, ui_->lbNNaim})
        anchors->add(label, kGrowWide);
    anchors->add(ui_->lbedini, {1, 0, 1, 0});
    anchors->add(ui_->Panel3, kGrow);
    anchors->add(ui_->dbgAnalogi, kGrow);
    anchors->add(ui_->edFind, kStickToBottom);
    // The buttons, the kinds and the search stay whole, with a few goods rows between them.
    setMinimumSize(600, 360);
    placeWindow(this, QSize(1004, 565), windowFont(11)); // 1012 × 599 with the frame
    for (QLabel* label : {ui_->lbNameTOV, ui_->lbedini}) {
        QFont f = windowFont(13); // 10 points
        f.setBold(true);
        label->setFont(f);
    }
    ui_->cbVid->setEnabled(false);
    ui_->cbVid->setInsertPolicy(QComboBox::NoInsert);

    pages_ = new GoodsPages(this);
    pagesSource_ = new TDataSource(pages_, this);
    for (TDataSource* source : {DM1->DSQmt37, pagesSource_})
        source->setColumns(
            {QStringLiteral("NUMBER"), QStringLiteral("SCOD"), QStringLiteral("NAME")},
            {QStringLiteral("Внутр. №"), QStringLiteral("Штрих-Код"), QStringLiteral("Наименование")});
    QTableView* grid = ui_->dbgAnalogi;
    bindGrid(DM1->DSQmt37);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(17);
    grid->setTabKeyNavigation(false); // Tab goes on to the search field
    ui_->lbSuggest->hide();

    // Read from now on, in the background, so that it is ready by the time the clerk needs the picker.
    goodsIndex_ = new GoodsNameIndex(this);
    connect(goodsIndex_, &GoodsNameIndex::currentChanged, this, [this] {
        // Suggestions asked for before the index was ready come when it is.
        if (isVisible() && suggesting_ && !searchPending() && ui_->edFind->text().isEmpty())
            runGuarded([this] { showSuggestions(); });
    });
    goodsIndex_->start();

    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(kSearchPauseMs);
    connect(&searchTimer_, &QTimer::timeout, this, [this] { searchPauseEnded(); });
    connect(ui_->edFind, &QLineEdit::textChanged, this, [this] { searchTextChanged(); });
    connectReaction(ui_->cbpoVid, &QCheckBox::toggled, this,
                    [this] { afterSearch([this] { cbpoVidClick(); }); });
    connectReaction(ui_->cbVid, &QComboBox::editTextChanged, this,
                    [this] { afterSearch([this] { cbVidChange(); }); });
    connectReaction(grid, &QTableView::doubleClicked, this,
                    [this] { afterSearch([this] { dbgAnalogiDblClick(); }); });
    // Enter on a goods row picks it, as a double-click does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* pick = new QShortcut(key, grid, nullptr, nullptr, Qt::WidgetShortcut);
        connectReaction(pick, &QShortcut::activated, this,
                        [this] { afterSearch([this] { dbgAnalogiDblClick(); }); });
    }
    connectReaction(ui_->Button1, &QPushButton::clicked, this,
                    [this] { afterSearch([this] { Button1Click(); }); });
    connectReaction(ui_->btnseeanalog, &QPushButton::clicked, this,
                    [this] { afterSearch([this] { btnseeanalogClick(); }); });
}

TFmAnalogi::~TFmAnalogi() = default;

QTableView* TFmAnalogi::dbgAnalogi() const {
    return ui_->dbgAnalogi;
}

void TFmAnalogi::bindGrid(TDataSource* source) {
    QTableView* grid = ui_->dbgAnalogi;
    if (grid->model() == source)
        return;
    grid->setModel(source);
    grid->setColumnWidth(1, 157);
    grid->setColumnWidth(2, 728);
}

TDataSet* TFmAnalogi::shownGoods() const {
    return ui_->dbgAnalogi->model() == pagesSource_ ? static_cast<TDataSet*>(pages_)
                                                    : static_cast<TDataSet*>(DM1->Qmt37);
}

void TFmAnalogi::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { FormShow(); });
}

void TFmAnalogi::FormShow() {
    // The kinds list, renewed on every showing, with no kind chosen.
    TQuery* kinds = DM1->Qmt39;
    kinds->OpenStatement(QStringLiteral("SELECT NAME FROM mt39 where CLOSE<>1 ORDER BY PRIORITET"));
    QStringList names;
    for (kinds->First(); !kinds->Eof(); kinds->Next())
        names << kinds->FieldByName(QStringLiteral("NAME")).AsString();
    kinds->Close();
    {
        const QSignalBlocker quiet(ui_->cbVid); // filling the list is no choice of the clerk's
        ui_->cbVid->clear();
        ui_->cbVid->addItems(names);
        ui_->cbVid->setCurrentIndex(-1);
        ui_->cbVid->setEditText(QString());
    }

    // The line under the cursor of the analysis window's not-found grid; empty texts when there is none.
    const InvoiceLine line = PickerLineSource ? PickerLineSource() : InvoiceLine{};
    const QString& theirId = line.theirId;
    const QString& name = line.name;
    const QString& unit = line.unit;
    ui_->lbNameTOV->setText(name);
    ui_->lbedini->setText(unit);
    ui_->lbIDKontr->setText(theirId);

    // Goods picked for another line (or another counterparty, or the other kind of identifier) are no
    // pick for this one: adding it would tie this line to the wrong goods.
    shownLine_ = KontrID + u'\x1f' + MatchField + u'\x1f' + theirId;
    if (pickedFor_ != shownLine_) {
        pickedFor_.clear();
        ui_->lbIDNash->setText(kNoGoodsCaption);
        ui_->lbNNaim->setText(kNoGoodsNameCaption);
    }

    DM1->DSQmt37->setColumnField(1, MatchField);
    pagesSource_->setColumnField(1, MatchField);
    goodsIndex_->checkNow();

    // What the grid held from the last look-up says nothing about this line: the goods most like it do.
    // With "По виду" checked the clerk is choosing by kind, and the grid stays as it was.
    if (!ui_->cbpoVid->isChecked() && !name.isEmpty()) {
        searchTimer_.stop();
        {
            const QSignalBlocker quiet(ui_->edFind);
            ui_->edFind->clear();
        }
        showSuggestions();
    } else {
        suggesting_ = false;
        ui_->lbSuggest->hide();
    }
}

void TFmAnalogi::showSuggestions() {
    suggesting_ = true;
    ui_->lbSuggest->show();
    const std::shared_ptr<const GoodsNames> names = goodsIndex_->current();
    if (!names) {
        ui_->lbSuggest->setText(QStringLiteral("Похожие товары подбираются: каталог ещё читается…"));
        pages_->Close();
        bindGrid(pagesSource_);
        return;
    }
    ui_->lbSuggest->setText(QStringLiteral("Похожие товары. Для поиска наберите часть наименования."));
    auto numbers =
        std::make_shared<std::vector<qint64>>(names->similar(ui_->lbNameTOV->text(), kSuggestions));
    auto next = std::make_shared<size_t>(0);
    showPages(pickerOpenGoodsStatement(matchColumn()), [numbers, next](int count) {
        std::vector<qint64> part;
        while (*next < numbers->size() && int(part.size()) < count)
            part.push_back((*numbers)[(*next)++]);
        return part;
    });
}

void TFmAnalogi::showPages(const QString& statement, std::function<std::vector<qint64>(int)> source) {
    pages_->show(statement, {QStringLiteral("NUMBER"), MatchField, QStringLiteral("NAME")},
                 std::move(source));
    bindGrid(pagesSource_);
}

void TFmAnalogi::cbpoVidClick() {
    ui_->cbVid->setEnabled(ui_->cbpoVid->isChecked());
}

void TFmAnalogi::cbVidChange() {
    VidID = goodsKindNumber(ui_->cbVid->currentText());
    suggesting_ = false;
    ui_->lbSuggest->hide();
    if (VidID.isEmpty()) {
        // A name typed part-way (or one no kind has) lists nothing rather than running "TVID=" bare.
        bindGrid(DM1->DSQmt37);
        DM1->Qmt37->Close();
        return;
    }
    runSearch(pickerKindStatement(matchColumn(), VidID));
}

void TFmAnalogi::edFindChange() {
    const QString text = ui_->edFind->text();
    QString kind;
    if (ui_->cbpoVid->isChecked()) {
        if (VidID.isEmpty()) {
            desktop::showMessage(
                QStringLiteral("Выберите вид товара в списке над таблицей или снимите флажок «По виду»."));
            return;
        }
        kind = VidID;
    }
    const QString statement = pickerSearchStatement(matchColumn(), text, kind);
    suggesting_ = false;
    ui_->lbSuggest->hide();
    const std::shared_ptr<const GoodsNames> names = goodsIndex_->current();
    const std::optional<qint64> kindNumber =
        kind.isEmpty() ? std::nullopt : sql::integerValue(sql::sqlNumber(kind));
    if (!names || (!kind.isEmpty() && !kindNumber)) {
        runSearch(statement + kPickerOrder);
        return;
    }
    auto search = std::make_shared<GoodsNames::Search>(names, u'%' + text + u'%', kindNumber);
    showPages(statement, [search](int count) { return search->next(count); });
}

void TFmAnalogi::dbgAnalogiDblClick() {
    const QModelIndex index = ui_->dbgAnalogi->currentIndex();
    TDataSet* goods = shownGoods();
    if (!index.isValid() || !goods->Active() || goods->IsEmpty())
        return;
    goods->moveToRow(index.row());
    ui_->lbIDNash->setText(goods->FieldByName(MatchField).AsString());
    ui_->lbNNaim->setText(goods->FieldByName(QStringLiteral("NAME")).AsString());
    pickedNumber_ = goods->FieldByName(QStringLiteral("NUMBER")).AsVariant().toLongLong();
    pickedFor_ = shownLine_;
}

void TFmAnalogi::Button1Click() {
    const QString theirId = ui_->lbIDKontr->text();
    const QString ourId = ui_->lbIDNash->text();
    if (pickedFor_.isEmpty() || pickedFor_ != shownLine_ || ourId.isEmpty()) {
        desktop::showMessage(
            QStringLiteral("Сначала выберите наш товар: дважды щёлкните его строку в списке товаров."));
        return;
    }
    if (theirId.isEmpty() || theirId == kNoLineCaption) {
        desktop::showMessage(
            QStringLiteral("Не выбрана строка накладной: закройте окно и дважды щёлкните строку "
                           "в списке «Соответствия не найдены»."));
        return;
    }
    // The catalog may have changed since the goods were listed: the goods are read again, and goods
    // deleted meanwhile, or whose identifier changed, are not stored.
    const std::optional<QString> current = currentGoodsIdentifier(pickedNumber_, matchColumn());
    if (!current) {
        pickedFor_.clear();
        ui_->lbIDNash->setText(kNoGoodsCaption);
        ui_->lbNNaim->setText(kNoGoodsNameCaption);
        desktop::showMessage(QStringLiteral("Выбранного товара больше нет в каталоге: его удалили. "
                                            "Выберите другой товар."));
        return;
    }
    if (*current != ourId) {
        ui_->lbIDNash->setText(*current);
        desktop::showMessage(QStringLiteral("Идентификатор выбранного товара в каталоге изменился: теперь "
                                            "«%1». Проверьте и нажмите «Добавить соотвествие» ещё раз.")
                                 .arg(*current));
        return;
    }
    QString existing;
    if (!storeCorrespondence(KontrID, theirId, ourId, existing)) {
        desktop::showMessage(QStringLiteral("Для %1 уже есть соответствие: наш ID «%2». Второе не добавлено, "
                                            "анализ всё равно взял бы первое. Изменить его можно в окне "
                                            "«Просмотр аналогов».")
                                 .arg(theirId, existing));
        return;
    }
    const QString note = unusedCorrespondenceNote();
    desktop::showMessage(QStringLiteral("Соответствие для ") + theirId +
                         QStringLiteral(" успешно добавлено!") + (note.isEmpty() ? QString() : u'\n' + note));
    accept();
}

void TFmAnalogi::btnseeanalogClick() {
    FmSeeAnalog->exec();
}

void TFmAnalogi::reject() {
    superseded_ = true; // a search under way gives way; the window closes after it
    QDialog::reject();
}

void TFmAnalogi::searchTextChanged() {
    if (searching_)
        superseded_ = true;
    searchTimer_.start();
}

void TFmAnalogi::searchPauseEnded() {
    afterSearch([this] { edFindChange(); });
}

void TFmAnalogi::afterSearch(std::function<void()> action) {
    if (!searching_) {
        runGuarded(action);
        return;
    }
    // The clerk acted while a search runs: it gives way, and the action runs once it has.
    superseded_ = true;
    deferred_.push_back(std::move(action));
}

void TFmAnalogi::runSearch(const QString& statement) {
    TQuery* goods = DM1->Qmt37;
    bindGrid(DM1->DSQmt37);
    searching_ = true;
    superseded_ = false;
    // While the engine reads, the window keeps handling the clerk's keys and clicks; any of them that
    // needs the catalog makes this search give way.
    goods->setInterruptCheck([this] {
        QCoreApplication::processEvents();
        return superseded_;
    });
    const auto finish = [this, goods] {
        goods->setInterruptCheck({});
        searching_ = false;
        std::vector<std::function<void()>> actions;
        actions.swap(deferred_);
        for (auto& action : actions)
            afterSearch(std::move(action));
    };
    try {
        goods->OpenStatement(statement);
    } catch (const QueryInterrupted&) {
        // A newer search or an action of the clerk's comes next.
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
