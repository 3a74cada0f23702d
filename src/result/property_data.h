// PropertyData: the payload of a stored value, 16 bytes. The last byte says which of the 15 kinds
// it holds; the kinds wider than a word are boxed, except a string: one of at most 15 bytes lies
// in place in the first 15 bytes (its length is in the last), a longer one in a StoredText, one
// heap block with its length and bytes. Names, codes and other short texts, the commonest stored
// strings, thus cost no allocation of their own, and a longer text costs one.
//
// Alternative I is `PropertyAlternative<I>` (a T, or a Box<T> for a wide kind); the string
// alternative is read and written only as text (`string()`, `set_string`).
// `visit(f)` calls f with the unboxed payload, a string as std::string_view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/box.h"
#include "base/interned.h"
#include "result/ordered_map.h"
#include "result/stored_extended.h"
#include "result/stored_text.h"
#include "result/temporal.h"

namespace zub {

class PropertyValue;
using PropertyList = std::vector<PropertyValue>;
// Stored maps hold their keys as shared names: one pointer per entry however long the key.
using PropertyMap = OrderedMap<PropertyValue, storage::Name>;

using PropertyAlternatives =
    std::tuple<std::monostate, bool, int64_t, double, StoredText, Box<PropertyList>, PropertyMap,
               DateValue, Box<TimeValue>, LocalTimeValue, Box<DateTimeValue>,
               Box<LocalDateTimeValue>, Box<DurationValue>, Box<StoredExtendedDate>,
               Box<StoredExtendedLocalDateTime>>;
template <size_t I>
using PropertyAlternative = std::tuple_element_t<I, PropertyAlternatives>;
inline constexpr size_t kPropertyKindCount = std::tuple_size_v<PropertyAlternatives>;

class PropertyData {
 public:
  static constexpr size_t kStringIndex = 4;
  static constexpr size_t kInlineStringBytes = 15;

  PropertyData() noexcept = default;
  PropertyData(const PropertyData& other) {
    if (other.owns_nothing()) {
      std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    } else {
      copy_owned(other);
    }
  }
  PropertyData(PropertyData&& other) noexcept { take(other); }
  PropertyData& operator=(const PropertyData& other) {
    if (this != &other) {
      PropertyData copy(other);
      reset();
      take(copy);
    }
    return *this;
  }
  PropertyData& operator=(PropertyData&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  ~PropertyData() { reset(); }

  size_t index() const { return tag_ >= kShortString ? kStringIndex : tag_; }

  template <size_t I>
  PropertyAlternative<I>* get_if() {
    static_assert(I != kStringIndex, "strings are read as text");
    return tag_ == I ? std::launder(reinterpret_cast<PropertyAlternative<I>*>(bytes_)) : nullptr;
  }
  template <size_t I>
  const PropertyAlternative<I>* get_if() const {
    return const_cast<PropertyData*>(this)->get_if<I>();
  }
  // Replaces the payload with alternative I made of `args`.
  template <size_t I, class... A>
  PropertyAlternative<I>& emplace(A&&... args) {
    static_assert(I != kStringIndex, "strings are set as text");
    reset();
    auto* p = ::new (static_cast<void*>(bytes_)) PropertyAlternative<I>(std::forward<A>(args)...);
    tag_ = I;
    return *p;
  }

  // The text of a string payload (the caller checked the kind).
  std::string_view string() const {
    if (tag_ >= kShortString)
      return {reinterpret_cast<const char*>(bytes_), size_t(tag_ - kShortString)};
    return at<kStringIndex>().view();
  }
  // `s` must not be this value's own text (the old payload goes first).
  void set_string(std::string_view s) {
    reset();
    if (s.size() <= kInlineStringBytes) {
      if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
      tag_ = static_cast<uint8_t>(kShortString + s.size());
    } else {
      ::new (static_cast<void*>(bytes_)) StoredText(s);
      tag_ = kStringIndex;
    }
  }

  // Calls f with the payload unboxed (a string as std::string_view); every call returns one type.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return const_cast<PropertyData*>(this)->visit_impl<const PropertyData>(f);
  }
  template <class F>
  decltype(auto) visit(F&& f) {
    return visit_impl<PropertyData>(f);
  }

 private:
  // Tags at or above this one mark a string in place, of length tag - kShortString.
  static constexpr uint8_t kShortString = 16;

