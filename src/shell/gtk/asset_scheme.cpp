/*
 * Answers the web view's requests under the app's scheme from resources built into the executable.
 * Registration hands WebKit one callback; for a request, the path is looked up in a fixed table
 * and the full URI is checked against the app's origin before the bytes are fetched. The table's
 * content type and the security policy go out as headers with the bytes. A request that fails a
 * step ends in a not-found error instead.
 */
#include "shell/gtk/asset_scheme.h"

#include <string>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/resources.h"

namespace orv::gtk {

namespace {

struct Asset {
  std::string_view path;
  std::string_view content_type;
};

// The table doubles as the list of what may be served: a resource without a row here is answered
// as not found. Paths match exactly, so "/" does not stand for "/index.html".
constexpr Asset kAssets[] = {
    {"/index.html", "text/html; charset=utf-8"},
    {"/app.js", "text/javascript; charset=utf-8"},
    {"/session.js", "text/javascript; charset=utf-8"},
    {"/queue.js", "text/javascript; charset=utf-8"},
    {"/controls.js", "text/javascript; charset=utf-8"},
    {"/transfer.js", "text/javascript; charset=utf-8"},
    {"/palette.js", "text/javascript; charset=utf-8"},
    {"/access.js", "text/javascript; charset=utf-8"},
    {"/layout.js", "text/javascript; charset=utf-8"},
    {"/schedule.js", "text/javascript; charset=utf-8"},
    {"/verify.js", "text/javascript; charset=utf-8"},
    {"/styles.css", "text/css; charset=utf-8"},
    {"/logo.png", "image/png"},
};

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

SoupMessageHeaders* asset_headers(std::string_view content_type) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  return headers;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  auto content_type = asset_content_type(path);
  GBytes* bytes = nullptr;
  if (content_type && is_app_uri(webkit_uri_scheme_request_get_uri(request))) {
    bytes = lookup_resource(std::string(kPageResourcePrefix) + std::string(path));
  }
  // Null covers three cases: a path outside the table, a URI of another origin, and a listed asset
  // with no resource behind it. Past this check content_type holds a value, which the dereferences
  // below rely on.
  if (bytes == nullptr) {
    finish_not_found(request);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // WebKit gets the bare type, the header the full one: "text/html; charset=utf-8" is cut to
  // "text/html", while "image/png" has no semicolon, so find returns npos and substr keeps it
  // whole.
  std::string mime(content_type->substr(0, content_type->find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The response takes ownership of the headers, so they are not released here, unlike the three
  // objects below.
  webkit_uri_scheme_response_set_http_headers(response, asset_headers(*content_type));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::optional<std::string_view> asset_content_type(std::string_view path) {
  for (const Asset& asset : kAssets) {
    if (asset.path == path) return asset.content_type;
  }
  return std::nullopt;
}

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace orv::gtk
