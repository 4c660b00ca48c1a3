// HMAC-SHA-256 as lowercase hex (OpenSSL).
#pragma once

#include <string>
#include <string_view>

namespace orv::standin {

std::string hmac_sha256_hex(std::string_view key, std::string_view data);

}  // namespace orv::standin
