// Field-by-field merge of three versions of one record, over the byte ranges of its fields.
#include "storage/record_merge.h"

#include <algorithm>

namespace grodlin {
namespace {

struct FieldRange {
  std::size_t at, width;
};

// The fields of the record in their order on file (see manager_record.h).
constexpr FieldRange fields[] = {{0, 26},  {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 2}, {36, 2},
                                 {38, 2},  {40, 2}, {42, 2}, {44, 2}, {46, 2}, {48, 2}, {50, 6},
                                 {56, 6},  {62, 11}, {73, 26}};

bool sameIn(const RecordBytes& a, const RecordBytes& b, FieldRange f) {
  return std::equal(a.begin() + static_cast<long>(f.at), a.begin() + static_cast<long>(f.at + f.width),
                    b.begin() + static_cast<long>(f.at));
}

}  // namespace

RecordBytes mergeRecord(const RecordBytes& base, const RecordBytes& mine, const RecordBytes& theirs) {
  // The base as this program would write it, so that bytes it never reads (padding after a text,
  // an index it reads as the starting one) do not count as a change.
  RecordBytes seen = encodeManager(decodeManager(base));
  RecordBytes merged = theirs;
  for (FieldRange f : fields) {
    if (!sameIn(seen, mine, f))
      std::copy_n(mine.begin() + static_cast<long>(f.at), f.width, merged.begin() + static_cast<long>(f.at));
  }
  return merged;
}

}  // namespace grodlin
