/*
 * Runs OpenSSL's one-shot HMAC over the data and spells the 32 digest bytes as 64 hex characters.
 */
#include "standin/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace orv::standin {

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first; a small byte keeps its zero, so 0x0a gives "0a".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 15]);
  }
  return hex;
}

}  // namespace orv::standin
