#pragma once
// The monitor's counters: requests, replies accepted, no answer, checksum errors and
// replies cut short, and the response times' min / median / p95 / max since the last
// reset. Memory stays the same over a day of polling: the times go into a histogram of
// 10 µs steps, so the median and p95 are exact to that step.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/Exchange.h"

namespace orlenta {

struct TResponseSummary {
  double MinMs = 0;
  double MedianMs = 0;
  double P95Ms = 0;
  double MaxMs = 0;
};

class TExchangeStats : public TExchangeListener {
 public:
  TExchangeStats();

  void RequestWritten(const TRequestWritten& e) override;
  void ExchangeEnded(const TExchangeEnd& e) override;

  void Reset();

  std::uint64_t Requests() const { return requests_; }
  std::uint64_t Accepted() const { return accepted_; }
  std::uint64_t NoAnswer() const { return no_answer_; }
  std::uint64_t ChecksumErrors() const { return checksum_errors_; }
  std::uint64_t Incomplete() const { return incomplete_; }
  // All zero before the first response time.
  TResponseSummary Responses() const;

 private:
  // The response time below which `share` of the times lie, to the step.
  double QuantileMs(double share) const;

  std::uint64_t requests_ = 0;
  std::uint64_t accepted_ = 0;
  std::uint64_t no_answer_ = 0;
  std::uint64_t checksum_errors_ = 0;
  std::uint64_t incomplete_ = 0;
  std::uint64_t timed_ = 0;
  std::int64_t min_us_ = 0;
  std::int64_t max_us_ = 0;
  // Steps of 10 µs up to 10 s; longer times count in the last step.
  std::vector<std::uint32_t> histogram_;
};

}  // namespace orlenta
