/*
 * Tests a URI against the app's own origin by parsing it and comparing the parts, so a host that
 * merely begins with "localhost" fails where a prefix test would accept it.
 */
#include "shell/gtk/app_origin.h"

#include <glib.h>

namespace orv::gtk {

bool is_app_uri(const char* uri) {
  if (uri == nullptr) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool ours = scheme != nullptr && g_ascii_strcasecmp(scheme, kAssetScheme) == 0 &&
              host != nullptr && g_ascii_strcasecmp(host, kAssetHost) == 0 &&
              g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return ours;
}

}  // namespace orv::gtk
