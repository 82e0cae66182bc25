#pragma once
#include "core/Records.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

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
// again while they stand here, and the all-done test counts them as
// settled, so that a run with a missing article still ends. Each keeps its
// record, with the connections that were refused it, so that a connection
// joining the run later can be offered the ones it has not been refused.
class GivenUpParts {
public:
    bool contains(const QString& id) const { return ids_.count(id) != 0; }
    void add(const PartPtr& part)
    {
        if (!part || !ids_.insert(part->MessageID).second)
            return;
        ++perFile_[part->Filename.toCaseFolded()];
        parts_.push_back(part);
    }
    // A part known by its message-id and file name only.
    void add(const QString& id, const QString& filename)
    {
        auto part = std::make_shared<Part>();
        part->MessageID = id;
        part->Filename = filename;
        add(part);
    }
    // How many parts of the file were given up; names compare ignoring case,
    // as the queue's rows do.
    qint64 countFor(const QString& filename) const { return perFile_.value(filename.toCaseFolded(), 0); }
    // Takes out, in the order they were given up, the parts whose article
    // connection j has not been told is missing.
    std::vector<PartPtr> takeNotRefusedBy(qint64 j)
    {
        std::vector<PartPtr> taken;
        std::vector<PartPtr> kept;
        for (PartPtr& p : parts_) {
            if (std::find(p->NotFound.begin(), p->NotFound.end(), j) != p->NotFound.end()) {
                kept.push_back(std::move(p));
                continue;
            }
            ids_.erase(p->MessageID);
            const QString file = p->Filename.toCaseFolded();
            if (--perFile_[file] <= 0)
                perFile_.remove(file);
            taken.push_back(std::move(p));
        }
        parts_ = std::move(kept);
        return taken;
    }
    void clear()
    {
        ids_.clear();
        perFile_.clear();
        parts_.clear();
    }
    bool empty() const { return ids_.empty(); }

private:
    struct Hash {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    std::unordered_set<QString, Hash> ids_;
    QHash<QString, qint64> perFile_;
    std::vector<PartPtr> parts_;
};
