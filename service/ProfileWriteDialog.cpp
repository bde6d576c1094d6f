#include "service/ProfileWriteDialog.h"

#include <QHeaderView>

#include "protocol/scale_format.h"
#include "protocol/units.h"
#include "controls/Fonts.h"
#include "service/ServiceErrors.h"
#include "service/ServiceLine.h"
#include "service/ServiceProgress.h"

namespace orlenta {
namespace {

enum TColumn { kSetting = 0, kInDevice = 1, kInFile = 2, kResult = 3 };

const QString kWritten = QStringLiteral("записано");
const QString kNotTaken = QStringLiteral("не записано");
const QString kUnchecked = QStringLiteral("отправлено, не проверено");

}  // namespace

TProfileWriteDialog::TProfileWriteDialog(TDeviceLink& link, std::uint16_t address, const QString& file,
                                         TProfile profile, TDeviceInfo device, QStringList level_names, QWidget* parent)
    : QDialog(parent),
      link_(link),
      address_(address),
      profile_(std::move(profile)),
      device_(std::move(device)),
      level_names_(std::move(level_names)),
      fields_(ProfileFields(profile_.Settings, true)) {
  // The window's font, set before the controls are made, as the port dialog does.
  setFont(UiFont(11));
  setupUi(this);
  SourceLabel->setText(QStringLiteral("Файл %1: прибор № %2, прочитан %3. Прибор по адресу %4: № %5.")
                           .arg(file)
                           .arg(profile_.Settings.Serial.Serial)
                           .arg(profile_.ReadAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                           .arg(address_)
                           .arg(device_.Serial.Serial));
  SettingsTable->setRowCount(static_cast<int>(fields_.size()));
  for (int row = 0; row < SettingsTable->rowCount(); ++row) {
    const TProfileField& field = fields_[static_cast<std::size_t>(row)];
    auto* title = new QTableWidgetItem(field.Title());
    // What differs is ticked to be written, but for the address: a meter given
    // another's address would answer where the other does.
    title->setData(Qt::UserRole, field.Setting != TProfileSetting::Address);
    SettingsTable->setItem(row, kSetting, title);
    SettingsTable->setItem(row, kInDevice, new QTableWidgetItem);
    auto* in_file = new QTableWidgetItem(Show(field, profile_.Settings));
    in_file->setToolTip(in_file->text());
    SettingsTable->setItem(row, kInFile, in_file);
    SettingsTable->setItem(row, kResult, new QTableWidgetItem);
  }
  FillRows();
  // The two values share what the titles and results leave; a long text is cut short
  // in its cell and shown whole in its hint.
  QHeaderView* header = SettingsTable->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kInDevice, QHeaderView::Stretch);
  header->setSectionResizeMode(kInFile, QHeaderView::Stretch);
  connect(WriteButton, &QPushButton::clicked, this, [this] { WriteButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

QString TProfileWriteDialog::Show(const TProfileField& field, const TDeviceInfo& info) const {
  const TSettingValue value = field.Value(info);
  switch (value.Kind) {
    case TSettingValue::TKind::Number:
      return QString::number(value.Number);
    case TSettingValue::TKind::Level:
      return value.Number < static_cast<std::uint32_t>(level_names_.size())
                 ? level_names_[static_cast<qsizetype>(value.Number)]
                 : QString::number(value.Number);
    case TSettingValue::TKind::Text:
      return QString::fromStdString(value.Text).trimmed();
    case TSettingValue::TKind::Param: {
      if (!value.Param) return QStringLiteral("—");
      const TParamSettings& p = *value.Param;
      const QString scale = QString::fromStdString(FormatScale(p.Scale, p.Dp));
      if (p.Unit < 1 || p.Unit > kUnitEntries.size()) return QStringLiteral("%1 (ед. %2)").arg(scale).arg(p.Unit);
      return scale + QLatin1Char(' ') + QString::fromUtf8(kUnitEntries[p.Unit - 1]);
    }
  }
  return {};
}

void TProfileWriteDialog::FillRows() {
  for (int row = 0; row < SettingsTable->rowCount(); ++row) {
    const TProfileField& field = fields_[static_cast<std::size_t>(row)];
    QTableWidgetItem* in_device = SettingsTable->item(row, kInDevice);
    in_device->setText(Show(field, device_));
    in_device->setToolTip(in_device->text());
    QTableWidgetItem* title = SettingsTable->item(row, kSetting);
    if (field.Same(device_, profile_.Settings)) {
      title->setFlags(Qt::ItemIsEnabled);
      title->setData(Qt::CheckStateRole, QVariant());
    } else {
      title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      // A row that gets its box now takes the default; one that had it keeps its tick.
      if (!title->data(Qt::CheckStateRole).isValid())
        title->setCheckState(title->data(Qt::UserRole).toBool() ? Qt::Checked : Qt::Unchecked);
    }
  }
}

bool TProfileWriteDialog::Tickable(int row) const {
  return SettingsTable->item(row, kSetting)->flags().testFlag(Qt::ItemIsUserCheckable);
}

bool TProfileWriteDialog::Ticked(int row) const {
  return Tickable(row) && SettingsTable->item(row, kSetting)->checkState() == Qt::Checked;
}

void TProfileWriteDialog::SetTicked(int row, bool ticked) {
  if (Tickable(row)) SettingsTable->item(row, kSetting)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QString TProfileWriteDialog::Result(int row) const { return SettingsTable->item(row, kResult)->text(); }

QString TProfileWriteDialog::DeviceText(int row) const { return SettingsTable->item(row, kInDevice)->text(); }

void TProfileWriteDialog::WriteButtonClick() {
  std::vector<int> rows;
  for (int row = 0; row < SettingsTable->rowCount(); ++row)
    if (Ticked(row)) rows.push_back(row);
  if (rows.empty()) return;
  for (int row = 0; row < SettingsTable->rowCount(); ++row) SettingsTable->item(row, kResult)->setText({});

  std::vector<TWrite> writes(rows.size(), TWrite::NotWritten);
  bool read_back = false;
  RunService([&] {
    TServiceProgress progress(QStringLiteral("Запись настроек в прибор…"), this);
    TServiceLine line(link_, address_);
    TDeviceSettings device(line);
    const int count = static_cast<int>(rows.size());
    const int total = count + ReadAllExchanges(device_.Serial);
    for (int i = 0; i < count; ++i) {
      progress.Step(i, total);
      const TProfileField& field = fields_[static_cast<std::size_t>(rows[static_cast<std::size_t>(i)])];
      field.Write(device, profile_.Settings);
      writes[static_cast<std::size_t>(i)] = TWrite::Sent;
      // The address comes last; the meter answers to the new one from now on.
      if (field.Setting == TProfileSetting::Address) {
        address_ = profile_.Settings.Address;
        line.SetAddress(address_);
      }
    }
    device_ = device.ReadAll([&](int done, int all) { progress.Step(count + done, count + all); });
    read_back = true;
  });

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = rows[i];
    QString result = kNotTaken;
    if (read_back && fields_[static_cast<std::size_t>(row)].Same(device_, profile_.Settings))
      result = kWritten;
    else if (!read_back && writes[i] == TWrite::Sent)
      result = kUnchecked;
    SettingsTable->item(row, kResult)->setText(result);
  }
  FillRows();
}

}  // namespace orlenta
