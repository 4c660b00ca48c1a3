// The update server: the latest version of a program and its downloads.
#include "standin/paths.h"
#include "standin/routes.h"

namespace orv::standin {
namespace {

// Both the answer about the latest version and the download check build names here, so a link
// taken from that answer matches. Version 1.2.3 gives a name ending in "-1.2.3.dmg".
std::string mac_file(const Options& o) {
  return "Orvelle-Media-Downloader-" + o.latest_version + ".dmg";
}
std::string linux_file(const Options& o) {
  return "orvelle-media-downloader_" + o.latest_version + "_amd64.deb";
}

Reply latest(const Options& o) {
  return json_reply(200, {{"version", o.latest_version},
                          {"notes", "Faster downloads and a clearer activity log."},
                          {"files", {{"mac", mac_file(o)}, {"linux", linux_file(o)}}}});
}

}  // namespace

// The program is checked before the method, so a write to an unknown program gets "Unknown
// program" and not the method error.
Reply route_updates(const World& world, const httplib::Request& req, const std::string& host) {
  const Options& o = world.options();
  if (auto program = parse_update_latest_path(req.path)) {
    if (*program != o.program_key) return not_found("Unknown program");
    return is_read(req) ? latest(o) : method_not_allowed();
  }
  if (auto download = parse_update_download_path(req.path)) {
    if (download->program != o.program_key) return not_found("Unknown program");
    // Names are rebuilt from the current version, so a file name carrying another version is not
    // found.
    if (download->file != mac_file(o) && download->file != linux_file(o)) {
      return not_found("Unknown file");
    }
    return is_read(req) ? file_reply(update_file(host, req.path)) : method_not_allowed();
  }
  return not_found();
}

}  // namespace orv::standin
