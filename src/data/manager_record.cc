// Placeholder until the record layout is built.
#include "data/manager_record.h"

namespace grodlin {

RecordBytes encodeManager(const ManagerRecord&) { return RecordBytes{}; }
ManagerRecord decodeManager(const RecordBytes&) { return ManagerRecord{}; }

}  // namespace grodlin
