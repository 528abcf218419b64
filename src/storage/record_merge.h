// Merging a manager's record with what the file holds now: a store changes on file only the
// fields this entrance changed, so that an edit made meanwhile by the sysop's tool (or by a grudge
// match on another node) stands.
#pragma once

#include "storage/manager_record.h"

namespace grodlin {

// base: the record as this entrance last read or stored it; mine: as it is in memory now;
// theirs: as the file holds it now. Each field that mine changed from base takes mine's value,
// every other field keeps theirs, bytes and all.
RecordBytes mergeRecord(const RecordBytes& base, const RecordBytes& mine, const RecordBytes& theirs);

}  // namespace grodlin
