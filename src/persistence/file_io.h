// Small POSIX file helpers shared by the dump and the write-ahead log: error texts, whole writes,
// replacing a file so that a crash leaves either the old or the new content, and writing into an
// entry that is no regular file (a device, a FIFO) where it stands.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zub::persistence {

// The system's description of an error number: "No such file or directory (os error 2)".
std::string os_error_text(int err);

// An owned file descriptor, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& o) noexcept : fd_(o.release()) {}
  FileHandle& operator=(FileHandle&& o) noexcept;
  ~FileHandle() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor; returns the close error number, or 0.
  int reset();

 private:
  int fd_ = -1;
};

// Called when a signal interrupted a call that waits (for a FIFO's reader), before the call is
// retried; it throws to end the work instead (the host's Ctrl-C).
using OnSignal = void (*)();

// Writes all bytes, continuing after partial writes and retrying interrupted calls (after
// `on_signal`, when given). Returns 0 or the error number (a write that accepts nothing counts as
// an error).
int write_all(int fd, std::string_view bytes, OnSignal on_signal = nullptr);
// The same for several pieces written one after the other, handed to the system together.
int write_all(int fd, std::span<const std::string_view> pieces, OnSignal on_signal = nullptr);

// Opens an existing entry for writing where it stands: never created, truncated, or followed
// through a symlink. A FIFO's open waits for a reader, retried after signals as write_all does.
// Returns the descriptor, or -1 with errno set.
int open_in_place(const std::string& path, OnSignal on_signal);

// Syncs a file written in place. An entry that cannot be synced (a FIFO, a character device) is
// no failure. Returns 0 or the error number.
int sync_in_place(int fd);

// Where a new version of `path` is written before it is renamed over it: "<path>.tmp-<pid>".
std::string temporary_path(const std::string& path);
// Removes the "<path>.tmp-<digits>" files that processes killed while writing `path` left behind,
// and nothing else. Best effort: a file that cannot be removed stays.
void remove_leftover_temporaries(const std::string& path);

// The directory part of a path ("" for a bare file name).
std::string parent_directory(const std::string& path);

// Creates a directory and its missing ancestors with mode 0777 (before the umask). An existing
// directory is no failure; an existing file is (EEXIST). Returns 0 or the error number.
int create_directories(const std::string& dir);

// The current UTC time as "%Y-%m-%dT%H:%M:%S", with the fraction as `millis` says: true gives
// ".%3f" (truncated), false the "%.f" form (nothing, or 3, 6 or 9 digits).
std::string utc_now_text(bool millis);

// Syncs a directory so that a rename inside it is durable. Returns 0 or the error number.
int sync_directory(const std::string& dir);

}  // namespace zub::persistence