  // The kinds that own memory (a box or a map); a byte copy duplicates any other.
  static constexpr uint32_t kOwning = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 8 | 0x7Cu << 8;
  bool owns_nothing() const { return ((kOwning >> tag_) & 1u) == 0; }

  template <size_t I>
  PropertyAlternative<I>& at() {
    return *std::launder(reinterpret_cast<PropertyAlternative<I>*>(bytes_));
  }
  template <size_t I>
  const PropertyAlternative<I>& at() const {
    return *std::launder(reinterpret_cast<const PropertyAlternative<I>*>(bytes_));
  }

  // Calls f(std::integral_constant<size_t, I>) for the alternative the tag names, string in place
  // included (as I = kStringIndex).
  template <class F>
  static decltype(auto) dispatch(size_t i, F&& f) {
    switch (i) {
      case 0:
        return f(std::integral_constant<size_t, 0>{});
      case 1:
        return f(std::integral_constant<size_t, 1>{});
      case 2:
        return f(std::integral_constant<size_t, 2>{});
      case 3:
        return f(std::integral_constant<size_t, 3>{});
      case 4:
        return f(std::integral_constant<size_t, 4>{});
      case 5:
        return f(std::integral_constant<size_t, 5>{});
      case 6:
        return f(std::integral_constant<size_t, 6>{});
      case 7:
        return f(std::integral_constant<size_t, 7>{});
      case 8:
        return f(std::integral_constant<size_t, 8>{});
      case 9:
        return f(std::integral_constant<size_t, 9>{});
      case 10:
        return f(std::integral_constant<size_t, 10>{});
      case 11:
        return f(std::integral_constant<size_t, 11>{});
      case 12:
        return f(std::integral_constant<size_t, 12>{});
      case 13:
        return f(std::integral_constant<size_t, 13>{});
      default:
        return f(std::integral_constant<size_t, 14>{});
    }
  }

  template <class Self, class F>
  decltype(auto) visit_impl(F& f) {
    return dispatch(index(), [this, &f](auto i) -> decltype(auto) {
      constexpr size_t I = decltype(i)::value;
      if constexpr (I == kStringIndex) {
        return f(string());
      } else {
        using T = PropertyAlternative<I>;
        using Ref = std::conditional_t<std::is_const_v<Self>, const T&, T&>;
        return f(unbox(static_cast<Ref>(at<I>())));
      }
    });
  }

  void copy_owned(const PropertyData& other) {
    PropertyData& src = const_cast<PropertyData&>(other);
    dispatch(other.tag_, [this, &src](auto i) {
      constexpr size_t I = decltype(i)::value;
      ::new (static_cast<void*>(bytes_)) PropertyAlternative<I>(std::as_const(src.at<I>()));
    });
    tag_ = other.tag_;
  }
  // Moves `other`'s payload here (this holds nothing); `other` is left Null.
  void take(PropertyData& other) noexcept {
    if (!other.owns_nothing()) {
      dispatch(other.tag_, [this, &other](auto i) {
        constexpr size_t I = decltype(i)::value;
        using T = PropertyAlternative<I>;
        ::new (static_cast<void*>(bytes_)) T(std::move(other.at<I>()));
        other.at<I>().~T();
      });
      tag_ = other.tag_;
    } else {
      std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    }
    other.tag_ = 0;
  }
  void reset() noexcept {
    if (!owns_nothing()) {
      dispatch(tag_, [this](auto i) {
        constexpr size_t I = decltype(i)::value;
        using T = PropertyAlternative<I>;
        at<I>().~T();
      });
    }
    tag_ = 0;
  }

  alignas(8) unsigned char bytes_[kInlineStringBytes];
  uint8_t tag_ = 0;
};
static_assert(sizeof(PropertyData) == 16);
static_assert(std::is_trivially_copyable_v<DateValue> &&
              std::is_trivially_copyable_v<LocalTimeValue>);
static_assert([]<size_t... I>(std::index_sequence<I...>) {
  return ((sizeof(PropertyAlternative<I>) <= PropertyData::kInlineStringBytes &&
           alignof(PropertyAlternative<I>) <= 8) &&
          ...);
}(std::make_index_sequence<kPropertyKindCount>{}));

}  // namespace zub
