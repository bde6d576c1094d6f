#include "sim/frame_finder.h"

#include "protocol/command_names.h"
#include "protocol/crc.h"
#include "protocol/frame.h"

namespace orlenta::sim {

FrameFinder::FrameFinder(Duration gap) : gap_(gap) {}

FrameScan FrameFinder::Feed(std::span<const std::uint8_t> bytes, TimePoint now) {
  FrameScan scan = Tick(now);
  if (bytes.empty()) return scan;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_byte_ = now;
  Extract(false, scan);
  return scan;
}

FrameScan FrameFinder::Tick(TimePoint now) {
  FrameScan scan;
  if (!pending_.empty() && now - last_byte_ >= gap_) Extract(true, scan);
  return scan;
}

std::optional<TimePoint> FrameFinder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_ + gap_;
}

void FrameFinder::Reset() { pending_.clear(); }

void FrameFinder::Extract(bool line_quiet, FrameScan& scan) {
  std::size_t pos = 0;
  std::size_t kept_from = 0;  // pending_[kept_from, pos) are dropped bytes
  // The head before the data, address and code, is enough to know how long the frame must be.
  while (pending_.size() - pos >= kDataStart) {
    const std::optional<TCmd> cmd = CommandByCode(pending_[pos + 2]);
    if (!cmd) {
      ++pos;
      continue;
    }
    const std::size_t need = kCommands[*cmd].ReqLen;
    if (pending_.size() - pos < need) {
      if (line_quiet) {
        ++pos;
        continue;
      }
      break;
    }
    if (Crc16(pending_.data() + pos, static_cast<std::uint16_t>(need)) != 0) {
      ++pos;
      continue;
    }
    scan.dropped.insert(scan.dropped.end(), pending_.begin() + kept_from, pending_.begin() + pos);
    scan.frames.emplace_back(pending_.begin() + pos, pending_.begin() + pos + need);
    pos += need;
    kept_from = pos;
  }
  if (line_quiet) pos = pending_.size();
  scan.dropped.insert(scan.dropped.end(), pending_.begin() + kept_from, pending_.begin() + pos);
  pending_.erase(pending_.begin(), pending_.begin() + pos);
}

}  // namespace orlenta::sim
