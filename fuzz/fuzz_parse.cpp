// Query text in: the parser and the syntax-tree builder must either build the statements or
// refuse the text with a ParseError (or a zub::Error wrapping one). Anything else escaping, or a
// sanitizer report, is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ast/builder/builder.h"
#include "fuzz_support.h"
#include "grammar/parser.h"
#include "result/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto statements = zub::ast::build_script(zub::grammar::parse(text));
    (void)statements;
  } catch (const zub::ParseError&) {
  } catch (const zub::Error& e) {
    if (e.kind() == zub::Error::Kind::Internal) zub::fuzz::finding("internal error", e.what());
  }
  return 0;
}
