#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

enum class FieldType { String, FixedChar, Integer, SmallInt, Float, Date, AutoInc };

// A declared field of a table dataset: what a value set into it is converted to when it is set,
// how long a text may be (longer texts are cut), whether a row may be posted without it, and whether
// it is part of the key that orders and finds the table's rows (when the table declares no primary key).
struct TFieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    bool key = false;
};

class TDataSet;

// A column of a dataset's current row, found by name without regard to case. A missing row or a NULL
// reads as empty text, 0 or 0.0.
class TField {
public:
    TField(TDataSet* dataSet, int index) : dataSet_(dataSet), index_(index) {}

    QString FieldName() const;
    QVariant AsVariant() const;
    QString AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    bool IsNull() const;

    // Table datasets in insert or edit state only; the text is converted by the field's type with the
    // regional settings ("1,5" into a float field stores 1.5; "" stores NULL).
    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsFloat(double value);
    void SetAsDate(const QDate& value);
    void Clear();

private:
    TDataSet* dataSet_;
    int index_;
};
