/*
 * Checks a request against the command table, lets the handler for its command number read or
 * change the device, and wraps the handler's data in address, code and CRC. Handlers see only the
 * data bytes between head and CRC, and return false to keep the meter silent. Those that can
 * refuse do so before they change any setting. The reply's address is written before the handler
 * runs, which is why a new address does not show in its own acknowledgement.
 */
#include "sim/reply_builder.h"

#include <algorithm>
#include <array>

#include "protocol/command_names.h"
#include "protocol/float.h"
#include "protocol/frame.h"
#include "protocol/payload.h"

namespace orlenta::sim {
namespace {

// The data bytes of the request and room for those of the reply, both sized by the
// command table so that no handler can step outside its frame.
struct Exchange {
  // Both spans are views into buffers that belong to the current call of Answer, so a handler must
  // copy what it wants to keep.
  std::span<const std::uint8_t> in;
  std::span<std::uint8_t> out;
  double elapsed_s;
};

using Handler = bool (*)(Device&, const Exchange&);

// Parameter numbers on the wire count from 1; nullptr for one the meter lacks.
ParamState* Param(Device& d, std::uint8_t number) {
  // 0 has to be refused before the subtraction, which would turn it into index -1. With a
  // param_count of 2, numbers 1 and 2 give indexes 0 and 1.
  if (number < 1 || number > d.state.param_count) return nullptr;
  return &d.state.params[number - 1];
}

bool WriteByte(std::uint8_t& field, const Exchange& x) {
  field = x.in[0];
  x.out[0] = kWriteAck;
  return true;
}

bool ReadByte(std::uint8_t field, const Exchange& x) {
  x.out[0] = field;
  return true;
}

bool DoWriteParamInfo(Device& d, const Exchange& x) {
  const std::optional<TParamInfoPayload> info = ParamInfoOfPayload(x.in.data(), x.in.size());
  ParamState* p = info ? Param(d, info->Param) : nullptr;
  // A payload that cannot be read and a parameter the meter lacks are both refused here, before
  // the first field is set.
  if (!p) return false;
  p->scale = info->Scale;
  p->unit = info->Unit;
  p->dp = info->Dp;
  x.out[0] = kWriteAck;
  return true;
}

bool DoReadParamInfo(Device& d, const Exchange& x) {
  const ParamState* p = Param(d, x.in[0]);
  if (!p) return false;
  FloatToBytes(&x.out[0], p->scale);
  x.out[4] = p->unit;
  x.out[5] = p->dp;
  x.out[6] = 0;
  return true;
}

bool DoReadValue(Device& d, const Exchange& x) {
  ParamState* p = Param(d, x.in[0]);
  if (!p) return false;
  const auto index = static_cast<std::size_t>(x.in[0] - 1);
  // A fixed value takes the place of the live reading, which is then not asked for at all.
  const float value = p->fixed_value ? *p->fixed_value : d.live.Read(index, p->scale, x.elapsed_s);
  FloatToBytes(&x.out[0], value);
  x.out[4] = 0;
  return true;
}

bool DoWriteAddress(Device& d, const Exchange& x) {
  d.state.address = AddressAt(x.in.data());
  x.out[0] = kWriteAck;
  return true;
}

bool DoWriteInfoText(Device& d, const Exchange& x) {
  // The count comes from kInfoBytes and not from x.in, so the command table must give this request
  // at least that many data bytes.
  std::copy_n(x.in.begin(), kInfoBytes, d.state.info.begin());
  x.out[0] = kWriteAck;
  return true;
}

bool DoReadInfoText(Device& d, const Exchange& x) {
  std::copy(d.state.info.begin(), d.state.info.end(), x.out.begin());
  return true;
}

bool DoReadSerial(Device& d, const Exchange& x) {
  x.out[0] = d.state.year_since_2000;
  // High byte first: serial 1000 is 0x03E8 and goes out as 3, then 232.
  x.out[1] = static_cast<std::uint8_t>(d.state.serial >> 8);
  x.out[2] = static_cast<std::uint8_t>(d.state.serial & 0xFF);
  x.out[3] = d.state.param_count;
  return true;
}

// Indexed by command number, like kCommands.
constexpr std::array<Handler, kCommandCount> kHandlers{
    DoWriteParamInfo,
    DoReadParamInfo,
    [](Device& d, const Exchange& x) { return WriteByte(d.state.output_level, x); },
    [](Device& d, const Exchange& x) { return ReadByte(d.state.output_level, x); },
    DoReadValue,
    [](Device& d, const Exchange& x) { return WriteByte(d.state.brightness, x); },
    [](Device& d, const Exchange& x) { return ReadByte(d.state.brightness, x); },
    DoWriteAddress,
    [](Device&, const Exchange&) { return true; },  // ReadAddress: the head says it all
    DoWriteInfoText,
    DoReadInfoText,
    [](Device& d, const Exchange& x) { return WriteByte(d.state.max_setpoint, x); },
    [](Device& d, const Exchange& x) { return ReadByte(d.state.max_setpoint, x); },
    [](Device& d, const Exchange& x) { return WriteByte(d.state.min_setpoint, x); },
    [](Device& d, const Exchange& x) { return ReadByte(d.state.min_setpoint, x); },
    DoReadSerial,
};

}  // namespace

std::optional<Bytes> Answer(Device& device, std::span<const std::uint8_t> request, double elapsed_s) {
  // The length is tested first because the code is at index 2, which a shorter request may not
  // have.
  const std::optional<TCmd> cmd = request.size() > kDataStart ? CommandByCode(request[2]) : std::nullopt;
  if (!cmd || request.size() != kCommands[*cmd].ReqLen) return std::nullopt;
  const TCommand& row = kCommands[*cmd];

  // Made without room for the CRC, which is appended at the end. A data byte that a handler leaves
  // alone goes out as zero.
  Bytes reply(row.AnsLen - kCrcLen, 0);
  PutAddress(reply.data(), device.state.address);
  reply[2] = row.Code;
  const Exchange x{request.subspan(kDataStart, row.ReqLen - kDataStart - kCrcLen),
                   std::span<std::uint8_t>(reply).subspan(kDataStart), elapsed_s};
  if (!kHandlers[*cmd](device, x)) return std::nullopt;
  // Only now may the reply grow: x.out points into its buffer, and appending can move that buffer
  // elsewhere.
  AppendCrc(reply);
  return reply;
}

}  // namespace orlenta::sim
