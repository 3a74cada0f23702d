// UndoEntry: one recorded store change with what its inverse needs; UndoLog: the stack of them
// that JournaledStore keeps for one query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "graph/storage/graph_backend.h"
#include "result/interrupt.h"

namespace zub {

// One recorded change, holding what its inverse needs.
struct UndoEntry {
  // Inverted by deleting the node (anything attached to it later was undone before). A run of
  // creations with consecutive ids is one entry (ids id .. id + count - 1), undone newest first
  // one id at a time, exactly as one entry per creation would be.
  struct NodeCreated {
    NodeId id;
    uint64_t count = 1;
  };
  // Also a relationship put back by restore_removed_relationship.
  struct RelationshipCreated {
    RelationshipId id;
    uint64_t count = 1;
  };
  // The removed node with the relationships that went with it and their chain positions.
  struct NodeDeleted {
    RemovedNode removed;
  };
  struct RelationshipDeleted {
    RemovedRelationship removed;
  };
  // A key set or removed: without an old value the key was new and is removed again; otherwise
  // the old value goes back at `position` (where a removed key stood; a set key kept its place).
  struct NodePropertyChanged {
    NodeId id;
    std::string key;
    std::optional<PropertyValue> old_value;
    size_t position;
  };
  struct RelationshipPropertyChanged {
    RelationshipId id;
    std::string key;
    std::optional<PropertyValue> old_value;
    size_t position;
  };
  // Only recorded when the node did not carry the label (it went to the end of the labels).
  struct LabelAdded {
    NodeId id;
    std::string label;
  };
  struct LabelRemoved {
    NodeId id;
    std::string label;
    size_t position;
  };
  // SET n = map: the whole old map.
  struct NodePropertiesReplaced {
    NodeId id;
    PropertyMap old_properties;
  };
  struct RelationshipPropertiesReplaced {
    RelationshipId id;
    PropertyMap old_properties;
  };
  // A node put back with its relationships: inverted by deleting those in the order they were
  // listed, then the node, so the vacated slots stack up as before.
  struct NodeRestored {
    NodeId id;
    std::vector<RelationshipId> relationships;
  };
  enum class SchemaKind : uint8_t {
    IndexCreated,
    IndexDropped,
    ConstraintCreated,
    ConstraintDropped
  };
  // A constraint brings an index with it: `had_index` says whether the pair had an explicit index
  // before the change, so undoing the constraint change puts that back too.
  struct SchemaChanged {
    SchemaKind kind;
    std::string label;
    std::string key;
    bool had_index;
  };

  using Change = std::variant<NodeCreated, RelationshipCreated, NodeDeleted, RelationshipDeleted,
                              NodePropertyChanged, RelationshipPropertyChanged, LabelAdded,
                              LabelRemoved, NodePropertiesReplaced, RelationshipPropertiesReplaced,
                              NodeRestored, SchemaChanged>;
  Change change;

  template <class Kind, class... Fields>
  explicit UndoEntry(std::in_place_type_t<Kind> kind, Fields&&... fields)
      : change(kind, std::forward<Fields>(fields)...) {}

  // "the creation of node 3", "the removal of property 'age' of relationship 7", ... (of the
  // newest change an entry of several holds).
  std::string describe() const;
  // Forgets the newest change the entry holds; true when none is left.
  bool drop_newest() noexcept {
    if (auto* run = std::get_if<NodeCreated>(&change); run != nullptr && run->count > 1) {
      --run->count;
      return false;
    }
    if (auto* run = std::get_if<RelationshipCreated>(&change); run != nullptr && run->count > 1) {
      --run->count;
      return false;
    }
    return true;
  }
};

// Entries move between chunks and are pushed after the store has changed: neither may throw.
static_assert(std::is_nothrow_move_constructible_v<UndoEntry>);

// A stack of entries kept in fixed-size chunks: growing never moves an entry. Emptied chunks go
// to a small per-thread pool and serve the next journal, so a query's journal costs no fresh pages
// (which a large vector, freed and trimmed after every query, would fault in again each time).
class UndoLog {
 public:
  UndoLog() = default;
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;
  ~UndoLog();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Makes sure the next emplace() needs no allocation. May throw.
  void reserve_one() {
    poll_interrupt();  // every change to a store passes here first
    if (!chunks_.empty() && chunks_.back().size() < kChunk) return;
    if (chunks_.size() == chunks_.capacity())
      chunks_.reserve(chunks_.empty() ? 8 : chunks_.size() * 2);
    if (next_.capacity() < kChunk) next_ = take_chunk();
  }
  // Only after reserve_one(), with fields that are moved in.
  template <class Kind, class... Fields>
  Kind& emplace(Fields&&... fields) noexcept {
    static_assert(std::is_nothrow_constructible_v<Kind, Fields&&...>);
    if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.push_back(std::move(next_));
    UndoEntry& entry =
        chunks_.back().emplace_back(std::in_place_type<Kind>, std::forward<Fields>(fields)...);
    ++size_;
    extendable_ = true;
    return *std::get_if<Kind>(&entry.change);
  }
  // Records the creation of `id` in the newest entry when that entry holds the creations just
  // before it (of the same kind, ids one apart, no mark taken since): a large CREATE costs one
  // entry, not one per record. False when a new entry is needed.
  template <class Kind>
  bool extend(uint64_t id) noexcept {
    if (!extendable_) return false;
    Kind* run = std::get_if<Kind>(&back().change);
    if (run == nullptr || run->id + run->count != id) return false;
    ++run->count;
    return true;
  }
  // A mark is about to be taken at size(): later changes start a new entry.
  void seal() noexcept { extendable_ = false; }
  UndoEntry& back() { return chunks_.back().back(); }
  void pop_back() noexcept {
    extendable_ = false;
    chunks_.back().pop_back();
    --size_;
    if (chunks_.back().empty()) {
      give_back(std::move(chunks_.back()));
      chunks_.pop_back();
    }
  }
  void clear() noexcept;

  static constexpr size_t kChunk = 128;

 private:
  static std::vector<UndoEntry> take_chunk();
  static void give_back(std::vector<UndoEntry>&& chunk) noexcept;

  std::vector<std::vector<UndoEntry>> chunks_;  // all full but the last, none empty
  std::vector<UndoEntry> next_;                 // empty; the next chunk once it has capacity
  size_t size_ = 0;
  bool extendable_ = false;  // whether extend() may add to the newest entry
};

}  // namespace zub
