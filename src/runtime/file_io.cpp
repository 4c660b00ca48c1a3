/*
 * Reads and replaces whole files with POSIX calls, turning errno into error text. A replacement
 * runs one way: the AtomicFileWriter constructor clears leftovers and opens a temporary, append
 * sends pieces through write_all, and commit flushes, closes, renames and then flushes the folder.
 * Between those calls fd_ is -1 when nothing is open to finish, and status_ holds the first
 * failure, after which no more bytes are written. append_to_file shares write_all but writes
 * straight into its target, with no temporary.
 */
#include "runtime/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/errno_text.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A name no other writer uses: this process's id and a counter of its own.
fs::path temporary_beside(const fs::path& path) {
  static std::atomic<unsigned long> counter{0};
  // For "/s/queue.json", process 4121 and counter 7 this gives "/s/.queue.json.4121-7.tmp". The
  // same folder means the same filesystem, which rename() needs. writer_of parses this form, so
  // the two must change together.
  std::string name = "." + path.filename().string() + "." + std::to_string(getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

// write() may take only part of the data: if it takes 4 of 10 bytes, the loop goes on with the
// other 6. Empty content succeeds without a call.
Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text("write failed", errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return ok_status();
}

// The writer's process id in a temporary's name ".<name>.<pid>-<n>.tmp".
std::optional<pid_t> writer_of(const std::string& name, const std::string& prefix) {
  constexpr std::string_view kSuffix = ".tmp";
  // The size test also keeps the substr length below from wrapping under zero.
  if (name.size() <= prefix.size() + kSuffix.size() ||
      name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  const std::string middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
  const std::size_t dash = middle.find('-');
  // With the prefix ".a.", the name ".a.4121-7.tmp" has the middle "4121-7", so dash is 4 and the
  // pid 4121. At most nine digits are taken, so the sum below cannot overflow pid_t.
  if (dash == 0 || dash == std::string::npos || dash > 9) return std::nullopt;
  pid_t pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (middle[i] < '0' || middle[i] > '9') return std::nullopt;
    pid = pid * 10 + (middle[i] - '0');
  }
  return pid;
}

// A writer killed between creating its temporary and the rename leaves the
// temporary behind; one more would pile up with every crash. Temporaries of
// processes that still run (this one, another instance) are theirs to finish.
void remove_stale_temporaries(const fs::path& path) {
  const std::string prefix = "." + path.filename().string() + ".";
  std::error_code error;
  fs::directory_iterator entries(path.parent_path().empty() ? "." : path.parent_path(), error);
  // A folder that cannot be listed just ends the loop; the write itself goes on.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::optional<pid_t> writer = writer_of(entries->path().filename().string(), prefix);
    if (!writer || *writer == getpid()) continue;
    // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it does,
    // under another user, so its temporary stays too.
    if (::kill(*writer, 0) == 0 || errno == EPERM) continue;
    ::unlink(entries->path().c_str());
  }
}

}  // namespace

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Result<std::string> read_whole_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_text("cannot open file", errno));
  std::string content;
  // Sized once: grown by doubling, a large state file's text would need
  // twice its size, and for a moment three times.
  struct stat info {};
  // The size is only a hint. The loop reads until read() gives 0, so a file that grows or reports
  // size 0 still comes back whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Built before the close, which may overwrite errno.
      Error failure = fail(errno_text("cannot read file", errno));
      ::close(fd);
      return failure;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

AtomicFileWriter::AtomicFileWriter(const fs::path& path, mode_t mode)
    : path_(path), status_(ok_status()) {
  remove_stale_temporaries(path);
  temporary_ = temporary_beside(path);
  // O_EXCL refuses a name that already exists. A constructor has no result to return, so a failure
  // waits in status_ until commit hands it out.
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd_ < 0) status_ = fail(errno_text("cannot create temporary file", errno));
}

AtomicFileWriter::~AtomicFileWriter() {
  abandon();
}

void AtomicFileWriter::append(std::string_view piece) {
  if (status_) status_ = write_all(fd_, piece);
}

Status AtomicFileWriter::commit() {
  if (fd_ < 0) return status_;
  // The bytes must be on disk before the rename, or a crash could leave the real name pointing at
  // an empty or cut file.
  if (status_ && ::fsync(fd_) != 0) status_ = fail(errno_text("fsync failed", errno));
  if (::close(fd_) != 0 && status_) status_ = fail(errno_text("close failed", errno));
  // From here abandon, and so the destructor, does nothing: the temporary has to be renamed or
  // unlinked below. A second commit only returns status_.
  fd_ = -1;
  if (status_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    status_ = fail(errno_text("rename failed", errno));
  }
  if (!status_) {
    ::unlink(temporary_.c_str());
    return status_;
  }
  sync_folder(path_.parent_path());
  return status_;
}

void AtomicFileWriter::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

Status write_file_atomically(const fs::path& path, std::string_view content, mode_t mode) {
  AtomicFileWriter writer(path, mode);
  writer.append(content);
  return writer.commit();
}

Status append_to_file(const fs::path& path, std::string_view content, bool fresh, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return fail(errno_text("cannot open file", errno));
  Status written = write_all(fd, content);
  // fdatasync flushes the data and the file size needed to read it back, but may skip the
  // timestamps.
  if (written && ::fdatasync(fd) != 0) written = fail(errno_text("fdatasync failed", errno));
  if (::close(fd) != 0 && written) written = fail(errno_text("close failed", errno));
  // A fresh file may be a new entry in its folder, which needs a flush of its own.
  if (written && fresh) sync_folder(path.parent_path());
  return written;
}

}  // namespace orv
