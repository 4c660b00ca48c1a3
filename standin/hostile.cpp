/*
 * Builds the faults behind each hostile mode and maps modes to their names and back.
 * hostile_faults() picks a payload or target and wraps it through small helpers, which all start
 * from every_request(), so a mode covers every path until the fault book is cleared. Both name
 * lookups search the one table in hostile_modes(); a new mode needs an entry there and a case in
 * hostile_faults().
 */
#include "standin/hostile.h"

#include <string>

namespace orv::standin {
namespace {

using namespace std::string_literals;  // "..."s keeps the bytes as written

constexpr int kDepth = 10000;

// Brackets balance, so the text is valid JSON of 20,000 bytes and only its depth can trip a
// parser.
std::string deep_arrays() {
  return std::string(kDepth, '[') + std::string(kDepth, ']');
}

// {"url":{"url":...}} and so on for every member a client reads first.
std::string deep_objects() {
  std::string text;
  // Each step opens exactly one brace, whichever member it names, so kDepth closing braces balance
  // the text.
  for (int i = 0; i < kDepth; ++i) text += i % 2 == 0 ? R"({"url":)" : R"({"result":)";
  // The innermost member needs a value, or the text would fail on syntax instead of depth.
  text += "null";
  text += std::string(kDepth, '}');
  return text;
}

// Each member that some endpoint reads, holding a value of another type.
std::string wrong_types() {
  // Well-formed JSON on purpose: parsing succeeds, and the client's handling of each member's type
  // is what gets tested.
  return R"({"success":"yes","session_id":42,"user":"root","error":["x"],"message":{"a":1},)"
         R"("url":{"href":"https://x"},"result":{"0":{"id":"1"}},"version":[1,1,0],)"
         R"("files":"everything","notes":7,)"
         R"("studio":[1001],"playlists":{"id":1},"postings":[{"id":1}],"stats":"none"})";
}

// Overlong forms of "." and "/", a lone continuation byte and a cut sequence.
std::string invalid_utf8() {
  // A decoder that accepts overlong forms reads the first six bytes as "../". The final E2 82
  // lacks its third byte, and a quote follows it in each use below, so a decoder that trusts the
  // lead byte would swallow the end of the string.
  const std::string bad = "\xC0\xAE\xC0\xAE\xC0\xAF\xE0\x80\xAE\x80\xE2\x82"s;
  return R"({"session_id":")" + bad + R"(","url":"https://storage/)" + bad +
         R"(","result":[{"id":1,"organization":")" + bad + R"(","url":")" + bad +
         R"("}],"version":"9.9.9)" + bad + R"(","studio":{"id":1,"name":")" + bad + R"(","url":")" +
         bad + R"("},"playlists":[],"postings":{}})";
}

Fault every_request(Fault::Kind kind) {
  Fault fault;
  fault.kind = kind;
  fault.path_prefix = "";
  // Zero keeps FaultBook::take() from counting the fault down, so it never expires.
  fault.times = 0;
  fault.status = 200;
  return fault;
}

Fault body(std::string text, std::string content_type = "application/json") {
  Fault fault = every_request(Fault::Kind::body);
  fault.body = std::move(text);
  fault.content_type = std::move(content_type);
  return fault;
}

Fault endless(std::string pattern, std::string content_type) {
  Fault fault = every_request(Fault::Kind::endless);
  fault.body = std::move(pattern);
  fault.content_type = std::move(content_type);
  return fault;
}

Fault redirect(std::string location) {
  Fault fault = every_request(Fault::Kind::redirect);
  fault.status = 302;
  fault.location = std::move(location);
  return fault;
}

Fault headers(Fault::Kind kind, std::uint64_t bytes) {
  // Such a fault puts no replacement in the plan; it only adds header lines to whatever reply is
  // sent.
  Fault fault = every_request(kind);
  fault.bytes = bytes;
  return fault;
}

}  // namespace

const std::vector<HostileMode>& hostile_modes() {
  // Built once on first use and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<HostileMode> modes = {
      {Hostility::giant_header, "giant-header"},
      {Hostility::many_headers, "many-headers"},
      {Hostility::endless_body, "endless-body"},
      {Hostility::endless_nesting, "endless-nesting"},
      {Hostility::deep_arrays, "deep-arrays"},
      {Hostility::deep_objects, "deep-objects"},
      {Hostility::wrong_types, "wrong-types"},
      {Hostility::invalid_utf8, "invalid-utf8"},
      {Hostility::not_json, "not-json"},
      {Hostility::empty_body, "empty-body"},
      {Hostility::redirect_to_file, "redirect-to-file"},
      {Hostility::redirect_elsewhere, "redirect-elsewhere"},
      {Hostility::redirect_loop, "redirect-loop"},
  };
  return modes;
}

std::optional<Hostility> hostility_named(std::string_view name) {
  for (const HostileMode& mode : hostile_modes()) {
    if (mode.name == name) return mode.kind;
  }
  return std::nullopt;
}

std::string_view name_of(Hostility kind) {
  for (const HostileMode& mode : hostile_modes()) {
    if (mode.kind == kind) return mode.name;
  }
  return "";
}

std::string elsewhere_host(const Options& options) {
  return "elsewhere." + options.public_domain;
}

std::vector<Fault> hostile_faults(Hostility kind, const Options& options) {
  switch (kind) {
    case Hostility::giant_header:
      return {headers(Fault::Kind::giant_header, 1 << 20)};
    case Hostility::many_headers:
      // 8,388,608 bytes in lines of 1,024 make 8,192 headers, X-Many-0 to X-Many-8191.
      return {headers(Fault::Kind::many_headers, 8 << 20)};
    case Hostility::endless_body:
      return {endless("all work and no play ", "text/plain")};
    case Hostility::endless_nesting:
      // No array is ever closed, so each byte takes a parser one level deeper.
      return {endless("[", "application/json")};
    case Hostility::deep_arrays:
      return {body(deep_arrays())};
    case Hostility::deep_objects:
      return {body(deep_objects())};
    case Hostility::wrong_types:
      return {body(wrong_types())};
    case Hostility::invalid_utf8:
      return {body(invalid_utf8())};
    case Hostility::not_json:
      return {body("<html><body><h1>It works!</h1></body></html>", "text/html")};
    case Hostility::empty_body:
      return {body("")};
    case Hostility::redirect_to_file:
      return {redirect("file:///etc/passwd")};
    case Hostility::redirect_elsewhere:
      return {redirect("https://" + elsewhere_host(options) + "/collect")};
    case Hostility::redirect_loop:
      // The fault matches "/again" as well, so following the redirect yields the same redirect.
      return {redirect("/again")};
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return {};
}

}  // namespace orv::standin
