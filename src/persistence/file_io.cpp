/*
 * Wraps POSIX calls so that they return error numbers instead of throwing. write_all hands the
 * pieces to writev in batches of eight and carries on after partial writes. Calls interrupted by a
 * signal run `on_signal` and are then retried. The path helpers name, find and remove the
 * temporary files used to replace a file, and sync_directory makes a rename durable.
 */
#include "persistence/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "result/calendar.h"
#include "result/temporal_text.h"

namespace zub::persistence {

std::string os_error_text(int err) {
  // Room for the text when strerror_r fills the buffer.
  char buf[256];
  // The GNU strerror_r returns its text (maybe a static one) instead of filling the buffer.
  const char* text = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, err);
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  // Without this check, a self-move would close the very descriptor it then takes.
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

int FileHandle::reset() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  // The descriptor is forgotten even when close fails, so a second reset does nothing.
  return rc == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes, OnSignal on_signal) {
  return write_all(fd, std::span<const std::string_view>(&bytes, 1), on_signal);
}

int write_all(int fd, std::span<const std::string_view> pieces, OnSignal on_signal) {
  // Pieces go to writev at most eight at a time; the span is advanced past each batch before its
  // bytes are written.
  constexpr size_t kBatch = 8;
  while (!pieces.empty()) {
    iovec iov[kBatch];
    size_t count = 0;
    while (count < kBatch && count < pieces.size()) {
      iov[count] = {const_cast<char*>(pieces[count].data()), pieces[count].size()};
      ++count;
    }
    pieces = pieces.subspan(count);
    size_t first = 0;
    for (;;) {
      while (first < count && iov[first].iov_len == 0) ++first;
      if (first == count) break;
      const ssize_t n = ::writev(fd, iov + first, int(count - first));
      if (n < 0) {
        if (errno != EINTR) return errno;
        if (on_signal != nullptr) on_signal();
        continue;
      }
      if (n == 0) return EIO;
      // Past the pieces written whole, into the one written in part.
      size_t done = size_t(n);
      while (done > 0 && done >= iov[first].iov_len) done -= iov[first++].iov_len;
      if (done > 0) {
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
        iov[first].iov_len -= done;
      }
    }
  }
  return 0;
}

int open_in_place(const std::string& path, OnSignal on_signal) {
  for (;;) {
    // Without O_CREAT or O_TRUNC, a missing path fails and an existing file keeps its length.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
    if (on_signal != nullptr) on_signal();
  }
}

int sync_in_place(int fd) {
  if (::fsync(fd) == 0) return 0;
  // The system's answers for "this kind of file has nothing to sync".
  if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 0;
  return errno;
}

std::string temporary_path(const std::string& path) {
  // "data/g.db" in process 4242 gives "data/g.db.tmp-4242".
  return fmt::format("{}.tmp-{}", path, ::getpid());
}

void remove_leftover_temporaries(const std::string& path) {
  const std::string dir = parent_directory(path);
  const size_t slash = path.find_last_of('/');
  // For "data/g.db" the prefix is "g.db.tmp-".
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name(entry->d_name);
    // A name must go past the prefix, so "g.db.tmp-" alone is kept, and so is "g.db.tmp-12x".
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Only files: whatever else bears such a name is not ours.
    ::unlinkat(::dirfd(stream), entry->d_name, 0);
  }
  ::closedir(stream);
}

std::string parent_directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // "/x" gives "/", while "x" gives "".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int create_directories(const std::string& dir) {
  if (dir.empty()) return 0;
  size_t pos = 0;
  for (;;) {
    // Each pass creates one more prefix: for "a/b/c" these are "a", "a/b" and then "a/b/c".
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0) {
      const int err = errno;
      struct stat st{};
      if (err != EEXIST || ::stat(prefix.c_str(), &st) != 0) return err;
      // A file in the way: "exists" for the directory asked for, "not a directory" above it.
      if (!S_ISDIR(st.st_mode)) return pos == std::string::npos ? EEXIST : ENOTDIR;
    }
    if (pos == std::string::npos) return 0;
  }
}

std::string utc_now_text(bool millis) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Floor division puts times before 1970 on the right day, and keeps secs between 0 and 86399.
  const int64_t days = calendar::floor_div(ts.tv_sec, calendar::kSecondsPerDay);
  const int64_t secs = calendar::floor_mod(ts.tv_sec, calendar::kSecondsPerDay);
  const auto ymd = calendar::civil_from_days(days);
  std::string out;
  append_pattern_date(out, ymd.year, ymd.month, ymd.day);
  out += 'T';
  append_pattern_hms(out, TimeOfDay{uint32_t(secs), 0});
  if (millis) {
    // 123987654 ns gives ".123".
    fmt::format_to(std::back_inserter(out), ".{:03}", ts.tv_nsec / 1000000);
  } else {
    append_pattern_fraction(out, uint32_t(ts.tv_nsec));
  }
  return out;
}

int sync_directory(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  FileHandle handle(fd);
  if (::fsync(fd) != 0) return errno;
  // The close error is returned, so a failing close counts as a failure.
  return handle.reset();
}

}  // namespace zub::persistence
