#include "engine/correspondences/GoodsNameIndex.h"

#include "platform/database/EngineError.h"
#include "platform/database/ThreadConnection.h"
#include "platform/database/UnicodeLike.h"

#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// A folded character's byte in the index (-1: none, the name is kept wide). ASCII stays itself (0 ends a
// name, so a name holding it is kept wide); then the Cyrillic block а…џ, the marks of goods names, and
// the Latin-1 letters. One character is one byte, so '_' still matches exactly one.
constexpr int kCyrillicBase = 0x80;
constexpr int kMarksBase = 0xB0;
constexpr int kLatinBase = 0xD0;
constexpr char16_t kMarks[] = {u'«', u'»', u'№', u'–', u'—',      u'‘',   u'’', u'‚', u'“', u'”', u'„',
                               u'…', u'°', u'×', u'±', u'·',      u'•',   u'€', u'‰', u'²', u'³', u'½',
                               u'¼', u'¾', u'‑', u'−', u'\u00A0', u'₽', u'™', u'®', u'©'};
static_assert(std::size(kMarks) <= kLatinBase - kMarksBase);

const std::array<qint16, 65536>& byteTable() {
    static const std::array<qint16, 65536> table = [] {
        std::array<qint16, 65536> t;
        t.fill(-1);
        for (int c = 1; c < 0x80; ++c)
            t[c] = qint16(c);
        for (int c = 0x430; c <= 0x45F; ++c)
            t[c] = qint16(kCyrillicBase + c - 0x430);
        for (size_t i = 0; i < std::size(kMarks); ++i)
            t[kMarks[i]] = qint16(kMarksBase + int(i));
        for (int c = 0xDF; c <= 0xFE; ++c)
            t[c] = qint16(kLatinBase + c - 0xDF);
        return t;
    }();
    return table;
}

// The folded text in bytes; false when a character has none.
bool toBytes(const QString& folded, std::string& out) {
    const auto& table = byteTable();
    out.clear();
    out.reserve(size_t(folded.size()));
    for (QChar c : folded) {
        const int b = table[c.unicode()];
        if (b < 0)
            return false;
        out.push_back(char(b));
    }
    return true;
}

bool isLetter(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= kCyrillicBase && b < kMarksBase) ||
           (b >= kLatinBase && b <= kLatinBase + 0x1F && b != kLatinBase + (0xF7 - 0xDF));
}
bool isDigit(unsigned char b) {
    return b >= '0' && b <= '9';
}

struct Token {
    std::string text;
    bool number = false;
};

// The words of a name in byte form: runs of letters, and numbers with a decimal comma or point inside
// ("0,5"). Wide characters (-1 in the table) separate words.
std::vector<Token> tokensOf(const QString& folded) {
    const auto& table = byteTable();
    std::vector<Token> out;
    Token current;
    auto end = [&] {
        if (!current.text.empty())
            out.push_back(std::move(current));
        current = {};
    };
    const qsizetype n = folded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int b = table[folded[i].unicode()];
        const unsigned char u = b < 0 ? 0 : (unsigned char)b;
        if (b >= 0 && isLetter(u)) {
            if (current.number)
                end();
            current.text.push_back(char(u));
        } else if (b >= 0 && isDigit(u)) {
            if (!current.number)
                end();
            current.number = true;
            current.text.push_back(char(u));
        } else if (b >= 0 && (u == ',' || u == '.') && current.number && i + 1 < n &&
                   table[folded[i + 1].unicode()] >= '0' && table[folded[i + 1].unicode()] <= '9') {
            current.text.push_back(',');
        } else {
            end();
        }
    }
    end();
    return out;
}

// NAME LIKE '%text%' and CLOSE<1 and TVID=k as SQLite compares the values read.
bool isOpen(const QVariant& close) {
    if (close.isNull())
        return false;
    bool ok = false;
    const double v = close.toDouble(&ok);
    return ok && v < 1; // a text that is no number sorts after every number
}

} // namespace

struct GoodsNames::Builder::TokenIds {
    std::unordered_map<std::string, quint32> ids;
};

GoodsNames::Builder::Builder() : names_(std::make_shared<GoodsNames>()), ids_(std::make_unique<TokenIds>()) {}

GoodsNames::Builder::~Builder() = default;

