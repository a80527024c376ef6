#pragma once

#include <QString>

// The selections of the run, shared by every window: read and written directly, never stored.
// Ids of database rows are held as the text of the row's NUMBER.
inline QString KontrID;      // chosen counterparty (mt07.NUMBER)
inline QString MatchField;   // catalog column of the counterparty's identifier: "ARTICUL" or "SCOD"
inline QString EnterpriseID; // chosen own enterprise (mt07.NUMBER with HOME=1)
inline QString OperatorID;   // chosen operator (mt19.NUMBER)
inline QString SourceFile;   // full path of the invoice file
inline QString ArticleFlag;  // "1" when the identifier is the counterparty's article
inline QString SameIdFlag;   // "1" when the identifier equals the shop's own
// NUMBER of the document the last import of this run created; 0 before the first import. The customs
// fill writes into it.
inline int DocNumber = 0;

// Back to the state at start (for tests that run several scenarios in one process).
inline void resetSelectionValues() {
    KontrID.clear();
    MatchField.clear();
    EnterpriseID.clear();
    OperatorID.clear();
    SourceFile.clear();
    ArticleFlag.clear();
    SameIdFlag.clear();
}
