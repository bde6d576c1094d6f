#include "link/Outcome.h"

namespace orlenta {

std::string_view OutcomeText(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::ChecksumWrong:
      return "Ошибка контрольной суммы !";
    case TOutcome::NoAnswer:
      return "Прибор не отвечает";
    case TOutcome::Accepted:
    case TOutcome::PortError:
    case TOutcome::Cancelled:
    case TOutcome::QueueFull:
      break;
  }
  return {};
}

std::string_view OutcomeName(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::Accepted:
      return "accepted";
    case TOutcome::ChecksumWrong:
      return "checksum";
    case TOutcome::NoAnswer:
      return "no-answer";
    case TOutcome::PortError:
      return "port";
    case TOutcome::Cancelled:
      return "cancelled";
    case TOutcome::QueueFull:
      return "queue-full";
  }
  return "unknown";
}

}  // namespace orlenta
