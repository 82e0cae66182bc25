#pragma once
#include <QHash>
#include <QString>

#include <unordered_set>

// The message-ids of every part that is stacked or being fetched. Searched
// by value on every part, so it is kept as a hash set.
class ActivePartList {
public:
    bool contains(const QString& id) const { return ids_.count(id) != 0; }
    void add(const QString& id) { ids_.insert(id); }
    // True when the id was there.
    bool remove(const QString& id) { return ids_.erase(id) != 0; }
    void clear() { ids_.clear(); }
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

private:
    struct Hash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    std::unordered_set<QString, Hash> ids_;
};

// The parts a download run has given up because every switched-on
// connection was told the article does not exist. They are not stacked
// again before the next Start, and the all-done test counts them as
// settled, so that a run with a missing article still ends.
class GivenUpParts {
public:
    bool contains(const QString& id) const { return ids_.count(id) != 0; }
    void add(const QString& id, const QString& filename)
    {
        if (ids_.insert(id).second)
            ++perFile_[filename.toCaseFolded()];
    }
    // How many parts of the file were given up; names compare ignoring case,
    // as the queue's rows do.
    qint64 countFor(const QString& filename) const { return perFile_.value(filename.toCaseFolded(), 0); }
    void clear()
    {
        ids_.clear();
        perFile_.clear();
    }
    bool empty() const { return ids_.empty(); }

private:
    struct Hash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    std::unordered_set<QString, Hash> ids_;
    QHash<QString, qint64> perFile_;
};
