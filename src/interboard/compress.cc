// zlib. A packet of up to 64 KB (a day's changes, results) is deflated at zlib's best, a few
// milliseconds at most; a larger one (a large board's whole standings, which a hub passes on to
// every member) at zlib's fastest, within a seventh of the best's size at a thirteenth of its time
// (1.3 MB of standings: 483 KB in 10 ms against 426 KB in 129 ms), which a hub and a small
// board's processor both feel.
#include "interboard/compress.h"

#include <zlib.h>

#include <climits>
#include <new>

namespace grodlin::interboard {
namespace {

int levelFor(std::size_t size) { return size <= 64 * 1024 ? Z_BEST_COMPRESSION : Z_BEST_SPEED; }

}  // namespace

std::string deflateBytes(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), levelFor(bytes.size())) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

DeflatedPiece deflatePiece(std::initializer_list<std::string_view> parts) {
  DeflatedPiece piece;
  std::size_t whole = 0;
  for (std::string_view part : parts) whole += part.size();
  z_stream z{};
  if (deflateInit2(&z, levelFor(whole), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  piece.raw.resize(deflateBound(&z, static_cast<uLong>(whole)) + 16);
  z.next_out = reinterpret_cast<Bytef*>(piece.raw.data());
  z.avail_out = static_cast<uInt>(piece.raw.size());
  std::size_t left = parts.size();
  for (std::string_view part : parts) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    // Every byte in, and the last part ended with the empty stored block that aligns it.
    int result = deflate(&z, --left == 0 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    if (result != Z_OK || z.avail_in != 0) {
      deflateEnd(&z);
      throw std::bad_alloc();  // cannot be: the room is deflateBound's, and more
    }
    piece.adler = static_cast<uint32_t>(adler32_z(piece.adler, reinterpret_cast<const Bytef*>(part.data()), part.size()));
  }
  piece.raw.resize(piece.raw.size() - z.avail_out);
  piece.size = whole;
  deflateEnd(&z);
  return piece;
}

namespace {

// A zlib stream's head (deflate, a 32 KB window, its check bits), and the last block: an empty
// fixed block marked final.
constexpr unsigned char streamHead[] = {0x78, 0x9C};
constexpr unsigned char lastBlock[] = {0x03, 0x00};

}  // namespace

std::size_t joinedSize(const std::vector<const DeflatedPiece*>& pieces) {
  std::size_t size = sizeof streamHead + sizeof lastBlock + 4;
  for (const DeflatedPiece* piece : pieces) size += piece->raw.size();
  return size;
}

std::string joinPieces(const std::vector<const DeflatedPiece*>& pieces) {
  std::string out;
  out.reserve(joinedSize(pieces));
  out.append(reinterpret_cast<const char*>(streamHead), sizeof streamHead);
  uLong adler = 1;
  for (const DeflatedPiece* piece : pieces) {
    out += piece->raw;
    adler = adler32_combine(adler, piece->adler, static_cast<z_off_t>(piece->size));
  }
  out.append(reinterpret_cast<const char*>(lastBlock), sizeof lastBlock);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xFF));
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
