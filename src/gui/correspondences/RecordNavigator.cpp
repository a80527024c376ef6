/*
 * Builds a row of ten tool buttons, one per Button value, that move through or change the table
 * behind a TDataSource, and keeps each enabled only where its action applies. setDataSource ties
 * the dataset's rowsReset and currentChanged signals to updateButtons, so the enabled states
 * follow moves made elsewhere too. Clicks and press both run act, which takes focus off an open
 * editor, performs the table operation and refreshes the buttons; press wraps act in runGuarded.
 */
#include "gui/correspondences/RecordNavigator.h"

#include "platform/database/DataSource.h"
#include "platform/database/Table.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Reaction.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// One button's object name, the glyph shown as its text, and its tooltip.
struct ButtonLook {
    const char* name;
    const char* glyph;
    const char* hint;
};

// Indexed by Button: entry i dresses button i, so the order must follow the enum.
const ButtonLook kLooks[RecordNavigator::ButtonCount] = {
    {"nbFirst", "|◀", "Первая запись"},      {"nbPrior", "◀", "Предыдущая запись"},
    {"nbNext", "▶", "Следующая запись"},     {"nbLast", "▶|", "Последняя запись"},
    {"nbInsert", "+", "Добавить запись"},    {"nbDelete", "−", "Удалить запись"},
    {"nbEdit", "▲", "Изменить запись"},      {"nbPost", "✓", "Сохранить изменения"},
    {"nbCancel", "✕", "Отменить изменения"}, {"nbRefresh", "↻", "Обновить"},
};

} // namespace

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(QString::fromUtf8(kLooks[i].hint));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::NoFocus); // a grid's edit is committed, not lost, when a button is pressed
        row->addWidget(b);
        buttons_[i] = b;
        const auto which = Button(i);
        // The button is captured by value, so each lambda acts for its own button.
        connectReaction(b, &QToolButton::clicked, this, [this, which] { act(which); });
    }
    updateButtons();
}

void RecordNavigator::setDataSource(TDataSource* source) {
    // Drops the previous dataset's connections so its signals no longer touch these buttons.
    disconnect(resetConnection_);
    disconnect(currentConnection_);
    source_ = source;
    if (source && source->DataSet()) {
        resetConnection_ =
            connect(source->DataSet(), &TDataSet::rowsReset, this, &RecordNavigator::updateButtons);
        currentConnection_ =
            connect(source->DataSet(), &TDataSet::currentChanged, this, &RecordNavigator::updateButtons);
    }
    // Also runs for a null source, which disables every button.
    updateButtons();
}

TTable* RecordNavigator::table() const {
    // Null when there is no source or its dataset is not a TTable; act then does nothing and
    // updateButtons disables every button.
    return source_ ? qobject_cast<TTable*>(source_->DataSet()) : nullptr;
}

void RecordNavigator::press(Button which) {
    runGuarded([&] { act(which); });
}

void RecordNavigator::act(Button which) {
    TTable* t = table();
    if (!t || !t->Active())
        return;
    // A grid editor still open holds the clerk's text: hand it over before the table moves.
    if (QWidget* focus = window()->focusWidget(); focus && focus != this)
        focus->clearFocus();
    switch (which) {
    case First:
        t->First();
        break;
    case Prior:
        t->Prior();
        break;
    case Next:
        t->Next();
        break;
    case Last:
        t->Last();
        break;
    case Insert:
        // Adds the new row at the end, not at the current row.
        t->Append();
        break;
    case Delete:
        if (desktop::confirm(QStringLiteral("Delete record?")))
            t->Delete();
        break;
    case Edit:
        t->Edit();
        break;
    case Post:
        t->Post();
        break;
    case Cancel:
        t->Cancel();
        break;
    case Refresh:
        t->Refresh();
        break;
    // ButtonCount only sizes the arrays and names no button.
    case ButtonCount:
        break;
    }
    updateButtons();
}

void RecordNavigator::updateButtons() {
    const TTable* t = table();
    const bool active = t && t->Active();
    // Insert and Edit states both count as editing, so Post and Cancel are live only then.
    const bool editing = active && (t->state() == TTable::State::Insert || t->state() == TTable::State::Edit);
    const bool browsing = active && !editing;
    const bool hasRow = active && !t->IsEmpty();
    // While editing, the moving buttons stay enabled even at the first or last row, since a move
    // leaves the edited row; browsing, e.g. on the first row, First and Prior go grey.
    buttons_[First]->setEnabled(active && (editing || !t->Bof()));
    buttons_[Prior]->setEnabled(active && (editing || !t->Bof()));
    buttons_[Next]->setEnabled(active && (editing || !t->Eof()));
    buttons_[Last]->setEnabled(active && (editing || !t->Eof()));
    buttons_[Insert]->setEnabled(active);
    // Delete and Edit need a browsed, non-empty table.
    buttons_[Delete]->setEnabled(browsing && hasRow);
    buttons_[Edit]->setEnabled(browsing && hasRow);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
    buttons_[Refresh]->setEnabled(active);
}
