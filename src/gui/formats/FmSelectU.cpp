#include "gui/formats/FmSelectU.h"

#include "engine/data/DM1U.h"
#include "engine/data/SelectionValues.h"
#include "platform/database/SqlValue.h"
#include "platform/desktop/Reaction.h"
#include "platform/desktop/WindowPlacement.h"
#include "platform/errors/AppError.h"
#include "ui_FmSelectU.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScopeGuard>

TFmSelectK::TFmSelectK(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFmSelectK>()) {
    ui_->setupUi(this);
    placeWindow(this, QSize(539, 152), windowFont(11)); // 547 × 179 with the frame
    ui_->LKontr->setSelectionMode(QAbstractItemView::SingleSelection);
    ui_->LKontr->setUniformItemSizes(true); // long lists lay out at once
    ui_->LKontr->viewport()->installEventFilter(this);
    // Enter in the search field or the list picks; it never presses "Заполнить", which would empty the
    // search and the list's selection.
    ui_->BtnExportK->setAutoDefault(false);
    ui_->BtnExportK->setDefault(false);
    ui_->LKontr->installEventFilter(this);
    ui_->edSearchK->installEventFilter(this);
    connectReaction(ui_->BtnExportK, &QPushButton::clicked, this, [this] { BtnExportKClick(); });
    connectReaction(ui_->edSearchK, &QLineEdit::textChanged, this, [this] { edSearchKChange(); });
}

TFmSelectK::~TFmSelectK() = default;

bool TFmSelectK::eventFilter(QObject* watched, QEvent* event) {
    // A double-click anywhere in the list, on an item or not, is the pick.
    if (watched == ui_->LKontr->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { LKontrDblClick(); });
        return true;
    }
    // Enter in the search field or the list is the same pick.
    if ((watched == ui_->LKontr || watched == ui_->edSearchK) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            runGuarded([this] { LKontrDblClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmSelectK::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The clerk starts by typing the name.
    ui_->edSearchK->setFocus(Qt::OtherFocusReason);
}

void TFmSelectK::BtnExportKClick() {
    ui_->edSearchK->clear();
    DM1->Qmt07->OpenStatement(QStringLiteral("select NUMBER,PAY from mt07 where BLACKLIS=0"));
    QListWidget* list = ui_->LKontr;
    list->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([list] { list->setUpdatesEnabled(true); });
    list->clear();
    QStringList names;
    TQuery* q = DM1->Qmt07;
    for (q->First(); !q->Eof(); q->Next())
        names << q->FieldByName(QStringLiteral("PAY")).AsString();
    list->addItems(names);
}

void TFmSelectK::edSearchKChange() {
    const QString text = ui_->edSearchK->text();
    if (text.isEmpty())
        return; // every name begins with nothing: the selection stays
    const QList<QListWidgetItem*> found = ui_->LKontr->findItems(text, Qt::MatchStartsWith);
    if (found.isEmpty())
        return;
    ui_->LKontr->setCurrentItem(found.first());
    ui_->LKontr->scrollToItem(found.first());
}

int TFmSelectK::itemIndex() const {
    const QListWidgetItem* item = ui_->LKontr->currentItem();
    return item && item->isSelected() ? ui_->LKontr->row(item) : -1;
}

void TFmSelectK::LKontrDblClick() {
    const int index = itemIndex();
    if (index < 0)
        throw ListIndexError(index);
    const QString name = ui_->LKontr->item(index)->text();
    DM1->Qmt07->OpenStatement("select * from mt07 where PAY='" + sql::sqlText(name) + "'");
    KontrID = DM1->Qmt07->FieldByName(QStringLiteral("NUMBER")).AsString();
    emit counterpartyPicked(name, KontrID);
    DM1->Qmt07->Close();
    accept();
}
