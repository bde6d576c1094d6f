/*
 * Works out latencies and memory growth from word lines and simulator stamps. WordLines splits the
 * text, and the parsers drop a line whose word count or numbers don't fit. State messages take a
 * longer path: ValueReplies rebuilds the meters' replies from the stamps, then StateLatencies
 * looks up the reply each message carries. The time window is applied to requests and messages,
 * not to replies, so a reply from before the window can still match a message inside it.
 */
#include "bench/gateway_figures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "protocol/frame.h"
#include "protocol/reply.h"
#include "protocol/typeCMD.h"

namespace orlenta::bench {
namespace {

// The lines that start with this word, each as the words after it.
std::vector<std::vector<std::string>> WordLines(std::string_view text, std::string_view word) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first != word) continue;
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    lines.push_back(std::move(words));
  }
  return lines;
}

// A whole decimal number, or nothing; "nan" and the like are numbers only to Float.
bool Integer(const std::string& word, std::int64_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(word.c_str(), &end, 10);
  // An empty word leaves end at the terminator just as a full parse does, hence its own check.
  // errno is zeroed beforehand because strtoll sets it on overflow but doesn't clear it on
  // success.
  if (word.empty() || *end != '\0' || errno != 0) return false;
  out = n;
  return true;
}

bool Float(const std::string& word, float& out) {
  char* end = nullptr;
  const float f = std::strtof(word.c_str(), &end);
  if (word.empty() || *end != '\0') return false;
  out = f;
  return true;
}

}  // namespace

std::vector<TModbusAnswer> ParseModbusLines(std::string_view text) {
  std::vector<TModbusAnswer> out;
  for (const auto& w : WordLines(text, "modbus")) {
    std::int64_t sent = 0, done = 0, status = 0;
    if (w.size() != 3 || !Integer(w[0], sent) || !Integer(w[1], done) || !Integer(w[2], status)) continue;
    out.push_back({sent, done, static_cast<int>(status)});
  }
  return out;
}

TModbusFigures ModbusFigures(const std::vector<TModbusAnswer>& answers, std::int64_t from_ns, std::int64_t to_ns) {
  TModbusFigures f;
  for (const TModbusAnswer& a : answers) {
    if (a.SentNs < from_ns || a.SentNs > to_ns) continue;
    if (a.Status == kModbusNoAnswer) {
      ++f.Unanswered;
      // With DoneNs at 0, the subtraction used for the other answers would give a large negative
      // latency, which would pass for the fastest answer.
      f.LatenciesNs.push_back(std::numeric_limits<double>::infinity());
      continue;
    }
    // AnswerStatus returns a Modbus exception's own code, so a status that is none of the named
    // values counts as an exception.
    if (a.Status == kModbusRegisters)
      ++f.Registers;
    else if (a.Status == kModbusNonsense)
      ++f.Nonsense;
    else
      ++f.Exceptions;
    f.LatenciesNs.push_back(static_cast<double>(a.DoneNs - a.SentNs));
  }
  return f;
}

std::vector<TValueReply> ValueReplies(const std::vector<TStamp>& stamps) {
  const std::size_t reply_len = kCommands[ReadValue].AnsLen;
  std::vector<TValueReply> out;
  // The value request whose reply is being gathered, and that reply so far.
  const TStamp* request = nullptr;
  std::vector<std::uint8_t> reply;
  std::int64_t last_ns = 0;
  // Closes the current request, keeping its reply only if length and checksum fit. The loop has no
  // other sign that a reply has ended, so this runs at the next request of whatever kind, and once
  // more after the loop for the last reply.
  const auto finish = [&] {
    if (request && reply.size() == reply_len && ReplyCrcOk(reply.data(), static_cast<std::uint8_t>(reply.size())))
      out.push_back({AddressAt(request->Bytes.data()), request->Bytes[kDataStart],
                     static_cast<float>(ReplyNumber(reply.data())), last_ns});
    request = nullptr;
    reply.clear();
  };
  for (const TStamp& s : stamps) {
    if (s.Request) {
      finish();
      // After another kind of request the pointer stays null, and the writes that answer it are
      // passed over.
      if (IsValueRequest(s)) request = &s;
      continue;
    }
    if (!request) continue;
    reply.insert(reply.end(), s.Bytes.begin(), s.Bytes.end());
    // Overwritten by each write, so a reply sent in pieces ends up with the time of its last
    // piece.
    last_ns = s.AtNs;
  }
  finish();
  return out;
}

