// Bytes in as a JSON text, a dump file and log lines. Each reader either reads them or refuses them
// with its own error (JsonError or a zub error); a dump that reads and loads must survive a round
// trip: written out again and read back, it loads into the same graph.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "graph/storage/property_graph.h"
#include "persistence/graph_dump.h"
#include "persistence/json_reader.h"
#include "persistence/wal.h"
#include "result/error.h"
#include "result/value.h"

namespace {

using namespace zub;

// A file in memory with a path the readers can open.
struct MemoryFile {
  int fd = ::memfd_create("zub-fuzz", 0);
  ~MemoryFile() { ::close(fd); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  void set(std::string_view bytes) const {
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
      zub::fuzz::finding("memory file", "write failed");
    }
  }
};

void read_json(std::string_view text) {
  try {
    persistence::JsonReader reader(text);
    persistence::parse_json_tree(reader);
  } catch (const persistence::JsonError&) {
  }
}

void read_log_lines(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    try {
      persistence::parse_wal_line(text.substr(start, end - start));
    } catch (const persistence::JsonError&) {
    } catch (const Error&) {
    }
    start = end + 1;
  }
}

void read_dump(std::string_view text) {
  static MemoryFile file;
  static const std::string copy_path = "/dev/shm/zub-fuzz-dump-" + std::to_string(::getpid()) + ".json";
  file.set(text);
  PropertyGraph graph;
  try {
    persistence::load_dump_into(graph, persistence::read_graph_dump(file.path()));
  } catch (const Error&) {
    return;
  }
  const std::string first = zub::fuzz::store_text(graph);
  PropertyGraph again;
  try {
    persistence::write_store_dump(graph, "PropertyGraph", copy_path);
    persistence::load_dump_into(again, persistence::read_graph_dump(copy_path));
  } catch (const Error& e) {
    zub::fuzz::finding("a loaded dump does not read back", e.message());
  }
  const std::string second = zub::fuzz::store_text(again);
  if (second != first) zub::fuzz::finding("a dump read back differs", first + "\n" + second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  read_json(text);
  read_log_lines(text);
  read_dump(text);
  return 0;
}
