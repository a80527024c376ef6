#pragma once

#include <QString>

class QSqlDatabase;

// SQLite's own LIKE folds ASCII letters only ('Молоко' LIKE '%мол%' is false). This replaces like()
// (with and without ESCAPE) on the connection by one that folds case over all of Unicode.
void registerUnicodeLike(const QSqlDatabase& db);

// The LIKE match itself: % any run, _ one character, escape makes the next character literal.
bool unicodeLike(const QString& pattern, const QString& text, QChar escape = QChar());

// The text as the LIKE compares it: each UTF-16 unit case-folded on its own (an index of names that
// must find what the LIKE finds folds with this).
QString unicodeLikeFolded(const QString& text);