void GoodsNames::Builder::add(qint64 number, const QVariant& name, const QVariant& close,
                              const QVariant& kind) {
    GoodsNames& n = *names_;
    const quint32 position = quint32(n.numbers_.size());
    n.numbers_.push_back(number);
    quint8 flags = 0;
    if (isOpen(close))
        flags |= Open;
    bool kindOk = false;
    const qint64 k = kind.isNull() ? 0 : kind.toLongLong(&kindOk);
    if (kindOk)
        flags |= HasKind;
    n.kinds_.push_back(kindOk ? k : 0);
    n.starts_.push_back(quint32(n.text_.size()));
    quint8 tokenCount = 0;
    if (!name.isNull()) {
        flags |= HasName;
        const QString folded = unicodeLikeFolded(name.toString());
        std::string bytes;
        if (toBytes(folded, bytes)) {
            n.text_ += bytes;
        } else {
            flags |= Wide;
            n.widePositions_.push_back(int(position));
            n.wideNames_.push_back(folded);
        }
        for (Token& t : tokensOf(folded)) {
            auto [it, added] = ids_->ids.try_emplace(t.text, quint32(tokens_.size()));
            if (added) {
                tokens_.push_back(t.text);
                postings_.emplace_back();
            }
            std::vector<quint32>& list = postings_[it->second];
            if (list.empty() || list.back() != position) {
                list.push_back(position);
                tokenCount = quint8(std::min(255, tokenCount + 1));
            }
        }
    }
    n.text_.push_back('\0');
    n.flags_.push_back(flags);
    n.tokenCounts_.push_back(tokenCount);
}

std::shared_ptr<const GoodsNames> GoodsNames::Builder::finish() {
    GoodsNames& n = *names_;
    n.starts_.push_back(quint32(n.text_.size()));
    std::vector<quint32> order(tokens_.size());
    for (quint32 i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) { return tokens_[a] < tokens_[b]; });
    size_t total = 0;
    for (const auto& list : postings_)
        total += list.size();
    n.tokens_.reserve(order.size());
    n.postingStarts_.reserve(order.size() + 1);
    n.postings_.reserve(total);
    for (quint32 id : order) {
        n.tokens_.push_back(std::move(tokens_[id]));
        n.postingStarts_.push_back(quint32(n.postings_.size()));
        n.postings_.insert(n.postings_.end(), postings_[id].begin(), postings_[id].end());
        std::vector<quint32>().swap(postings_[id]);
    }
    n.postingStarts_.push_back(quint32(n.postings_.size()));
    n.text_.shrink_to_fit();
    for (auto* v : {&n.numbers_, &n.kinds_})
        v->shrink_to_fit();
    std::shared_ptr<const GoodsNames> done = std::move(names_);
    names_ = std::make_shared<GoodsNames>();
    return done;
}

qint64 GoodsNames::bytes() const {
    qint64 b = qint64(numbers_.capacity() + kinds_.capacity()) * 8 + qint64(flags_.capacity()) +
               qint64(tokenCounts_.capacity()) + qint64(text_.capacity()) + qint64(starts_.capacity()) * 4 +
               qint64(postingStarts_.capacity() + postings_.capacity()) * 4 +
               qint64(widePositions_.capacity()) * 4;
    for (const QString& w : wideNames_)
        b += w.capacity() * 2 + 32;
    for (const std::string& t : tokens_)
        b += qint64(sizeof(std::string) + (t.size() > 15 ? t.capacity() : 0));
    return b;
}

// The pattern split at '%' into pieces that must follow one another; in a piece -1 is '_'. Both ends of
// the picker's pattern are '%', so a name matches when the pieces are found in order, each as early as
// it can be.
struct GoodsNames::Search::Pattern {
    std::vector<std::vector<int>> narrow; // in bytes; empty when a literal has no byte
    std::vector<std::vector<int>> wide;   // in folded UTF-16 units
    bool narrowPossible = true;
    std::string anchor; // the longest run of literal bytes, searched for first
    bool anchoredAtBothEnds = true;
};

