// Deflating a packet's entries (zlib's format) and inflating them again, never past the size the
// packet declares: a small packet can never inflate into more than it says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace grodlin::interboard {

std::string deflateBytes(std::string_view bytes);

// True when in is one whole zlib stream of exactly size bytes, with nothing after it.
bool inflateBytes(std::string_view in, std::size_t size, std::string& out);

}  // namespace grodlin::interboard
