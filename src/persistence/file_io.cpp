#include "persistence/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "result/calendar.h"
#include "result/temporal_text.h"

namespace zub::persistence {

std::string os_error_text(int err) {
  char buf[256];
  // The GNU strerror_r returns its text (maybe a static one) instead of filling the buffer.
  const char* text = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, err);
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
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
  return rc == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(size_t(n));
  }
  return 0;
}

std::string parent_directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int create_directories(const std::string& dir) {
  if (dir.empty()) return 0;
  size_t pos = 0;
  for (;;) {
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
  const int64_t days = calendar::floor_div(ts.tv_sec, calendar::kSecondsPerDay);
  const int64_t secs = calendar::floor_mod(ts.tv_sec, calendar::kSecondsPerDay);
  const auto ymd = calendar::civil_from_days(days);
  std::string out;
  append_pattern_date(out, ymd.year, ymd.month, ymd.day);
  out += 'T';
  append_pattern_hms(out, TimeOfDay{uint32_t(secs), 0});
  if (millis) {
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
  return handle.reset();
}

}  // namespace zub::persistence
