// Whether a file standing at the final path, which no download of this entry
// is known to have put there and whose size the catalog does not give, is
// the server's file: one ranged request for its last bytes settles it
// without fetching it again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "download/transfer_resume.h"
#include "download/transfer_steps.h"

namespace orv {
namespace {

// The server's file must have the local file's size and end with the same
// bytes: a copy of another entry that happens to be as long is told apart.
constexpr std::uint64_t kComparedTailBytes = 64 * 1024;

// The bytes of the file at `path` from `first` on, or nullopt.
std::optional<std::string> tail_of(const std::string& path, std::uint64_t first,
                                   std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string bytes(size - first, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(first + got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace

bool Transfer::confirm_what_stands(const std::string& url) {
  struct stat info {};
  if (::lstat(final_path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    return false;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t first = size > kComparedTailBytes ? size - kComparedTailBytes : 0;
  HttpRequest request;
  request.url = url;
  request.headers.emplace_back("Range", "bytes=" + std::to_string(first) + "-");
  std::string served;
  bool same_range = false;
  StreamHandler handler;
  handler.on_head = [&](const HttpResponse& head) {
    if (head.status != 206) return false;
    const std::optional<ContentRange> range =
        parse_content_range(head.header("Content-Range").value_or(""));
    same_range = range && range->first == first && range->last + 1 == size && range->total &&
                 *range->total == size;
    return same_range;
  };
  handler.on_block = [&](std::string_view block) {
    served.append(block);
    return served.size() <= size - first;
  };
  const StreamEnd end = http_client(*ctx_.settings).stream(request, handler);
  if (!same_range || end.how != StreamEnd::How::completed || served.size() != size - first) {
    trace("the file at the final path is not confirmed: it is fetched");
    return false;
  }
  const std::optional<std::string> local = tail_of(final_path_, first, size);
  return local && *local == served;
}

}  // namespace orv
