// Copying, destroying and converting nested lists and maps with a work stack instead of the call
// stack, so a list nested 100,000 deep is handled without exhausting the stack. Shared by query
// values and stored values: both keep lists at alternative 5 and maps at alternative 6 of their
// `data_` payload (`data()`, read through payload_if), a list maybe boxed (read through unbox),
// and befriend NestedWalk.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "base/box.h"
#include "result/interrupt.h"

namespace zub {

// Alternative I of a value's payload: a std::variant, or a payload type with its own get_if.
template <size_t I, class D>
auto* payload_if(D& d) {
  if constexpr (requires { d.template get_if<I>(); }) {
    return d.template get_if<I>();
  } else {
    return std::get_if<I>(&d);
  }
}

template <class V>
struct NestedWalk {
  // Fills `self` (holding Null) with a copy of `other`, a non-empty container.
  static void copy(V& self, const V& other) {
    if (!has_nested(other)) {  // the common flat case needs no stack
      self.data_ = other.data_;
      return;
    }
    copy_items(self, other, [] {});
  }

  // The same copy, polling for interrupts once per item it copies: for copies whose size the
  // caller chose. Throws Interrupted when the poll does; `self` then holds part of the copy.
  static void copy(V& self, const V& other, StridedPoll& poll) {
    copy_items(self, other, [&poll] { poll(); });
  }

 private:
  // Each task fills `dst` (a Null placeholder) with a copy of `src`.
  struct Task {
    const V* src;
    V* dst;
  };

  // Item by item, with `step()` called before each item is copied. Nested non-empty containers
  // become placeholders filled later, from a stack that a flat container never allocates.
  template <class Step>
  static void copy_items(V& self, const V& other, Step step) {
    std::vector<Task> tasks;
    copy_level(self, other, tasks, step);
    while (!tasks.empty()) {
      const Task t = tasks.back();
      tasks.pop_back();
      copy_level(*t.dst, *t.src, tasks, step);
    }
  }

  template <class Step>
  static void copy_level(V& dst, const V& src, std::vector<Task>& tasks, Step& step) {
    if (const auto* box = payload_if<5>(src.data_)) {
      const auto& sl = unbox(*box);
      auto& dl = unbox(dst.data_.template emplace<5>());
      dl.reserve(sl.size());  // no reallocation below: task pointers stay valid
      for (const V& e : sl) {
        step();
        if (e.is_nonempty_container()) {
          dl.emplace_back();
          tasks.push_back({&e, &dl.back()});
        } else {
          dl.emplace_back(e);
        }
      }
    } else if (const auto* sm = payload_if<6>(src.data_)) {
      auto& dm = dst.data_.template emplace<6>();
      dm.reserve(sm->size());
      for (size_t i = 0; i < sm->size(); ++i) {
        step();
        const V& e = sm->value_at(i);
        if (e.is_nonempty_container()) {
          dm.append_unique(sm->key_at(i), V());
          tasks.push_back({&e, &dm.value_at(i)});
        } else {
          dm.append_unique(sm->key_at(i), e);
        }
      }
    } else {
      dst.data_ = src.data_;
    }
  }

 public:
  // Empties `self`, a non-empty container, before its destructor runs: nested non-empty
  // containers move onto a work stack first, so every container dies holding only flat elements.
  // Never fails: the stack starts in place (a chain nested at any depth needs one entry), and when
  // memory for more is out, a container that finds no room is released on its own right away.
  static void release(V& self) noexcept {
    if (!has_nested(self)) return;  // the common flat case needs no stack
    constexpr size_t kInPlace = 16;
    V in_place[kInPlace];
    size_t used = 0;
    std::vector<V> more;
    auto hold = [&](V&& e) noexcept {
      if (used < kInPlace) {
        in_place[used++] = std::move(e);
        return;
      }
      try {
        more.push_back(std::move(e));
      } catch (...) {
        V alone = std::move(e);  // its own release runs here, with a stack in place of its own
      }
    };
    auto take_children = [&hold](V& v) noexcept {
      if (auto* l = payload_if<5>(v.data_)) {
        for (V& e : unbox(*l)) {
          if (e.is_nonempty_container()) hold(std::move(e));
        }
      } else if (auto* m = payload_if<6>(v.data_)) {
        for (size_t i = 0; i < m->size(); ++i) {
          V& e = m->value_at(i);
          if (e.is_nonempty_container()) hold(std::move(e));
        }
      }
    };
    take_children(self);
    for (;;) {
      V v;
      if (!more.empty()) {
        v = std::move(more.back());
        more.pop_back();
      } else if (used > 0) {
        v = std::move(in_place[--used]);
      } else {
        break;
      }
      take_children(v);
    }
  }

 private:
  static bool has_nested(const V& v) {
    if (const auto* l = payload_if<5>(v.data_)) {
      for (const V& e : unbox(*l)) {
        if (e.is_nonempty_container()) return true;
      }
    } else if (const auto* m = payload_if<6>(v.data_)) {
      for (size_t i = 0; i < m->size(); ++i) {
        if (m->value_at(i).is_nonempty_container()) return true;
      }
    }
    return false;
  }
};

// Converts `src` (a Value or PropertyValue, const or not) into a `Dst`. Non-empty lists and maps
// are walked here; every other value, empty containers included, goes through `flat(element)`,
// which may move out of a non-const source.
template <class Dst, class Src, class Flat>
Dst convert_nested(Src& src, Flat flat) {
  auto nonempty = [](const auto& v) {
    if (const auto* l = payload_if<5>(v.data())) return !unbox(*l).empty();
    if (const auto* m = payload_if<6>(v.data())) return !m->empty();
    return false;
  };
  if (!nonempty(src)) return flat(src);
  // Each task fills `dst` (a Null placeholder) from `src`, a non-empty container.
  struct Task {
    Src* src;
    Dst* dst;
  };
  Dst root;
  std::vector<Task> tasks{{&src, &root}};
  while (!tasks.empty()) {
    const Task t = tasks.back();
    tasks.pop_back();
    if (auto* box = payload_if<5>(t.src->data())) {
      auto& sl = unbox(*box);
      // Items are made in place, in order, into reserved room: no pass first fills millions of
      // placeholders, and the room is touched as the items are made (the flat conversion may
      // poll for interrupts). Never reallocated below: task pointers stay valid.
      auto& dl = unbox(t.dst->data().template emplace<5>());
      dl.reserve(sl.size());
      for (size_t i = 0; i < sl.size(); ++i) {
        Src& e = sl[i];
        if (nonempty(e)) {
          dl.emplace_back();
          tasks.push_back({&e, &dl.back()});
        } else {
          dl.emplace_back(flat(e));
        }
      }
    } else if (auto* sm = payload_if<6>(t.src->data())) {
      auto& dm = t.dst->data().template emplace<6>();
      dm.reserve(sm->size());
      for (size_t i = 0; i < sm->size(); ++i) dm.append_unique(sm->key_at(i), Dst());
      for (size_t i = 0; i < sm->size(); ++i) {
        Src& e = sm->value_at(i);
        if (nonempty(e)) {
          tasks.push_back({&e, &dm.value_at(i)});
        } else {
          dm.value_at(i) = flat(e);
        }
      }
    }
  }
  return root;
}

}  // namespace zub
