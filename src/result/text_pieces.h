// Splitting a text at a separator character, keeping empty pieces.
#pragma once

#include <string_view>
#include <vector>

namespace zub {

// The pieces of `text` between occurrences of `separator`, in order, empty pieces included; a text
// without the separator is one piece. The pieces point into `text`.
std::vector<std::string_view> collect_str_pieces(std::string_view text, char separator);

}  // namespace zub