namespace {

template <class Unit>
bool matchPieces(const Unit* t, size_t n, const std::vector<std::vector<int>>& pieces, bool anchoredEnds) {
    if (!anchoredEnds) {
        // Not the picker's '%…%': no shortcut, the LIKE's own match.
        return false;
    }
    size_t pos = 0;
    for (const std::vector<int>& piece : pieces) {
        if (piece.empty())
            continue;
        bool found = false;
        for (size_t s = pos; s + piece.size() <= n; ++s) {
            size_t k = 0;
            while (k < piece.size() && (piece[k] < 0 || piece[k] == int(t[s + k])))
                ++k;
            if (k == piece.size()) {
                pos = s + piece.size();
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

GoodsNames::Search::Search(std::shared_ptr<const GoodsNames> names, const QString& pattern,
                           std::optional<qint64> kind)
    : names_(std::move(names)), pattern_(std::make_unique<Pattern>()), kind_(kind) {
    const QString folded = unicodeLikeFolded(pattern);
    Pattern& p = *pattern_;
    p.anchoredAtBothEnds = folded.startsWith(u'%') && folded.endsWith(u'%');
    const auto& table = byteTable();
    for (const QString& piece : folded.split(u'%')) {
        std::vector<int> narrow, wide;
        std::string run;
        for (QChar c : piece) {
            if (c == u'_') {
                narrow.push_back(-1);
                wide.push_back(-1);
                run.clear();
                continue;
            }
            wide.push_back(c.unicode());
            const int b = table[c.unicode()];
            if (b < 0)
                p.narrowPossible = false;
            narrow.push_back(b);
            run.push_back(char(b));
            if (run.size() > p.anchor.size())
                p.anchor = run;
        }
        p.narrow.push_back(std::move(narrow));
        p.wide.push_back(std::move(wide));
    }
}

GoodsNames::Search::~Search() = default;

bool GoodsNames::Search::accepts(int goods) const {
    const GoodsNames& n = *names_;
    const quint8 f = n.flags_[goods];
    if (!(f & Open) || !(f & HasName))
        return false;
    if (kind_ && (!(f & HasKind) || n.kinds_[goods] != *kind_))
        return false;
    if (f & Wide) {
        const auto it = std::lower_bound(n.widePositions_.begin(), n.widePositions_.end(), goods);
        const QString& name = n.wideNames_[size_t(it - n.widePositions_.begin())];
        return matchPieces(reinterpret_cast<const char16_t*>(name.utf16()), size_t(name.size()),
                           pattern_->wide, pattern_->anchoredAtBothEnds);
    }
    if (!pattern_->narrowPossible)
        return false;
    const char* t = n.text_.data() + n.starts_[goods];
    const size_t len = n.starts_[goods + 1] - n.starts_[goods] - 1;
    return matchPieces(reinterpret_cast<const unsigned char*>(t), len, pattern_->narrow,
                       pattern_->anchoredAtBothEnds);
}

int GoodsNames::Search::nextCandidate(int from) const {
    const GoodsNames& n = *names_;
    if (from >= n.size() || !pattern_->narrowPossible)
        return n.size();
    const std::string& anchor = pattern_->anchor;
    if (anchor.empty())
        return from;
    const char* begin = n.text_.data();
    const char* at = begin + n.starts_[from];
    const char* end = begin + n.text_.size();
    const void* hit = memmem(at, size_t(end - at), anchor.data(), anchor.size());
    if (!hit)
        return n.size();
    const quint32 offset = quint32(static_cast<const char*>(hit) - begin);
    return int(std::upper_bound(n.starts_.begin(), n.starts_.end(), offset) - n.starts_.begin()) - 1;
}

std::vector<qint64> GoodsNames::Search::next(int count) {
    const GoodsNames& n = *names_;
    std::vector<qint64> out;
    while (int(out.size()) < count && next_ < n.size()) {
        const int candidate = nextCandidate(next_);
        // Names kept wide lie outside the byte text: they are tried in their turn.
        while (wide_ < n.widePositions_.size() && n.widePositions_[wide_] <= candidate &&
               int(out.size()) < count) {
            const int w = n.widePositions_[wide_++];
            if (w >= next_ && accepts(w))
                out.push_back(n.numbers_[w]);
            next_ = std::max(next_, w + 1);
        }
        if (int(out.size()) >= count)
            break;
        if (candidate >= n.size()) {
            next_ = n.size();
            break;
        }
        if (!(n.flags_[candidate] & Wide) && accepts(candidate))
            out.push_back(n.numbers_[candidate]);
        next_ = candidate + 1;
    }
    return out;
}

std::vector<qint64> GoodsNames::similar(const QString& name, int count) const {
    const int n = size();
    if (n == 0 || count <= 0)
        return {};
    std::vector<Token> query = tokensOf(unicodeLikeFolded(name));
    std::vector<float> score(size_t(n), 0.0f);
    std::vector<quint16> creditedFor(size_t(n), 0);
    std::vector<int> touched;
    const auto idf = [&](quint32 df) {
        return float(std::log(1.0 + double(n) / double(std::max<quint32>(df, 1))));
    };
    const auto df = [&](size_t token) { return postingStarts_[token + 1] - postingStarts_[token]; };
    bool firstWord = true;
    std::vector<std::string> seen;
    quint16 word = 0;
    for (const Token& q : query) {
        const bool leading = !q.number && firstWord;
        if (!q.number)
            firstWord = false;
        if (std::find(seen.begin(), seen.end(), q.text) != seen.end())
            continue;
        seen.push_back(q.text);
        ++word;
        // The name's first word says what the goods is; a size, a count or a unit ("г", "л") says less.
        const bool minor = q.number || q.text.size() == 1;
        const float weight = (leading ? 2.0f : 1.0f) * (minor ? 0.5f : 1.0f);
        // The word itself, then (a word of three letters or more) the words sharing its first letters:
        // a stem ("сыр", "сырок") or an abbreviation ("паст." for "пастеризованное"), weighing half and
        // as rare as all of them together.
        std::vector<std::pair<float, size_t>> matches;
        const auto exact = std::lower_bound(tokens_.begin(), tokens_.end(), q.text);
        if (exact != tokens_.end() && *exact == q.text) {
            const size_t token = size_t(exact - tokens_.begin());
            matches.push_back({weight * idf(df(token)), token});
        }
        if (!q.number && q.text.size() >= 3) {
            const std::string stem = q.text.substr(0, std::min<size_t>(q.text.size(), 5));
            std::vector<size_t> stemmed;
            quint32 together = 0;
            for (auto it = std::lower_bound(tokens_.begin(), tokens_.end(), stem);
                 it != tokens_.end() && it->compare(0, stem.size(), stem) == 0; ++it) {
                together += df(size_t(it - tokens_.begin()));
                if (*it != q.text)
                    stemmed.push_back(size_t(it - tokens_.begin()));
            }
            for (size_t token : stemmed)
                matches.push_back({0.5f * weight * idf(together), token});
        }
        std::sort(matches.begin(), matches.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [credit, token] : matches) {
            for (quint32 i = postingStarts_[token]; i < postingStarts_[token + 1]; ++i) {
                const quint32 goods = postings_[i];
                if (creditedFor[goods] == word || !(flags_[goods] & Open))
                    continue;
                if (score[goods] == 0.0f)
                    touched.push_back(int(goods));
                creditedFor[goods] = word;
                score[goods] += credit;
            }
        }
    }
    const auto better = [&](int a, int b) {
        if (score[size_t(a)] != score[size_t(b)])
            return score[size_t(a)] > score[size_t(b)];
        if (tokenCounts_[size_t(a)] != tokenCounts_[size_t(b)])
            return tokenCounts_[size_t(a)] < tokenCounts_[size_t(b)];
        return a < b;
    };
    const size_t k = std::min(touched.size(), size_t(count));
    std::partial_sort(touched.begin(), touched.begin() + qsizetype(k), touched.end(), better);
    std::vector<qint64> out;
    out.reserve(k);
    for (size_t i = 0; i < k; ++i)
        out.push_back(numbers_[size_t(touched[i])]);
    return out;
}

// The index kept up to date.

GoodsNameIndex::Timing& GoodsNameIndex::timing() {
    static Timing t;
    return t;
}

GoodsNameIndex::GoodsNameIndex(QObject* parent) : QObject(parent) {}

GoodsNameIndex::~GoodsNameIndex() {
    stop();
}

void GoodsNameIndex::start() {
    if (thread_)
        return;
    timing_ = timing();
    connection_ = std::make_unique<ThreadConnection>(Store::Accounting);
    {
        QMutexLocker lock(&mutex_);
        stop_ = false;
        working_ = true;
    }
    thread_ = QThread::create([this] { run(); });
    // Not idle priority: a thread starved in the middle of a statement would keep its read lock on the
    // shop's database for as long as it waits.
    thread_->start(QThread::LowPriority);
}

void GoodsNameIndex::stop() {
    if (!thread_)
        return;
    {
        QMutexLocker lock(&mutex_);
        stop_ = true;
        wake_.wakeAll();
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    connection_.reset();
    QMutexLocker lock(&mutex_);
    working_ = false;
    asked_ = 0;
    current_.reset(); // a stopped index is not kept up to date
}

std::shared_ptr<const GoodsNames> GoodsNameIndex::current() const {
    QMutexLocker lock(&mutex_);
    return current_;
}

void GoodsNameIndex::checkNow() {
    QMutexLocker lock(&mutex_);
    if (!thread_)
        return;
    ++asked_;
    wake_.wakeAll();
}

bool GoodsNameIndex::idle() const {
    QMutexLocker lock(&mutex_);
    return !working_ && asked_ == 0;
}

double GoodsNameIndex::lastBuildSeconds() const {
    QMutexLocker lock(&mutex_);
    return buildSeconds_;
}

void GoodsNameIndex::publish(std::shared_ptr<const GoodsNames> names) {
    {
        QMutexLocker lock(&mutex_);
        if (current_ == names)
            return;
        current_ = std::move(names);
    }
    QMetaObject::invokeMethod(
        this, [this] { emit currentChanged(); }, Qt::QueuedConnection);
}

void GoodsNameIndex::run() {
    build();
    for (;;) {
        {
            QMutexLocker lock(&mutex_);
            working_ = false;
            if (!stop_ && asked_ == 0)
                wake_.wait(&mutex_, QDeadlineTimer(timing_.checkEveryMs));
            if (stop_)
                break;
            asked_ = 0;
            working_ = true;
        }
        check();
    }
    connection_->close(); // on the thread that opened it
}

void GoodsNameIndex::check() {
    try {
        const std::optional<qint64> version = connection_->changeCounter();
        if (current() && version && version == readVersion_ && !changedSinceRead_)
            return; // nobody committed anything since the catalog was read
        if (version != readVersion_)
            changedSinceRead_ = true;
        readVersion_ = version;
        qint64 count = -1, highest = 0;
        connection_->select(QStringLiteral("select count(*), max(NUMBER) from mt37 where NUMBER is not null"),
                            {}, [&](const QVariantList& row) {
                                count = row.value(0).toLongLong();
                                highest = row.value(1).toLongLong();
                                return false;
                            });
        const std::shared_ptr<const GoodsNames> names = current();
        if (!names || count != names->size() || highest != names->maxNumber()) {
            // Goods came or went: the index would miss some or offer some no longer there.
            publish(nullptr);
            build();
            return;
        }
        const int reread = version ? timing_.rereadEveryMs : timing_.rereadEveryMs * 5;
        if ((changedSinceRead_ || !version) && sinceRead_.isValid() && sinceRead_.elapsed() >= reread)
            build(); // renames and closed goods: the index in use stays until the new one is read
    } catch (const EngineError&) {
        // The catalog could not be read now (busy, the server away): the picker reads it through its
        // statement meanwhile, and the next check tries again.
        publish(nullptr);
        readVersion_.reset();
    }
}

bool GoodsNameIndex::build() {
    constexpr int kRowsPerStatement = 5000;
    QElapsedTimer clock;
    clock.start();
    try {
        readVersion_ = connection_->changeCounter();
        GoodsNames::Builder builder;
        std::optional<qint64> after;
        for (;;) {
            int read = 0;
            // Each part is one short statement, finished before the next: no lock stays on the catalog.
            // The first has no lower bound (a server types the bound as the column, whose range it may
            // not reach).
            const QString statement =
                QStringLiteral("select NUMBER, NAME, CLOSE, TVID from mt37 where %1 ORDER BY NUMBER LIMIT %2")
                    .arg(after ? QStringLiteral("NUMBER > ?") : QStringLiteral("NUMBER is not null"))
                    .arg(kRowsPerStatement);
            connection_->select(statement, after ? QVariantList{*after} : QVariantList{},
                                [&](const QVariantList& row) {
                                    after = row[0].toLongLong();
                                    builder.add(*after, row[1], row[2], row[3]);
                                    ++read;
                                    return true;
                                });
            {
                QMutexLocker lock(&mutex_);
                if (stop_)
                    return false;
            }
            if (read < kRowsPerStatement)
                break;
        }
        std::shared_ptr<const GoodsNames> names = builder.finish();
        {
            QMutexLocker lock(&mutex_);
            buildSeconds_ = double(clock.nsecsElapsed()) / 1e9;
        }
        changedSinceRead_ = false;
        sinceRead_.restart();
        publish(std::move(names));
        return true;
    } catch (const EngineError&) {
        publish(nullptr);
        readVersion_.reset();
        return false;
    }
}
