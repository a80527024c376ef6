#pragma once

class BuildConnection;

// Creates the accounting tables with their indexes in an empty database and fills them with a
// deterministic demonstration data set: counterparties, own enterprises, operators, units, kinds of goods
// and a catalog of goodsCount goods. The document tables stay empty.
void buildDemoAccountingDatabase(BuildConnection& db, int goodsCount);
