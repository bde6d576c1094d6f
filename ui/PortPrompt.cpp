#include "ui/PortPrompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

namespace orlenta {
namespace {

QString Describe(const QSerialPortInfo& info) {
  QStringList parts;
  if (!info.manufacturer().isEmpty()) parts << info.manufacturer();
  if (!info.description().isEmpty()) parts << info.description();
  if (!info.serialNumber().isEmpty()) parts << QStringLiteral("s/n %1").arg(info.serialNumber());
  return parts.join(QStringLiteral(", "));
}

}  // namespace

std::vector<TPortChoice> ListPorts(const TPortTable& table) {
  std::vector<TPortChoice> choices;
  std::set<QString> seen;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString device = info.systemLocation();
    if (!seen.insert(device).second) continue;
    choices.push_back({device, Describe(info), table.NumberFor(device)});
  }
#ifdef Q_OS_LINUX
  // Stable names that survive replugging; Qt lists only the kernel names.
  const QDir by_id(QStringLiteral("/dev/serial/by-id"));
  for (const QFileInfo& link : by_id.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    const QString device = link.absoluteFilePath();
    if (!seen.insert(device).second) continue;
    choices.push_back({device, QStringLiteral("-> %1").arg(link.canonicalFilePath()), table.NumberFor(device)});
  }
#endif
  // Devices mapped by hand that the system does not list (a pseudo-terminal, say).
  for (const auto& [number, device] : table.Entries()) {
    if (!seen.insert(device).second || !QFileInfo::exists(device)) continue;
    choices.push_back({device, QString(), number});
  }
  return choices;
}

TPortPrompt::TPortPrompt(const TPortTable& table, QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)), path_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Выбор порта"));
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("Устройство"), QStringLiteral("Описание"), QStringLiteral("COM")});
  list_->setRootIsDecorated(false);
  for (const TPortChoice& c : ListPorts(table)) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, c.Device);
    item->setText(1, c.Description);
    item->setText(2, c.Number ? QStringLiteral("COM%1").arg(c.Number) : QStringLiteral("-"));
  }
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) path_->setText(item->text(0));
  });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Порт не задан. Выберите устройство или введите его путь:"), this));
  layout->addWidget(list_);
  layout->addWidget(path_);
  layout->addWidget(buttons);
  resize(560, 300);
  // The path field has the focus from the start: a list that takes it first makes its
  // first row current, and that would overwrite a path typed or given meanwhile.
  setTabOrder(path_, list_);
  path_->setFocus();
}

QString TPortPrompt::ChosenDevice() const { return closed_ ? chosen_ : path_->text().trimmed(); }

void TPortPrompt::done(int result) {
  // Taken before the dialog hides: the focus leaving the path field as it hides may
  // land on the list, whose first row then becomes current and fills the field.
  chosen_ = path_->text().trimmed();
  closed_ = true;
  QDialog::done(result);
}

std::optional<QString> ShowPortPrompt(const TPortTable& table) {
  TPortPrompt prompt(table, QApplication::activeWindow());
  if (prompt.exec() != QDialog::Accepted || prompt.ChosenDevice().isEmpty()) return std::nullopt;
  return prompt.ChosenDevice();
}

}  // namespace orlenta
