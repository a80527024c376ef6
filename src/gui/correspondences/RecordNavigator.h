#pragma once

#include "platform/database/DataSource.h"

#include <QPointer>
#include <QWidget>

class QToolButton;
class TTable;

// The record navigator of an editable table: ten buttons in a row, first, prior, next, last, insert,
// delete, edit, post, cancel, refresh (object names nbFirst ... nbRefresh), each enabled only where it
// can act. Delete asks "Delete record?" first. Errors go to the standard error box; a post that fails
// leaves the row being edited as it was, to be corrected or cancelled.
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit RecordNavigator(QWidget* parent = nullptr);

    void setDataSource(TDataSource* source);
    TDataSource* dataSource() const { return source_; }

    QToolButton* button(Button which) const { return buttons_[which]; }
    // What pressing the button does (also for tests).
    void press(Button which);

private:
    TTable* table() const;
    void updateButtons();
    void act(Button which);

    QToolButton* buttons_[ButtonCount] = {};
    QPointer<TDataSource> source_;
    QMetaObject::Connection resetConnection_, currentConnection_;
};
