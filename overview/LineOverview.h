#pragma once
// "Обзор линии": every meter of a list polled in turn by the line cycle on the window's
// own line, one row each: its address, serial number, the values as the readings page
// prints them with its unit labels, its state, last response time, failed exchanges
// since "Опрос" and the time of its last good read. A meter that stopped answering
// keeps its last values, greyed; so does a parameter that stopped answering while its
// meter answers, in its own cell. The controls and their places are in LineOverview.ui;
// they are the window's public members, by their designer names.
//
// One line, one talker: the overview stops the window's traffic before it polls, and
// the window stops the overview's polling (StopPolling) before it talks.

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/LineCycle.h"
#include "link/DeviceLink.h"
#include "records/ReadingsRecorder.h"

// The window's controls, made by uic from overview/LineOverview.ui.
#include "ui_LineOverview.h"

namespace orlenta {

class TLinePoll;

// What the overview asks of the main window.
struct TLineOverviewHooks {
  // Stops the window's own traffic; called before the overview talks on the line.
  std::function<void()> StopWindowTraffic;
  // The pause after each value, the readings page's; throws for a pause that is no number.
  std::function<std::chrono::milliseconds()> Pause;
  // The speeds the search may tick, the port dialog's.
  std::function<std::vector<int>()> Speeds;
  // A double click on a meter's row: the window takes this meter.
  std::function<void(std::uint16_t address)> OpenMeter;
  // The list of meters changed; it is kept in the settings.
  std::function<void(const std::vector<std::uint16_t>& addresses)> MetersChanged;
};

class TLineOverview : public QWidget, public Ui::TLineOverview {
  Q_OBJECT

 public:
  // The table's columns.
  enum TColumn { kAddress, kSerial, kParam1, kParam2, kParam3, kState, kResponse, kErrors, kTime, kColumns };

  TLineOverview(TDeviceLink& link, const std::vector<std::uint16_t>& meters, TLineOverviewHooks hooks,
                QWidget* parent = nullptr);
  ~TLineOverview() override;

  // The meters of the list, in the order they are polled.
  std::vector<std::uint16_t> Meters() const;
  bool Polling() const { return poll_ != nullptr; }
  bool Recording() const { return recorder_.Recording(); }

  // "Опрос": the line cycle over every meter of the list, the failures counted anew.
  void PollButtonClick();
  // "Стоп", and whoever else needs the line: nothing more goes out, the request on the
  // line is given up, and the window's routes are back.
  void StopPolling();
  // "Найти приборы…": the search dialog; the meters it finds at the line's speed are
  // added once each.
  void FindButtonClick();
  // "Добавить…": asks for an address.
  void AddButtonClick();
  // Adds these meters at the end of the list, those already in it passed over; polling
  // goes on over the longer list. False when none was new.
  bool AddMeters(const std::vector<std::uint16_t>& addresses);
  // A double click on a row: polling stops and the window takes the meter.
  void OpenRow(int row);
  // "Удалить": the selected rows.
  void RemoveButtonClick();
  // "Запись в CSV…": asks for the file and starts, or stops a recording under way.
  void RecordButtonClick();
  // Starts recording into this file; throws, and does not start, when it cannot be made.
  void StartRecording(const QString& file_name);
  void StopRecording();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  struct TRow {
    std::uint16_t Address = 0;
    std::uint8_t ParamCount = 3;  // as the meter reports it, at most 3
    TMeterState State = TMeterState::NotAsked;
    bool Counted = false;  // its failures are counted since "Опрос"
    long long Errors = 0;
    qint64 TimeShown = -1;  // the second of the time in its row
    std::int64_t ResponseUs = -1;  // the last good exchange's response time
    bool ResponseDue = false;      // not in its row yet
    // A bit for each parameter not answering while the meter answers; cleared with
    // every change of the meter's state, as the cycle starts its parameters anew.
    std::uint8_t Silent = 0;
  };

  void StartPolling(bool count_anew);
  void AppendRow(std::uint16_t address);
  int RowOf(std::uint16_t address) const;
  void SetText(int row, int column, const QString& text);
  void ShowIdentity(std::uint16_t address, const TMeterIdentity& identity);
  void ShowValue(const TMeterValue& value);
  void ShowState(std::uint16_t address, TMeterState state);
  void ShowAnswering(std::uint16_t address, std::uint8_t param, bool answering);
  void CountExchange(std::uint16_t address, TOutcome outcome, std::int64_t response_us);
  // The response times of the good exchanges since the last time, into their rows.
  void ShowResponses();
  // A row not online is greyed, and so is the cell of a parameter not answering: their
  // values are not fresh.
  void PaintRow(int row);
  void PortFailed(const QString& message);
  void ListChanged();
  void ShowButtons();

  TDeviceLink& link_;
  TLineOverviewHooks hooks_;
  std::vector<TRow> rows_;
  std::unique_ptr<TLinePoll> poll_;
  TReadingsRecorder recorder_;
  TFineTimer fit_columns_;
  QTimer show_responses_;
};

}  // namespace orlenta
