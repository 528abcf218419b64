// FidoNet-technology addresses (zone:net/node.point) and the BinkleyTerm-style outbound the
// board's mailer sends from: flow files that list the files to send, one per line, "^" before a
// file the mailer deletes once sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/disk.h"

namespace grodlin::interboard {

struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// "2:250/10" or "2:250/10.3" (an "@domain" after it is ignored); nullopt for anything else.
std::optional<FtnAddress> parseAddress(std::string_view text);
std::string addressText(const FtnAddress& a);

// The flow file of a destination in the outbound of ownZone, with its extension: "flo", "clo" or
// "hlo". Another zone's outbound is the folder with the zone in three hexadecimal digits
// after a dot ("outbound.003"); a point's flow files are in the node's ".pnt" folder.
std::filesystem::path flowFile(const std::filesystem::path& outbound, int ownZone, const FtnAddress& to,
                               std::string_view extension);

// A mailer's busy flag older than this is left over from a session that ended without removing
// it (binkd's kill-old-bsy, in its sample configuration).
inline constexpr int64_t busyFlagLimitSeconds = 12 * 60 * 60;

enum class FlowOutcome { added, busy, failed };

// Adds "^file" to the flow file (unless it lists it already), on a line of its own, under the
// destination's busy flag (".bsy" beside it), which the mailer also respects; the folders are
// created when missing. Everything goes through the disk: no link or FIFO at the flow file's or
// the flag's name is used. A flag whose process is gone, or older than busyFlagLimitSeconds, is
// taken over; one that stays taken for a second answers busy. failed, with a reason, when the
// flow file cannot be written.
FlowOutcome addToFlowFile(Disk& disk, const std::filesystem::path& flow, const std::filesystem::path& file,
                          std::string& problem);
// The same for several files, under one taking of the flag, in one write and one flush.
FlowOutcome addToFlowFile(Disk& disk, const std::filesystem::path& flow, const std::vector<std::filesystem::path>& files,
                          std::string& problem);

}  // namespace grodlin::interboard
