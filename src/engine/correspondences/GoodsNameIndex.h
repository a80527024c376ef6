#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWaitCondition>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThread;
class ThreadConnection;

// The goods catalog's names, folded as the picker's LIKE folds them, in memory: finding the goods whose
// name contains a text takes a pass over about 35 bytes per goods instead of reading the catalog, and the
// goods most like an invoice line's name are found through the words of the names. Immutable once built;
// a search holds the one it started on.
class GoodsNames {
public:
    // Goods are added in ascending NUMBER, with the values the statements compare.
    class Builder {
    public:
        Builder();
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        void add(qint64 number, const QVariant& name, const QVariant& close, const QVariant& kind);
        std::shared_ptr<const GoodsNames> finish();

    private:
        std::shared_ptr<GoodsNames> names_;
        std::vector<std::vector<quint32>> postings_; // by token id, in order of first sight
        std::vector<std::string> tokens_;
        struct TokenIds;
        std::unique_ptr<TokenIds> ids_;
    };

    int size() const { return int(numbers_.size()); }
    qint64 number(int goods) const { return numbers_[goods]; }
    // The highest NUMBER; 0 for an empty catalog.
    qint64 maxNumber() const { return numbers_.empty() ? 0 : numbers_.back(); }
    // Memory the index takes.
    qint64 bytes() const;

    // The goods whose name matches the LIKE pattern ('%' any run, '_' one character, case folded), not
    // closed (CLOSE < 1), of the kind when one is given: the rows of the picker's search statement, in
    // NUMBER order, read a part at a time.
    class Search {
    public:
        Search(std::shared_ptr<const GoodsNames> names, const QString& pattern, std::optional<qint64> kind);
        ~Search();
        // The NUMBERs of up to count more goods; fewer only at the end.
        std::vector<qint64> next(int count);
        bool atEnd() const { return next_ >= names_->size(); }

    private:
        struct Pattern;
        bool accepts(int goods) const;
        int nextCandidate(int from) const; // the next goods from `from` whose text holds the anchor

        std::shared_ptr<const GoodsNames> names_;
        std::unique_ptr<Pattern> pattern_;
        std::optional<qint64> kind_;
        int next_ = 0;
        size_t wide_ = 0; // the next of the names kept wide, by position
    };

    // The open goods whose names share the most words with the name (rarer words weigh more, the first
    // word most, a shared stem of a word less), best first; at most count. Ties: the shorter name, then
    // the lower NUMBER.
    std::vector<qint64> similar(const QString& name, int count) const;

private:
    enum Flag : quint8 { Open = 1, HasKind = 2, HasName = 4, Wide = 8 };

    std::vector<qint64> numbers_;
    std::vector<qint64> kinds_;
    std::vector<quint8> flags_;
    std::vector<quint8> tokenCounts_;
    // The folded names one byte per character, each ended by a 0 byte; name i at starts_[i].
    std::string text_;
    std::vector<quint32> starts_;
    // Names with a character the byte form lacks, folded, by goods position (ascending).
    std::vector<int> widePositions_;
    std::vector<QString> wideNames_;
    // The words of the names, sorted, each with the positions of the goods that have it.
    std::vector<std::string> tokens_;
    std::vector<quint32> postingStarts_;
    std::vector<quint32> postings_;
};

// Keeps a GoodsNames of the accounting database's catalog (mt37) up to date on a thread of its own,
// through a connection of its own, reading the catalog a short statement at a time so that no lock stays
// on the shop's database. Built when started; then every few seconds a check: on SQLite the database's
// change counter (nothing else when no other connection committed), then the number of goods and the
// highest NUMBER; goods added or removed make the index unusable (current() is null) until it is read
// again. Other changes (a rename, a closed goods) are caught by a quiet re-read at most every minute once
// the database changed, while the index in use stays usable.
class GoodsNameIndex : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int checkEveryMs = 5000;
        int rereadEveryMs = 60000; // a server's catalog is re-read five times less often
    };
    // The timing of indexes started from now on (tests shorten it).
    static Timing& timing();

    explicit GoodsNameIndex(QObject* parent = nullptr);
    ~GoodsNameIndex() override;

    // Starts building, on the window thread while the engine is open.
    void start();
    void stop();

    // The index, or null while it is built or known to be out of date.
    std::shared_ptr<const GoodsNames> current() const;
    // Asks for a check now instead of at the next interval.
    void checkNow();
    // True when the thread has done everything asked of it (built, checked) and waits.
    bool idle() const;
    // How long the last complete read took, in seconds (0 before one).
    double lastBuildSeconds() const;

signals:
    // current() changed: became usable, was replaced, or became unusable.
    void currentChanged();

private:
    void run();
    void check();
    bool build(); // false when stopped or failed
    void publish(std::shared_ptr<const GoodsNames> names);

    std::unique_ptr<ThreadConnection> connection_;
    QThread* thread_ = nullptr;
    Timing timing_;
    mutable QMutex mutex_;
    QWaitCondition wake_;
    bool stop_ = false;
    int asked_ = 0;
    bool working_ = false;
    std::shared_ptr<const GoodsNames> current_;
    double buildSeconds_ = 0;
    // Thread only.
    std::optional<qint64> readVersion_;
    bool changedSinceRead_ = false;
    QElapsedTimer sinceRead_;
};
