/*
 * Shortens a URL by cutting away pieces in turn: scheme, query and fragment, then the folders
 * between host and last segment.
 */
#include "net/url_for_log.h"

namespace orv {

std::string url_for_log(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
  }
  // Cut before any slash is searched for, so "h/f?next=/x" yields "h/f" rather than a name taken
  // from the query.
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t path = url.find('/');
  if (path == std::string_view::npos) return std::string(url);
  std::string_view host = url.substr(0, path);
  // What a login in the authority holds is never shown either.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  const std::string_view name = url.substr(url.rfind('/') + 1);
  if (url.rfind('/') == path) return std::string(host) + "/" + std::string(name);
  return std::string(host) + "/…/" + std::string(name);
}

}  // namespace orv
