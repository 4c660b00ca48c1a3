// orvelle-standin: the stand-in service as a program, for the demo.
// Listens on 127.0.0.1 only and runs until SIGINT/SIGTERM or --max-seconds.
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "orv/build_settings.h"
#include "standin/hostile.h"
#include "standin/standin.h"

namespace {

using orv::standin::Options;

void print_usage() {
  std::cerr
      << "usage: orvelle-standin [--port N] [--cert FILE] [--key FILE] [--app-key K]\n"
         "       [--signing-key K] [--program-key K] [--domain D] [--latest-version V]\n"
         "       [--synthetic-postings N] [--synthetic-media-bytes N]\n"
         "       [--synthetic-stored-files N] [--synthetic-stored-bytes N] [--max-seconds N]\n"
         "       [--media-scale N] [--pace-bytes-per-second N] [--hostile MODE]\n"
         "MODE (every endpoint answers with it):";
  for (const auto& mode : orv::standin::hostile_modes()) std::cerr << " " << mode.name;
  std::cerr << "\n";
}

// Digits are checked first because strtoull alone would skip leading spaces and accept a sign,
// turning "-1" into a huge value instead of an error.
std::optional<unsigned long long> number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // strtoull sets errno on overflow but leaves it alone on success, so a stale value from an
  // earlier call would make a good number look bad.
  errno = 0;
  unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

Options default_options() {
  Options o;
  o.port = orv::build::kStandinPort;
  o.cert_file = std::string(orv::build::kStandinDir) + "/server.pem";
  o.key_file = std::string(orv::build::kStandinDir) + "/server-key.pem";
  o.app_key = orv::build::kAppKey;
  o.storage_signing_key = orv::build::kStorageSigningKey;
  o.program_key = orv::build::kProgramKey;
  o.public_domain = orv::build::kPublicDomain;
  // Like a public server: a client's kept connections last between the
  // requests of a queue. (Tests keep the short default so idle connections
  // do not hold many workers.)
  o.keep_alive_timeout = std::chrono::seconds(5);
  return o;
}

// Applies one "--flag value" pair; false on an unknown flag or a bad value.
bool apply_flag(const std::string& flag, const std::string& value, Options& o,
                unsigned long long& max_seconds, std::optional<orv::standin::Hostility>& hostile) {
  // Parsed once for whichever flag follows. The text flags are matched before the !n test, so they
  // take values that are not numbers, and the branches after that test can read *n. A number out
  // of range, such as --port 70000 or --media-scale 0, fails its own condition, falls through the
  // remaining branches and ends in false.
  auto n = number(value);
  // An unknown mode name leaves the optional empty, which counts as a bad value and leads to the
  // usage text.
  if (flag == "--hostile") return (hostile = orv::standin::hostility_named(value)).has_value();
  if (flag == "--cert")
    o.cert_file = value;
  else if (flag == "--key")
    o.key_file = value;
  else if (flag == "--app-key")
    o.app_key = value;
  else if (flag == "--signing-key")
    o.storage_signing_key = value;
  else if (flag == "--program-key")
    o.program_key = value;
  else if (flag == "--domain")
    o.public_domain = value;
  else if (flag == "--latest-version")
    o.latest_version = value;
  else if (!n)
    return false;
  else if (flag == "--port" && *n <= 65535)
    o.port = static_cast<int>(*n);
  else if (flag == "--synthetic-postings")
    o.synthetic_postings = *n;
  else if (flag == "--synthetic-media-bytes")
    o.synthetic_media_bytes = *n;
  else if (flag == "--synthetic-stored-files")
    o.synthetic_stored_files = *n;
  else if (flag == "--synthetic-stored-bytes")
    o.synthetic_stored_bytes = *n;
  else if (flag == "--media-scale" && *n >= 1)
    o.media_scale = *n;
  else if (flag == "--pace-bytes-per-second")
    o.pace_bytes_per_second = *n;
  else if (flag == "--max-seconds")
    max_seconds = *n;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = default_options();
  unsigned long long max_seconds = 0;
  std::optional<orv::standin::Hostility> hostile;
  // Arguments are taken strictly in pairs, so a last flag without a value is refused. When a flag
  // is repeated, the later value wins.
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || !apply_flag(argv[i], argv[i + 1], options, max_seconds, hostile)) {
      print_usage();
      return 2;
    }
  }
  options.bind_address = "127.0.0.1";

  // Block the stop signals before any thread starts, then wait for them here.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit the mask of the thread that creates them. If one had these signals unblocked,
  // it could take a SIGINT with the default action and end the process before the wait below sees
  // it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  orv::standin::Server server(options);
  if (!server.listening()) {
    std::cerr << "orvelle-standin: " << server.error() << "\n";
    return 1;
  }
  // Added before the listening line is printed, so whoever waits for that line finds the faults
  // already in place.
  if (hostile) server.add_faults(orv::standin::hostile_faults(*hostile, options));
  std::cout << "orvelle-standin listening on 127.0.0.1:" << server.port() << "\n"
            << "  sign in: " << orv::standin::sample::kDemoEmail << " / "
            << orv::standin::sample::kDemoPassword << "  (posting-mode studio)\n"
            << "  legacy:  " << orv::standin::sample::kLegacyEmail << " / "
            << orv::standin::sample::kLegacyPassword << "  (files-mode studio)\n"
            << "  no studio: " << orv::standin::sample::kNoStudioEmail << " / "
            << orv::standin::sample::kNoStudioPassword << "\n";
  if (hostile) std::cout << "  hostile: every endpoint answers " << name_of(*hostile) << "\n";
  // Output to a pipe or file is buffered and the program now blocks, so without the flush a reader
  // might not see the port until exit.
  std::cout << std::flush;

  // Zero, the default, means no time limit.
  if (max_seconds > 0) {
    timespec limit{static_cast<time_t>(max_seconds), 0};
    // A caught signal number or a timeout (EAGAIN) ends the loop; EINTR only means that some other
    // signal's handler interrupted the wait, so it waits again.
    while (sigtimedwait(&stop_signals, nullptr, &limit) < 0 && errno == EINTR) {
    }
  } else {
    int received = 0;
    sigwait(&stop_signals, &received);
  }
  return 0;
}
