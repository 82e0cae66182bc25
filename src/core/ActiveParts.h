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
