#pragma once
// Closes the modal message boxes the code under test opens, and remembers them.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

// Readable QStrings in the messages of failed checks.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace orlenta::testing {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  qint64 shown_at_ms;  // since the watcher was made
};

class BoxWatcher {
 public:
  // Each box stays open for hold_ms before the watcher presses OK.
  explicit BoxWatcher(int hold_ms = 0);
  const std::vector<SeenBox>& Seen() const { return seen_; }
  bool BoxOpen() const { return !current_.isNull(); }
  void SetHold(int hold_ms) { hold_ms_ = hold_ms; }
  // The button pressed on boxes that have it; OK (or the default) otherwise.
  void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
  // Called for every new box, before it is answered.
  void OnBox(std::function<void(const SeenBox&)> hook) { on_box_ = std::move(hook); }

 private:
  void Poll();

  int hold_ms_;
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
  std::function<void(const SeenBox&)> on_box_;
  QTimer timer_;
  QElapsedTimer clock_;
  QElapsedTimer open_for_;
  QPointer<QMessageBox> current_;
  std::vector<SeenBox> seen_;
};

// Runs the event loop until pred holds or timeout_ms passes; returns pred().
template <typename Pred>
bool RunUntil(Pred pred, int timeout_ms);

}  // namespace orlenta::testing

#include "tests/support/run_until.h"
