#include "batch/BatchReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString tsvField(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

QString tsvRow(const QString& kind, const InvoiceLine& line) {
    QStringList fields{kind, QString::number(line.sheetRow)};
    for (const QString& text : {line.ourId, line.theirId, line.name, line.unit, line.quantity, line.price,
                                line.sum, line.customs, line.country})
        fields << tsvField(text);
    return fields.join(u'\t');
}

QJsonObject jsonLine(const InvoiceLine& line) {
    return {
        {QStringLiteral("row"), line.sheetRow},    {QStringLiteral("ourId"), line.ourId},
        {QStringLiteral("theirId"), line.theirId}, {QStringLiteral("name"), line.name},
        {QStringLiteral("unit"), line.unit},       {QStringLiteral("quantity"), line.quantity},
        {QStringLiteral("price"), line.price},     {QStringLiteral("sum"), line.sum},
        {QStringLiteral("customs"), line.customs}, {QStringLiteral("country"), line.country},
    };
}

QJsonArray jsonLines(const QList<InvoiceLine>& lines) {
    QJsonArray array;
    for (const InvoiceLine& line : lines)
        array.append(jsonLine(line));
    return array;
}

} // namespace

QByteArray reportAsTsv(const BatchReport& report) {
    QStringList rows{
        QStringLiteral("kind\trow\tour_id\ttheir_id\tname\tunit\tquantity\tprice\tsum\tcustoms\tcountry")};
    for (const InvoiceLine& line : report.found)
        rows << tsvRow(QStringLiteral("found"), line);
    for (const InvoiceLine& line : report.notFound)
        rows << tsvRow(QStringLiteral("not-found"), line);
    if (report.document)
        rows << QStringLiteral("document\t%1\t%2\t%3")
                    .arg(report.document->number)
                    .arg(report.document->nomer)
                    .arg(report.document->lines);
    return (rows.join(u'\n') + u'\n').toUtf8();
}

QByteArray reportAsJson(const BatchReport& report) {
    QJsonObject root{
        {QStringLiteral("file"), report.file},
        {QStringLiteral("counterparty"), report.counterparty},
        {QStringLiteral("found"), jsonLines(report.found)},
        {QStringLiteral("notFound"), jsonLines(report.notFound)},
        {QStringLiteral("coloured"), report.coloured},
    };
    if (!report.notColoured.isEmpty())
        root.insert(QStringLiteral("notColoured"), report.notColoured);
    if (report.document)
        root.insert(QStringLiteral("document"),
                    QJsonObject{{QStringLiteral("number"), report.document->number},
                                {QStringLiteral("nomer"), report.document->nomer},
                                {QStringLiteral("lines"), report.document->lines}});
    else
        root.insert(QStringLiteral("document"), QJsonValue::Null);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
