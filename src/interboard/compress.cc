// zlib, at its best compression: packets are written once and carried many times.
#include "interboard/compress.h"

#include <zlib.h>

#include <climits>

namespace grodlin::interboard {

std::string deflateBytes(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

bool inflateBytes(std::string_view in, std::size_t size, std::string& out) {
  if (in.size() > UINT_MAX || size > UINT_MAX) return false;
  out.assign(size, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(size);
  int result = inflate(&z, Z_FINISH);
  bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.avail_out == 0;
  inflateEnd(&z);
  return whole;
}

}  // namespace grodlin::interboard
