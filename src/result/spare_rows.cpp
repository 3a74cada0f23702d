/*
 * Makes one SpareRows per thread, with room already reserved for kKept buffers of each kind.
 */
#include "result/spare_rows.h"

namespace zub {

SpareRows::SpareRows() {
  rows_.reserve(kKept);
  row_lists_.reserve(kKept);
  record_lists_.reserve(kKept);
}

SpareRows& SpareRows::of_this_thread() {
  thread_local SpareRows spare;
  return spare;
}

}  // namespace zub
