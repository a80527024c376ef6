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

char16_t folded(char16_t c);

QString foldedText(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(folded(text[i].unicode()));
    return out;
}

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

char16_t folded(char16_t c) {
    if (c < 128)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar::isSurrogate(c) ? c : char16_t(QChar::toCaseFolded(char32_t(c)));
}

// Greedy wildcard match with one back-track point: linear for patterns without '%', at worst
// pattern × text, never recursive. The text is folded as it is read, so nothing is allocated per row.
bool matchCompiled(const QList<PatternChar>& p, const char16_t* t, qsizetype n) {
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < n) {
        if (pi < p.size() && p[pi].kind == PatternChar::AnyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi].kind == PatternChar::AnyOne || p[pi].ch == folded(t[ti]))) {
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

struct CompiledPattern {
    QString source;
    QChar escape;
    QList<PatternChar> chars;
};

void deletePattern(void* p) {
    delete static_cast<CompiledPattern*>(p);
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
        escape = QChar(folded(e[0].unicode()));
    }
    // like(pattern, text [, escape]) is how SQLite calls the function for "text LIKE pattern". The
    // pattern is compiled once per statement and kept with it.
    auto* pattern = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern || pattern->escape != escape) {
        const QString source = textArg(argv[0]);
        pattern = new CompiledPattern{source, escape, compile(foldedText(source), escape)};
        sqlite3_set_auxdata(ctx, 0, pattern, deletePattern);
        pattern = static_cast<CompiledPattern*>(sqlite3_get_auxdata(ctx, 0));
        if (!pattern) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[1]));
    const qsizetype length = sqlite3_value_bytes16(argv[1]) / 2;
    sqlite3_result_int(ctx, matchCompiled(pattern->chars, text, length) ? 1 : 0);
}

} // namespace

bool unicodeLike(const QString& pattern, const QString& text, QChar escape) {
    return matchCompiled(compile(foldedText(pattern), QChar(folded(escape.unicode()))),
                         reinterpret_cast<const char16_t*>(text.utf16()), text.size());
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

QString unicodeLikeFolded(const QString& text) {
    return foldedText(text);
}
