/*
 * Splits at each separator, keeping empty pieces as views into text: "a,,b" gives "a", "", "b",
 * and "a," ends with an empty piece.
 */
#include "result/text_pieces.h"

namespace zub {

std::vector<std::string_view> collect_str_pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace zub
