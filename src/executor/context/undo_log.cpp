#include "executor/context/undo_log.h"

namespace zub {

namespace {

// Up to 1 MiB of empty chunks per thread, kept for the next query's journal.
constexpr size_t kPooledChunks = 64;

std::vector<std::vector<UndoEntry>>& pool() {
  thread_local std::vector<std::vector<UndoEntry>> chunks;
  return chunks;
}

}  // namespace

std::vector<UndoEntry> UndoLog::take_chunk() {
  std::vector<std::vector<UndoEntry>>& p = pool();
  if (p.capacity() < kPooledChunks) p.reserve(kPooledChunks);
  if (!p.empty()) {
    std::vector<UndoEntry> chunk = std::move(p.back());
    p.pop_back();
    return chunk;
  }
  std::vector<UndoEntry> chunk;
  chunk.reserve(kChunk);
  return chunk;
}

void UndoLog::give_back(std::vector<UndoEntry>&& chunk) noexcept {
  chunk.clear();
  std::vector<std::vector<UndoEntry>>& p = pool();
  // The pool's room was reserved by take_chunk, so this never allocates.
  if (p.size() < p.capacity()) p.push_back(std::move(chunk));
}

void UndoLog::clear() noexcept {
  for (std::vector<UndoEntry>& chunk : chunks_) give_back(std::move(chunk));
  chunks_.clear();
  size_ = 0;
  extendable_ = false;
}

UndoLog::~UndoLog() {
  clear();
  if (next_.capacity() > 0) give_back(std::move(next_));
}

}  // namespace zub
