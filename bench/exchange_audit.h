#pragma once
// What the fault soak checks on the link's tap, without Qt and without I/O so that it
// has tests of its own: how each exchange ended, that every request's exchange ends,
// and that the readings cycle asks for its parameters in order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/Exchange.h"

namespace orlenta::bench {

// An exchange's end as the traffic monitor names it: the link's outcome, with a reply
// followed by more bytes and a no-answer with some bytes told apart.
enum class TEndKind { Accepted, NoAnswer, Checksum, Incomplete, ExtraBytes, PortError, kCount };
TEndKind KindOf(const TExchangeEnd& end);
// "accepted", "no-answer", "crc", "incomplete", "extra-bytes", "port-error".
std::string_view KindName(TEndKind kind);

// The readings cycle's order. A run of the cycle begins where "Чтение показаний" does:
// with the characteristics (ReadParamInfo) of the first ticked parameter, whatever came
// before. Within a run every request is the one after the run's previous request in
//   ReadParamInfo of each ticked parameter in turn, then ReadValue of each in turn, again
//   and again (1, 2, 3, 1, 2, 3, ... with all three ticked).
// A request that neither begins a run nor follows the previous one so (a parameter
// skipped or asked twice, a value before the characteristics, another command, or
// anything before the first run) breaks the order. A run may end anywhere: a failed
// exchange stops the cycle, and the next press begins a new run.
class TCycleOrder {
 public:
  explicit TCycleOrder(std::vector<std::uint8_t> ticked);

  // Every request written, in order: its command's row and its first data byte.
  void Request(std::uint8_t cmd_no, std::uint8_t param);

  long Runs() const { return runs_; }
  long ValueRequests() const { return values_; }
  long Breaks() const { return static_cast<long>(breaks_.size()); }
  // Each break as "request N: ReadValue 3 after ReadValue 1".
  const std::vector<std::string>& BreakNotes() const { return breaks_; }

 private:
  struct TStep {
    std::uint8_t CmdNo;
    std::uint8_t Param;
    bool operator==(const TStep&) const = default;
  };
  TStep After(TStep step) const;
  static std::string Name(TStep step);

  std::vector<std::uint8_t> ticked_;
  bool in_run_ = false;
  TStep last_{};
  long requests_ = 0, runs_ = 0, values_ = 0;
  std::vector<std::string> breaks_;
};

// Pairs requests with their ends as the tap tells them: a request written while the
// previous one's exchange is still open, or still open at the finish, ended without an
// outcome.
class TExchangePairing {
 public:
  void Request();
  void End(const TExchangeEnd& end);
  // The end of the run: nothing more will be told.
  void Finish();

  bool Open() const { return open_; }
  long Requests() const { return requests_; }
  long Ended() const { return ended_; }
  long WithoutOutcome() const { return without_outcome_; }
  // Ends the link told with no request open (Requested false: stray bytes that made up
  // a reply's length, a late reply), and ends told as requested while none was open.
  long Unrequested() const { return unrequested_; }
  long Unmatched() const { return unmatched_; }
  long Count(TEndKind kind) const { return kinds_[static_cast<std::size_t>(kind)]; }

 private:
  bool open_ = false;
  long requests_ = 0, ended_ = 0, without_outcome_ = 0, unrequested_ = 0, unmatched_ = 0;
  std::array<long, static_cast<std::size_t>(TEndKind::kCount)> kinds_{};
};

}  // namespace orlenta::bench
