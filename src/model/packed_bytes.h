// Compression of the blocks the large in-memory lists keep their records
// in (item_queue.h, path_set.h): fast over small, as a block is packed once
// and read a few times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

std::string pack_bytes(std::string_view raw);
// `raw_size` is the size `packed` was made from.
std::string unpack_bytes(std::string_view packed, std::size_t raw_size);

// Lengths and numbers in records: seven bits a byte, low bits first.
void put_varint(std::string& out, std::uint64_t n);
std::uint64_t get_varint(std::string_view bytes, std::size_t& pos);

}  // namespace orv
