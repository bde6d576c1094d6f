/*
 * Installs captureless functions as the link's callbacks, so no window has to outlive the link.
 */
#include "ui/LinkBoxes.h"

#include <QString>

#include "link/DeviceLink.h"
#include "ui/PortPrompt.h"
#include "ui/Support.h"

namespace orlenta {

void ShowOutcome(TOutcome outcome) {
  const std::string_view text = OutcomeText(outcome);
  // The length goes along because a string_view need not end in a null.
  if (!text.empty()) ShowError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void AttachWindowFrontEnd(TDeviceLink& link) {
  link.SetOutcomeSink(ShowOutcome);
  link.SetStepErrorSink([](const QString& message) { ShowStandardError(message); });
  link.ComPort.SetPrompt(ShowPortPrompt);
}

}  // namespace orlenta
