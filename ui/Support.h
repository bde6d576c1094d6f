#pragma once
// The program's two message boxes.

#include <QString>

namespace orlenta {

// The box for conditions the program checks itself: the text and one space, caption
// "Ошибка", error icon, OK. Modal; timers and port notifications go on meanwhile.
void ShowError(const QString& text);

// The box for an error raised inside an event handler: its message with a full stop
// appended where it does not end in one, under the application's title.
void ShowStandardError(const QString& message);

// The message as the standard box shows it.
QString StandardErrorText(const QString& message);

inline constexpr const char* kAppTitle = "ORLENTA";

}  // namespace orlenta

#include <exception>
#include <utility>

namespace orlenta {

// Runs an event handler. An error raised in it ends the handler there, is shown in the
// standard box, and the program goes on; the result tells whether it ran to its end.
template <typename Fn>
bool RunHandler(Fn&& fn) {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (const std::exception& e) {
    ShowStandardError(QString::fromUtf8(e.what()));
  }
  return false;
}

// The same, as a slot for connect().
template <typename Fn>
auto Handler(Fn fn) {
  return [fn = std::move(fn)](auto&&...) { RunHandler(fn); };
}

}  // namespace orlenta
