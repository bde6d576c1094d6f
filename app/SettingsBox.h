#pragma once
// The window's question when cfg.xml cannot be written at shutdown.

#include <QString>

class QWidget;

namespace orlenta {

// The error in the standard box with Retry and Close; true for Retry.
bool AskRetrySettingsSave(const QString& error, QWidget* parent);

}  // namespace orlenta
