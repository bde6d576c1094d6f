#include "gateway/ModbusRegisters.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace orlenta::gateway {
namespace {

constexpr int kMostRegisters = 125;

}  // namespace

bool ServesValues(const TMeterRecord& meter) {
  return meter.State == TMeterState::Online &&
         std::any_of(meter.Params.begin() + 1, meter.Params.end(), [](const TParamReading& p) { return p.Has; });
}

std::array<std::uint16_t, kMeterRegisters> MeterRegisters(const TMeterRecord& meter, TSteadyTime now) {
  std::array<std::uint16_t, kMeterRegisters> r{};
  std::uint16_t status = meter.State == TMeterState::Online ? 1 : 0;
  std::chrono::seconds oldest{-1};
  for (std::uint8_t p = 1; p <= 3; ++p) {
    const TParamReading& reading = meter.Params[p];
    const float value = reading.Has ? static_cast<float>(reading.Value) : std::numeric_limits<float>::quiet_NaN();
    const auto bits = std::bit_cast<std::uint32_t>(value);
    r[(p - 1) * 2] = static_cast<std::uint16_t>(bits >> 16);
    r[(p - 1) * 2 + 1] = static_cast<std::uint16_t>(bits & 0xFFFF);
    if (meter.Fresh(p, now)) status |= static_cast<std::uint16_t>(1u << p);
    if (reading.Has) {
      oldest = std::max(oldest, std::chrono::duration_cast<std::chrono::seconds>(now - reading.At));
      r[7 + p] = reading.Unit;
      r[10 + p] = reading.Dp;
    }
  }
  r[6] = status;
  r[7] = oldest.count() < 0 ? 65535 : static_cast<std::uint16_t>(std::min<std::int64_t>(oldest.count(), 65535));
  if (meter.Identity) {
    r[14] = meter.Identity->Serial;
    r[15] = static_cast<std::uint16_t>(meter.Identity->Year);
  }
  return r;
}

QModbusResponse ModbusAnswer(const TMeterTable& meters, std::uint8_t unit_id, const QModbusRequest& request,
                             TSteadyTime now) {
  const QModbusPdu::FunctionCode function = request.functionCode();
  if (function != QModbusPdu::ReadHoldingRegisters && function != QModbusPdu::ReadInputRegisters)
    return QModbusExceptionResponse(function, QModbusPdu::IllegalFunction);
  const TMeterRecord* meter = meters.ByUnitId(unit_id);
  if (!meter) return QModbusExceptionResponse(function, QModbusPdu::GatewayPathUnavailable);
  if (request.dataSize() != QModbusRequest::calculateDataSize(request))
    return QModbusExceptionResponse(function, QModbusPdu::IllegalDataValue);
  quint16 start = 0;
  quint16 count = 0;
  request.decodeData(&start, &count);
  if (count == 0 || count > kMostRegisters) return QModbusExceptionResponse(function, QModbusPdu::IllegalDataValue);
  if (start + count > kMeterRegisters) return QModbusExceptionResponse(function, QModbusPdu::IllegalDataAddress);
  if (start < kValueRegisters && !ServesValues(*meter))
    return QModbusExceptionResponse(function, QModbusPdu::GatewayTargetDeviceFailedToRespond);
  const auto registers = MeterRegisters(*meter, now);
  QList<quint16> words(registers.begin() + start, registers.begin() + start + count);
  QModbusResponse response(function);
  response.encodeData(static_cast<quint8>(count * 2), words);
  return response;
}

}  // namespace orlenta::gateway
