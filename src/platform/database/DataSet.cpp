/*
 * Base of queries and tables: keeps the name, store, field names and position flags that
 * subclasses set through the protected setters, and resolves fields by name.
 */
#include "platform/database/DataSet.h"

#include "platform/database/EngineError.h"

TDataSet::TDataSet(const QString& name, Store store, QObject* parent)
    : QObject(parent), name_(name), store_(store) {
    setObjectName(name);
}

// Linear search ignoring case; with duplicate names the first one wins.
std::optional<int> TDataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

TField TDataSet::FieldByName(const QString& name) {
    if (auto index = fieldIndex(name))
        return TField(this, *index);
    throw EngineError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
}

// Read-only by default: any write throws, and editable datasets override this.
void TDataSet::setValue(int, const QVariant&) {
    throw EngineError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(name_));
}

// currentChanged is emitted on every call, even when no flag changed.
void TDataSet::setPosition(bool hasRow, bool eof, bool bof) {
    hasRow_ = hasRow;
    eof_ = eof;
    bof_ = bof;
    emit currentChanged();
}
