// StoredText: a text too long to lie inside a stored value, kept in ONE heap block that holds its
// length and then its bytes. Making, copying and freeing it costs one allocation or one free (a
// boxed std::string cost two of each), and the text is read with no second pointer to follow.
//
// A text moved from holds no block; it may only be destroyed. Stored values never assign one
// text over another (they destroy and make anew), so there is no assignment.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace zub {

class StoredText {
 public:
  explicit StoredText(std::string_view text) : block_(make(text)) {}
  StoredText(const StoredText& other) : block_(make(other.view())) {}
  StoredText(StoredText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  StoredText& operator=(const StoredText&) = delete;
  StoredText& operator=(StoredText&&) = delete;
  ~StoredText() {
    // Unsized: not every compiler we build with declares the sized form by default.
    if (block_ != nullptr) ::operator delete(block_);
  }

  std::string_view view() const {
    return {reinterpret_cast<const char*>(block_ + 1), block_->size};
  }

 private:
  struct Header {
    size_t size;
  };

  static Header* make(std::string_view text) {
    auto* header = ::new (::operator new(sizeof(Header) + text.size())) Header{text.size()};
    if (!text.empty()) std::memcpy(header + 1, text.data(), text.size());
    return header;
  }

  Header* block_;
};

}  // namespace zub
