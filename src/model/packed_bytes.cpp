/*
 * Compresses and restores byte blocks with zstd and codes integers as varints. The compressed form
 * is stored without its original size, so callers keep that size and pass it back.
 */
#include "model/packed_bytes.h"

#include <zstd.h>

#include <memory>

namespace orv {
namespace {

constexpr int kLevel = 1;

struct CompressorFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DecompressorFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

}  // namespace

std::string pack_bytes(std::string_view raw) {
  // One context a thread: making one costs more than packing a block.
  thread_local std::unique_ptr<ZSTD_CCtx, CompressorFree> context(ZSTD_createCCtx());
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  // Into a buffer of the bound's size, packing cannot fail.
  const std::size_t size =
      ZSTD_compressCCtx(context.get(), out.data(), out.size(), raw.data(), raw.size(), kLevel);
  out.resize(size);
  // The buffer was made for the worst case; a stored block should not hold on to the excess.
  out.shrink_to_fit();
  return out;
}

std::string unpack_bytes(std::string_view packed, std::size_t raw_size) {
  thread_local std::unique_ptr<ZSTD_DCtx, DecompressorFree> context(ZSTD_createDCtx());
  std::string out(raw_size, '\0');
  ZSTD_decompressDCtx(context.get(), out.data(), out.size(), packed.data(), packed.size());
  return out;
}

// The high bit says that more bytes follow. For 300, the low seven bits are 44, written as 0xac,
// and the remaining 2 is written as 0x02.
void put_varint(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

std::uint64_t get_varint(std::string_view bytes, std::size_t& pos) {
  std::uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes[pos++]);
    // For 0xac 0x02 this gives 44, then adds 2 << 7 = 256, making 300.
    n |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return n;
  }
}

}  // namespace orv
