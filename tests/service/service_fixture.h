#pragma once
// The window on the simulated meters with its traffic log on, for the "Сервис"
// entries: the device number typed as a user types it, and what reached the meters.

#include <QTableWidget>
#include <QTest>
#include <string>
#include <vector>

#include "tests/cli/sim_traffic.h"
#include "tests/service/modal_steps.h"
#include "tests/support/app_fixture.h"

namespace orlenta::testing {

class ServiceTest : public AppFixture {
 protected:
  // The simulator with these arguments and -v, then the program on it.
  void StartOnLog(std::vector<std::string> sim_args) {
    sim_args.push_back("-v");
    StartOnSim(sim_args);
  }
  // The same with the meters in memory, on a test's clock.
  void StartOnSimulatedLog(std::vector<std::string> sim_args) {
    sim_args.push_back("-v");
    StartOnSimulatedLine(sim_args);
  }

  // Typed into "Номер прибора", then the focus leaves it.
  void SetAddress(int address) {
    z_->EditAdr->setText(QString::number(address));
    z_->EditAdrExit();
  }

  std::size_t LogMark() const { return SimTraffic().size(); }
  // The requests the meters took since the mark.
  std::vector<clitest::LoggedFrame> RequestsSince(std::size_t mark) const {
    return clitest::Requests(SimTraffic().substr(mark));
  }

  // Every cell's text, row by row.
  static std::vector<std::vector<QString>> TableText(const QTableWidget& table) {
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < table.columnCount(); ++c)
        rows.back().push_back(table.item(r, c) ? table.item(r, c)->text() : QString());
    }
    return rows;
  }

  // As a user makes it: the first click of the two presses the row, so that the view
  // takes the second for a double click on the same cell.
  static void DoubleClickRow(QTableWidget& table, int row) {
    const QPoint at = table.visualItemRect(table.item(row, 0)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
  }
};

}  // namespace orlenta::testing
