// Shared by the fuzz targets: how a finding is reported, and a store's state as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/support/store_text.h"

namespace zub::fuzz {

// An outcome the promise to users rules out (an internal error, a changed graph after a failure):
// print it and abort, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void finding(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "FINDING: %.*s: %.*s\n", int(what.size()), what.data(), int(detail.size()),
               detail.data());
  std::abort();
}

// A store's records as text: two stores with the same text hold the same graph.
using test_support::store_text;

}  // namespace zub::fuzz
