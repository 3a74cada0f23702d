#include "graph/storage/list_pool.h"

#include <algorithm>

namespace zub::storage {

namespace {

// Chunks double from 64 KB (heap) to 2 MB (a huge page where the system gives one): a small
// store stays small, a large one takes a fault per 2 MB.
constexpr size_t kFirstChunk = size_t{64} << 10;
constexpr size_t kMostChunk = size_t{2} << 20;

}  // namespace

ListPool& ListPool::operator=(ListPool&& o) noexcept {
  if (this != &o) {
    clear();
    std::copy(std::begin(o.free_), std::end(o.free_), std::begin(free_));
    std::fill(std::begin(o.free_), std::end(o.free_), nullptr);
    next_ = std::exchange(o.next_, nullptr);
    end_ = std::exchange(o.end_, nullptr);
    chunks_ = std::move(o.chunks_);
    o.chunks_.clear();
    chunk_bytes_ = std::exchange(o.chunk_bytes_, 0);
  }
  return *this;
}

void ListPool::clear() {
  std::fill(std::begin(free_), std::end(free_), nullptr);
  next_ = end_ = nullptr;
  chunks_.clear();
  chunk_bytes_ = 0;
}

ListEntry* ListPool::take_from_new_chunk(size_t bytes) {
  // What is left of the current chunk goes to the free lists of the classes it holds, largest
  // first, so no room is lost when the chunk changes.
  for (unsigned c = kClasses; c-- > 0 && next_ != end_;) {
    const size_t room = size_t{kRooms[c]} * sizeof(ListEntry);
    while (room <= static_cast<size_t>(end_ - next_)) {
      give(reinterpret_cast<ListEntry*>(next_), kRooms[c]);
      next_ += room;
    }
  }
  const size_t size =
      chunks_.empty() ? kFirstChunk : std::min(kMostChunk, 2 * chunks_.back().size());
  chunks_.reserve(chunks_.size() + 1);
  memory::PageBlock chunk(size);
  next_ = reinterpret_cast<char*>(chunk.data());
  end_ = next_ + size;
  chunk_bytes_ += size;
  chunks_.push_back(std::move(chunk));
  ListEntry* block = reinterpret_cast<ListEntry*>(next_);
  next_ += bytes;
  return block;
}

}  // namespace zub::storage
