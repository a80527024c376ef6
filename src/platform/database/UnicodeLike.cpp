#include "platform/database/UnicodeLike.h"

#include "platform/database/EngineError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

struct PatternChar {
    QChar ch;
    enum Kind { Literal, AnyOne, AnyRun } kind;
};

QList<PatternChar> compile(const QString& folded, QChar escape) {
    QList<PatternChar> out;
    out.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (!escape.isNull() && c == escape && i + 1 < folded.size())
            out.append({folded[++i], PatternChar::Literal});
        else if (c == u'%')
            out.append({c, PatternChar::AnyRun});
        else if (c == u'_')
            out.append({c, PatternChar::AnyOne});
        else
            out.append({c, PatternChar::Literal});
    }
    return out;
}

// Greedy wildcard match with one back-track point: linear for patterns without '%', at worst
// pattern × text, never recursive.
bool matchCompiled(const QList<PatternChar>& p, const QString& t) {
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == PatternChar::AnyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi].kind == PatternChar::AnyOne || p[pi].ch == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP >= 0) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternChar::AnyRun)
        ++pi;
    return pi == p.size();
}

QString textArg(sqlite3_value* v) {
    const void* data = sqlite3_value_text16(v);
    const int bytes = sqlite3_value_bytes16(v);
    return QString(static_cast<const QChar*>(data), bytes / 2);
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    QChar escape;
    if (argc == 3) {
        const QString e = textArg(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0].toCaseFolded();
    }
    // like(pattern, text [, escape]) is how SQLite calls the function for "text LIKE pattern".
    sqlite3_result_int(ctx, unicodeLike(textArg(argv[0]), textArg(argv[1]), escape) ? 1 : 0);
}

} // namespace

bool unicodeLike(const QString& pattern, const QString& text, QChar escape) {
    return matchCompiled(compile(pattern.toCaseFolded(), escape.toCaseFolded()), text.toCaseFolded());
}

void registerUnicodeLike(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return; // not SQLite: the server's own LIKE applies
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    for (int argc : {2, 3}) {
        const int rc = sqlite3_create_function_v2(sqlite, "like", argc, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                                  nullptr, likeFunction, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw EngineError(QString::fromUtf8(sqlite3_errmsg(sqlite)));
    }
}