std::vector<TStateMessage> ParseStateLines(std::string_view text) {
  std::vector<TStateMessage> out;
  for (const auto& w : WordLines(text, "state")) {
    TStateMessage m;
    std::int64_t arrival = 0, retained = 0, address = 0;
    // The address range is checked before the cast to 16 bits, which would turn 65537 into meter
    // 1.
    if (w.size() != 6 || !Integer(w[0], arrival) || !Integer(w[1], retained) || !Integer(w[2], address) ||
        address < 0 || address > 65535)
      continue;
    bool numbers = true;
    for (std::size_t p = 0; p < m.Values.size(); ++p) numbers = numbers && Float(w[3 + p], m.Values[p]);
    if (!numbers) continue;
    m.ArrivalNs = arrival;
    m.Retained = retained != 0;
    m.Address = static_cast<std::uint16_t>(address);
    out.push_back(m);
  }
  return out;
}

TStateLatencies StateLatencies(const std::vector<TValueReply>& replies, const std::vector<TStateMessage>& messages,
                               std::int64_t from_ns, std::int64_t to_ns) {
  // Each meter's replies in the order they went out.
  std::map<std::uint16_t, std::vector<const TValueReply*>> by_meter;
  for (const TValueReply& r : replies) by_meter[r.Address].push_back(&r);
  // The binary search below works only on a list sorted by LastByteNs.
  for (auto& [address, list] : by_meter)
    std::stable_sort(list.begin(), list.end(),
                     [](const TValueReply* a, const TValueReply* b) { return a->LastByteNs < b->LastByteNs; });

  TStateLatencies out;
  for (const TStateMessage& m : messages) {
    if (m.Retained || m.ArrivalNs < from_ns || m.ArrivalNs > to_ns) continue;
    const TValueReply* carried = nullptr;
    if (const auto it = by_meter.find(m.Address); it != by_meter.end()) {
      const auto& list = it->second;
      // The replies out before the message came, latest first.
      auto at = std::upper_bound(list.begin(), list.end(), m.ArrivalNs,
                                 [](std::int64_t t, const TValueReply* r) { return t < r->LastByteNs; });
      // The search stops at the first reply later than the message: with replies at 10, 20 and 30
      // and a message at 25 it stands on 30, and the walk back starts with 20. A reply at exactly
      // 25 would be included.
      while (at != list.begin()) {
        const TValueReply* r = *--at;
        // Param counts from 1, Values from 0. The numbers must be exactly equal, and since nan
        // equals nothing, a parameter the message lacks can't match.
        if (r->Param >= 1 && r->Param <= m.Values.size() && m.Values[r->Param - 1] == r->Value) {
          carried = r;
          break;
        }
      }
    }
    if (carried)
      out.LatenciesNs.push_back(static_cast<double>(m.ArrivalNs - carried->LastByteNs));
    else
      ++out.Unmatched;
  }
  return out;
}

TRssTrace ParseRssTrace(std::string_view text) {
  TRssTrace trace;
  for (const auto& w : WordLines(text, "rss")) {
    std::int64_t at = 0, kib = 0;
    if (w.size() == 2 && Integer(w[0], at) && Integer(w[1], kib)) trace.Samples.push_back({at, kib});
  }
  // If several lines with this word are valid, the last one wins; with none, the count keeps its
  // default of 0.
  const auto count = [&](std::string_view word, long& out) {
    for (const auto& w : WordLines(text, word))
      if (std::int64_t n = 0; w.size() == 1 && Integer(w[0], n)) out = static_cast<long>(n);
  };
  count("faults", trace.Faults);
  count("broker-restarts", trace.BrokerRestarts);
  return trace;
}

double RssSlopeKibPerHour(const std::vector<TRssSample>& samples) {
  if (samples.size() < 2) return 0;
  // Times from the first sample, in hours, so that the sums stay small.
  const double n = static_cast<double>(samples.size());
  double sum_t = 0, sum_k = 0;
  for (const TRssSample& s : samples) {
    sum_t += static_cast<double>(s.AtNs - samples.front().AtNs) / 3.6e12;
    sum_k += static_cast<double>(s.Kib);
  }
  const double mean_t = sum_t / n, mean_k = sum_k / n;
  double covariance = 0, variance = 0;
  for (const TRssSample& s : samples) {
    const double dt = static_cast<double>(s.AtNs - samples.front().AtNs) / 3.6e12 - mean_t;
    // For 1000, 1010 and 1020 KiB at 0, 1 and 2 hours the means are 1 hour and 1010 KiB, the
    // covariance sum is 10 + 0 + 10 = 20, the variance sum 1 + 0 + 1 = 2, and the slope 10 KiB per
    // hour.
    covariance += dt * (static_cast<double>(s.Kib) - mean_k);
    variance += dt * dt;
  }
  return variance > 0 ? covariance / variance : 0;
}

}  // namespace orlenta::bench
