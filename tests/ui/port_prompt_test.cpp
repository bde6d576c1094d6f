// The port prompt the window gives the port component: asked for at COM0, the chosen
// device opened and numbered, a cancel failing like a failed open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <string>

#include "link/ComPort.h"
#include "tests/support/box_watcher.h"
#include "tests/support/open_error.h"
#include "tests/support/sim_process.h"
#include "ui/PortPrompt.h"

using namespace orlenta;
using orlenta::testing::OpenError;

namespace {

// Drives the real prompt dialog: types the device into its path field, or cancels.
void AnswerPrompt(const QString& device) {
  QTimer::singleShot(50, [device] {
    auto* prompt = qobject_cast<TPortPrompt*>(QApplication::activeModalWidget());
    ASSERT_NE(prompt, nullptr);
    if (device.isEmpty()) {
      prompt->reject();
      return;
    }
    prompt->PathField()->setText(device);
    prompt->accept();
  });
}

TEST(ComPort, NumberZeroPromptsForAPortAndCancelFailsLikeAFailedOpen) {
  orlenta::testing::SimProcess sim;
  sim.Start({});
  const QString link = QString::fromStdString(sim.LinkPath());
  TComPort port;
  port.SetPrompt(ShowPortPrompt);
  port.Ports().Map(6, link);
  port.SetComNumber(0);

  AnswerPrompt({});
  const std::string cancelled = OpenError(port);
  EXPECT_NE(cancelled.find("cancelled"), std::string::npos) << cancelled;
  EXPECT_FALSE(port.IsOpen());

  AnswerPrompt(link);
  EXPECT_EQ(OpenError(port), "");
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.ComNumber(), 6);
}

TEST(PortPrompt, ListsMappedDevicesWithTheirNumbers) {
  orlenta::testing::SimProcess sim;
  sim.Start({});
  TPortTable table;
  table.Map(9, QString::fromStdString(sim.LinkPath()));
  TPortPrompt prompt(table);
  const auto items = prompt.List()->findItems(QString::fromStdString(sim.LinkPath()), Qt::MatchExactly, 0);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(2), "COM9");
  prompt.List()->setCurrentItem(items[0]);
  EXPECT_EQ(prompt.ChosenDevice().toStdString(), sim.LinkPath());
}

}  // namespace
