// Bytes in as the log of a graph directory. Opening either replays it or is refused with the
// directory error; a refused open leaves the log file as it was. An open that succeeds is repeatable:
// opening the directory again gives the same graph.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "graph/storage/property_graph.h"
#include "persistence/graph_directory.h"
#include "result/error.h"
#include "result/value.h"

namespace {

using namespace zub;

void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    zub::fuzz::finding("fixture", "cannot write " + path);
  }
  ::close(fd);
}

std::string read_file(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) zub::fuzz::finding("fixture", "cannot read " + path);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
  ::close(fd);
  return out;
}

// The graph, or the refusal's text.
std::string open_once(const std::string& dir, bool& opened) {
  PropertyGraph graph;
  try {
    persistence::OpenedGraph g = persistence::open_graph_directory(dir, graph);
    opened = true;
    return zub::fuzz::store_text(graph);
  } catch (const persistence::DirectoryError& e) {
    opened = false;
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string dir = "/dev/shm/zub-fuzz-dir-" + std::to_string(::getpid());
  static const std::string log = dir + "/wal.ndjson";
  ::mkdir(dir.c_str(), 0700);
  write_file(log, bytes);
  bool opened = false;
  const std::string first = open_once(dir, opened);
  if (!opened) {
    if (read_file(log) != bytes) zub::fuzz::finding("a refused open changed the log", first);
    return 0;
  }
  bool again = false;
  const std::string second = open_once(dir, again);
  if (!again || second != first) zub::fuzz::finding("a second open differs", first + "\n---\n" + second);
  return 0;
}
