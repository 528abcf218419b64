// Fuzzes the manager record: any 99 bytes decode safely, encode back to a record that decodes to
// the same, and show on the status screen without a control byte the game did not send.
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "storage/manager_record.h"
#include "data/status.h"
#include "fuzz_check.h"
#include "support/harness.h"

using namespace grodlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RecordBytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  ManagerRecord record = decodeManager(bytes);
  fuzzing::check(record.name.size() <= managerNameCapacity, "the name fits its 25 characters");
  fuzzing::check(record.contractIndex >= 1 && record.contractIndex <= 15, "the contract is in its catalogue");
  fuzzing::check(record.holdIndex >= 1 && record.holdIndex <= 15, "the hold is in its catalogue");
  RecordBytes encoded = encodeManager(record);
  fuzzing::check(decodeManager(encoded) == record, "a decoded record encodes to the same record");
  fuzzing::check(encodeManager(decodeManager(encoded)) == encoded, "encoding is stable");

  // Money of any size the format holds shows exactly, without undefined behaviour.
  fuzzing::check(!moneyWithThousands(record.pocketMoney).empty(), "the pocket shows");
  fuzzing::check(!realToText(record.lockerMoney, 10).empty(), "the locker shows");

  testing::Scenario s;
  s.console.ansiMode = false;
  showStatus(s.game, record);
  fuzzing::check(fuzzing::onlyTheGamesControlBytes(s.bytes()), "the status screen shows no control byte of the record");
  return 0;
}
