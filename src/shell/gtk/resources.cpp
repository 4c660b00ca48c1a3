/*
 * Registers the compiled-in bundle once and reads files from it, either as GBytes or as a copied
 * string.
 */
#include "shell/gtk/resources.h"

#include <gio/gio.h>

#include <mutex>

#include "orv_ui_resources.h"

namespace orv::gtk {

void register_resources() {
  static std::once_flag once;
  std::call_once(once, [] { orv_ui_register_resource(); });
}

GBytes* lookup_resource(const std::string& path) {
  return g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string resource_text(const std::string& path) {
  GBytes* bytes = lookup_resource(path);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Built from the size, so embedded NUL bytes survive, and copied because the bytes are released
  // next.
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

}  // namespace orv::gtk
