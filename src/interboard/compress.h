// Deflating a packet's entries (zlib's format) and inflating them again, never past the size the
// packet declares: a small packet can never inflate into more than it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace grodlin::interboard {

std::string deflateBytes(std::string_view bytes);

// Bytes deflated once for many zlib streams: raw blocks ended on a byte (zlib's sync flush), so
// that pieces joined in any order, with the ending joinPieces puts after them, are one stream
// every inflater reads. The hub deflates each packet it passes on once a run this way, however
// many members' packets carry it.
struct DeflatedPiece {
  std::string raw;
  uint32_t adler = 1;  // zlib's Adler-32 of the bytes
  std::size_t size = 0;  // of the bytes, before deflating
};
DeflatedPiece deflatePiece(std::initializer_list<std::string_view> parts);
// The zlib stream of these pieces' bytes one after another; its size is joinedSize of them.
std::string joinPieces(const std::vector<const DeflatedPiece*>& pieces);
std::size_t joinedSize(const std::vector<const DeflatedPiece*>& pieces);

// True when in is one whole zlib stream of exactly size bytes, with nothing after it.
bool inflateBytes(std::string_view in, std::size_t size, std::string& out);

}  // namespace grodlin::interboard
