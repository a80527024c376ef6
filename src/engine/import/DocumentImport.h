#pragma once

#include "engine/progress/Progress.h"

#include <QDate>
#include <QString>

// Importing the found lines of an analysis as one document: a header row in mt34 and one line row per
// found line in mt35, written through the data module's Tmt34 and Tmt35. Knows no widgets: the lines come
// through FoundLines, progress goes to a Progress.
//
// All or nothing: the numbers, the header and every line are looked up, checked and written inside one
// transaction, which is committed only when every line was sound. A faulty line stops the writing while
// the remaining lines are still checked, so that one message names them all; any failure or a stop rolls
// everything back and raises one AppError whose text says that nothing was imported and why (grid line
// numbers and identifiers). Nothing is kept per line, so memory does not grow with the lines.

// One line of the found grid as it stands there; every value is text.
struct FoundLine {
    QString ourId; // the catalog's identifier (value of the MatchField column)
    QString name, unit, quantity, price, customs, country;
};

// The found lines, read one at a time by grid row number 1 to count(), so the grid is never copied.
class FoundLines {
public:
    virtual ~FoundLines() = default;
    virtual int count() const = 0;
    virtual FoundLine line(int row) const = 0;
};

// Where an import's time went: looking up and checking the lines, writing the header and lines (with
// the commit), and how long the shop's database was locked for writing. Filled when the caller asks.
struct ImportTimings {
    double lookUpSeconds = 0;
    double postingSeconds = 0;
    double commitSeconds = 0; // of postingSeconds
    double writeLockSeconds = 0;
};

struct ImportRequest {
    bool namesFromFile = false; // "Переносить наименования поставщика в накладную"
    bool incoming = true; // "Приход"; otherwise "Расход"
    QString enterpriseId, operatorId, kontrId;
    QString matchField;     // "ARTICUL" or "SCOD"
    bool byArticle = false; // FWho "1"; the catalog look-up compares by matchField's column type
    QDate today;
    ImportTimings* timings = nullptr;
};

struct ImportOutcome {
    bool stopped = false; // the clerk stopped it: nothing was written
    int docNumber = 0;    // NUMBER of the new header
    int nomer = 0;        // its number within the direction
    int lines = 0;
};

// Direction codes of ACTIONX.
inline const QString kIncomingCode = QStringLiteral("2");
inline const QString kOutgoingCode = QStringLiteral("1");

// The note every imported document carries in DOPOLN.
inline const QString kDocumentNote = QStringLiteral("Цены действительны в течение 5 банковских дней");

ImportOutcome importDocument(const ImportRequest& request, const FoundLines& lines, Progress& sink);
