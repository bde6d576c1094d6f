// Where every control of the main window, its two pages and the port dialog sits, and
// what it says: object name, parent, place and size, caption or initial text, tool tip,
// font height and the properties that make its look. The numbers are the tool's own
// layout, which technicians know by heart; none of them may drift.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSlider>
#include <QStackedWidget>
#include <QStringList>
#include <QToolButton>
#include <QVariant>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "app/Icons.h"
#include "controls/Fonts.h"
#include "tests/support/app_fixture.h"

// Readable rectangles and values in the messages of failed checks.
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
inline void PrintTo(const QVariant& v, std::ostream* out) { *out << v.toString().toStdString(); }

using namespace orlenta;

namespace {

enum class Form { kWindow, kDialog };

struct Place {
  Form form;
  const char* name;
  const char* parent;  // object name of the parent widget
  QRect rect;
  const char* text;  // caption, title or initial text; a list's entries joined by "|"
  const char* tip;
  int font_px;
};

constexpr Form W = Form::kWindow;
constexpr Form D = Form::kDialog;
const char* const kScaleTip = "Шкала прибора (4 цифры с разделителем \".\" например 173.2)";
const char* const kMinTip = "Уставка при принижении которой шкала мигает (задается в % от шкалы прибора, спецзаказ) ";
const char* const kMaxTip = "Уставка при привышении которой шкала мигает (задается в % от шкалы прибора 0-120%)";
const char* const kLevelTip = "Уровень выходного сигнала (Спецзаказ)";
const char* const kInfoTip = "Дополнителная информация о приборе (текст 64 символа)";
const char* const kUnits = "В|А|Вт|ВАР|кВ|кА|кВт|кВАР|МВ|МА|МВт|МВАР|Hz|mA|mkA";

const Place kPlaces[] = {
    // The tool bar.
    {W, "GroupBox2", "ToolBar1", {0, 2, 105, 44}, "Номер прибора", "", 11},
    {W, "EditAdr", "GroupBox2", {32, 19, 41, 21}, "0", "", 11},
    {W, "ToolButton1", "ToolBar1", {105, 2, 66, 44}, "Показания", "", 11},
    {W, "ToolButton2", "ToolBar1", {171, 2, 66, 44}, "Параметры", "", 11},
    {W, "ToolButton3", "ToolBar1", {237, 2, 66, 44}, "Настройка", "", 11},
    {W, "ToolButton4", "ToolBar1", {303, 2, 66, 44}, "Помощь", "", 11},
    {W, "ToolButton5", "ToolBar1", {369, 2, 66, 44}, "Монитор", "", 11},
    {W, "ToolButton6", "ToolBar1", {435, 2, 66, 44}, "Сервис", "", 11},
    // "Показания".
    {W, "BitBtn1", "TabPok", {96, 8, 129, 25}, "Чтение показаний", "", 11},
    {W, "BitBtn2", "TabPok", {232, 8, 65, 25}, "Стоп", "", 11},
    {W, "Label4", "TabPok", {304, 8, 136, 16}, "Частота обновления", "", 13},
    {W, "Edit1", "TabPok", {448, 8, 33, 21}, "100", "", 11},
    {W, "Panel1", "TabPok", {96, 40, 385, 97}, "", "", 11},
    {W, "Panel2", "TabPok", {96, 144, 385, 97}, "", "", 11},
    {W, "Panel3", "TabPok", {96, 248, 385, 97}, "", "", 11},
    {W, "Label1", "Panel1", {296, 56, 85, 38}, "", "", 32},
    {W, "Label2", "Panel2", {296, 56, 85, 38}, "", "", 32},
    {W, "Label3", "Panel3", {296, 56, 85, 38}, "", "", 32},
    {W, "CheckBox1", "TabPok", {24, 80, 65, 17}, "Пар.1", "", 11},
    {W, "CheckBox2", "TabPok", {24, 184, 65, 17}, "Пар.2", "", 11},
    {W, "CheckBox3", "TabPok", {24, 288, 65, 17}, "Пар.3", "", 11},
    {W, "Digit5", "Panel1", {16, 8, 57, 81}, "", "", 11},
    {W, "Digit1", "Panel1", {72, 8, 57, 81}, "", "", 11},
    {W, "Digit3", "Panel1", {128, 8, 57, 81}, "", "", 11},
    {W, "Digit4", "Panel1", {184, 8, 57, 81}, "", "", 11},
    {W, "Digit2", "Panel1", {240, 8, 57, 81}, "", "", 11},
    {W, "Digit10", "Panel2", {16, 8, 57, 81}, "", "", 11},
    {W, "Digit6", "Panel2", {72, 8, 57, 81}, "", "", 11},
    {W, "Digit8", "Panel2", {128, 8, 57, 81}, "", "", 11},
    {W, "Digit9", "Panel2", {184, 8, 57, 81}, "", "", 11},
    {W, "Digit7", "Panel2", {240, 8, 57, 81}, "", "", 11},
    {W, "Digit15", "Panel3", {16, 8, 57, 81}, "", "", 11},
    {W, "Digit11", "Panel3", {72, 8, 57, 81}, "", "", 11},
    {W, "Digit13", "Panel3", {128, 8, 57, 81}, "", "", 11},
    {W, "Digit14", "Panel3", {184, 8, 57, 81}, "", "", 11},
    {W, "Digit12", "Panel3", {240, 8, 57, 81}, "", "", 11},
    // "Параметры".
    {W, "GroupBox1", "TabPar", {8, 8, 113, 81}, "Сетевой адрес", "", 11},
    {W, "Edit2", "GroupBox1", {8, 16, 65, 21}, "", "", 11},
    {W, "BitBtn3", "GroupBox1", {80, 16, 25, 25}, "", "", 11},
    {W, "BitBtn4", "GroupBox1", {80, 48, 25, 25}, "", "", 11},
    {W, "GroupBox4", "TabPar", {128, 8, 161, 97}, "Характеристики параметра", "", 11},
    {W, "Label5", "GroupBox4", {8, 16, 52, 16}, "Пар. №", "", 13},
    {W, "Label6", "GroupBox4", {8, 40, 52, 16}, "Шкала", "", 13},
    {W, "Label7", "GroupBox4", {8, 64, 52, 16}, "Ед. изм.", "", 13},
    {W, "Edit8", "GroupBox4", {64, 16, 25, 21}, "1", "Номер параметра", 11},
    {W, "Edit7", "GroupBox4", {64, 40, 41, 21}, "2007", kScaleTip, 11},
    {W, "ei1", "GroupBox4", {64, 64, 57, 21}, kUnits, "Единица измерения", 11},
    {W, "BitBtn7", "GroupBox4", {128, 24, 25, 25}, "", "", 11},
    {W, "BitBtn8", "GroupBox4", {128, 56, 25, 25}, "", "", 11},
    {W, "GroupBox7", "TabPar", {304, 16, 153, 81}, "Уставки", "", 11},
    {W, "Label8", "GroupBox7", {8, 16, 30, 16}, "min", "", 13},
    {W, "Label9", "GroupBox7", {8, 48, 30, 16}, "max", "", 13},
    {W, "Label10", "GroupBox7", {64, 16, 14, 16}, "%", "", 13},
    {W, "Label11", "GroupBox7", {64, 48, 14, 16}, "%", "", 13},
    {W, "Edit12", "GroupBox7", {40, 16, 25, 21}, "", kMinTip, 11},
    {W, "Edit11", "GroupBox7", {40, 48, 25, 21}, "", kMaxTip, 11},
    {W, "BitBtn13", "GroupBox7", {80, 16, 25, 25}, "", "", 11},
    {W, "BitBtn15", "GroupBox7", {80, 48, 25, 25}, "", "", 11},
    {W, "BitBtn14", "GroupBox7", {112, 16, 25, 25}, "", "", 11},
    {W, "BitBtn16", "GroupBox7", {112, 48, 25, 25}, "", "", 11},
    {W, "GroupBox5", "TabPar", {8, 112, 113, 81}, "Яркость", "", 11},
    {W, "TrackBar1", "GroupBox5", {12, 16, 45, 57}, "", "Яркость индикатора", 11},
    {W, "BitBtn9", "GroupBox5", {80, 16, 25, 25}, "", "", 11},
    {W, "BitBtn10", "GroupBox5", {80, 48, 25, 25}, "", "", 11},
    {W, "GroupBox3", "TabPar", {136, 112, 145, 97}, "Серийный номер", "", 11},
    {W, "Label12", "GroupBox3", {8, 16, 30, 16}, "№", "", 13},
    {W, "Label13", "GroupBox3", {8, 40, 30, 16}, "Год", "", 13},
    {W, "Label14", "GroupBox3", {8, 64, 30, 16}, "Пар.", "", 13},
    {W, "Edit3", "GroupBox3", {40, 16, 41, 21}, "12000", "Серийный номер прибора", 11},
    {W, "Edit4", "GroupBox3", {40, 40, 41, 21}, "2007", "Год выпуска", 11},
    {W, "Edit5", "GroupBox3", {40, 64, 41, 21}, "1", "Количество измеряемых параметров", 11},
    {W, "BitBtn5", "GroupBox3", {88, 16, 25, 25}, "", "", 11},
    {W, "GroupBox8", "TabPar", {304, 112, 113, 81}, "Аналоговый выход", "", 11},
    {W, "ComboBox1", "GroupBox8", {8, 24, 97, 21}, "Номинальный|Удвоенный", kLevelTip, 11},
    {W, "BitBtn17", "GroupBox8", {8, 48, 25, 25}, "", "", 11},
    {W, "BitBtn18", "GroupBox8", {40, 48, 25, 25}, "", "", 11},
    {W, "GroupBox6", "TabPar", {0, 232, 529, 73}, "Дополнительная информация", "", 11},
    {W, "Edit9", "GroupBox6", {8, 16, 513, 21}, "", kInfoTip, 11},
    {W, "BitBtn11", "GroupBox6", {8, 40, 25, 25}, "", "", 11},
    {W, "BitBtn12", "GroupBox6", {40, 40, 25, 25}, "", "", 11},
    // The port dialog.
    {D, "Label1", "Form1", {16, 24, 33, 16}, "Порт", "", 13},
    {D, "ComboBox1", "Form1", {88, 24, 73, 21}, "COM1|COM2|COM3|COM4|COM5|COM6|COM7|COM8", "", 11},
    {D, "Label2", "Form1", {16, 56, 61, 16}, "Скорость", "", 13},
    {D, "ComboBox2", "Form1", {88, 56, 73, 21}, "1200|2400|4800|9600", "", 11},
};

// A property that several controls share, and the value each of them has.
struct Look {
  Form form;
  std::vector<const char*> names;
  const char* property;
  QVariant value;  // an enumeration as its int
};

const std::vector<const char*> kToolButtons = {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4",
                                               "ToolButton5", "ToolButton6"};
const std::vector<const char*> kPageButtons = {"BitBtn3",  "BitBtn4",  "BitBtn7",  "BitBtn8",  "BitBtn13",
                                               "BitBtn14", "BitBtn15", "BitBtn16", "BitBtn9",  "BitBtn10",
                                               "BitBtn5",  "BitBtn17", "BitBtn18", "BitBtn11", "BitBtn12"};
const std::vector<const char*> kPanels = {"Panel1", "Panel2", "Panel3"};

const Look kLooks[] = {
    {W, {"z"}, "windowTitle", QStringLiteral("ORLENTA")},
    {W, {"z"}, "autoFillBackground", true},
    {W, kToolButtons, "toolButtonStyle", Qt::ToolButtonTextUnderIcon},
    {W, kToolButtons, "autoRaise", true},
    {W, kToolButtons, "iconSize", QSize(24, 24)},
    {W, kToolButtons, "focusPolicy", Qt::NoFocus},
    {W, kToolButtons, "styleSheet", QStringLiteral("QToolButton { padding: 0px; }")},
    {W, kPanels, "frameShape", QFrame::Panel},
    {W, kPanels, "frameShadow", QFrame::Raised},
    {W, kPanels, "lineWidth", 1},
    {W, {"CheckBox1"}, "checked", true},
    {W, {"CheckBox2", "CheckBox3"}, "checked", false},
    {W, kPageButtons, "iconSize", QSize(16, 16)},
    {W, {"ei1", "ComboBox1"}, "editable", true},
    {W, {"ei1", "ComboBox1"}, "insertPolicy", QComboBox::NoInsert},
    {W, {"ei1", "ComboBox1"}, "currentIndex", -1},
    {W, {"TrackBar1"}, "orientation", Qt::Vertical},
    {W, {"TrackBar1"}, "minimum", 0},
    {W, {"TrackBar1"}, "maximum", 2},
    {W, {"TrackBar1"}, "pageStep", 1},
    {W, {"TrackBar1"}, "invertedAppearance", true},
    {W, {"TrackBar1"}, "tickPosition", QSlider::TicksRight},
    {W, {"TrackBar1"}, "tickInterval", 1},
    {D, {"Form1"}, "windowTitle", QStringLiteral("Form1")},
    {D, {"Form1"}, "modal", true},
    {D, {"ComboBox1", "ComboBox2"}, "editable", true},
    {D, {"ComboBox1", "ComboBox2"}, "insertPolicy", QComboBox::NoInsert},
    {D, {"ComboBox1", "ComboBox2"}, "currentIndex", -1},
};

// The pictures drawn in code, by the buttons that show them.
struct Picture {
  std::vector<const char*> names;
  std::function<QIcon()> icon;
  int size;
};

const Picture kPictures[] = {
    {{"ToolButton1"}, IconReadings, 24},
    {{"ToolButton2"}, IconParameters, 24},
    {{"ToolButton3"}, IconSetup, 24},
    {{"ToolButton4"}, IconHelp, 24},
    {{"ToolButton5"}, IconMonitor, 24},
    {{"ToolButton6"}, IconService, 24},
    {{"BitBtn1"}, IconOpenFolder, 16},
    {{"BitBtn2"}, IconStop, 16},
    {{"BitBtn3", "BitBtn7", "BitBtn13", "BitBtn15", "BitBtn9", "BitBtn5", "BitBtn17", "BitBtn11"}, IconOpenFolder, 16},
    {{"BitBtn4", "BitBtn8", "BitBtn14", "BitBtn16", "BitBtn10", "BitBtn18", "BitBtn12"}, IconDiskette, 16},
};

QString TextOf(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(w)) return group->title();
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
  if (const auto* box = qobject_cast<const QComboBox*>(w)) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
    return entries.join(QLatin1Char('|'));
  }
  return {};
}

class FormLayout : public orlenta::testing::AppFixture {
 protected:
  // The window and the dialog as the program makes them, not shown: what they hold
  // before start-up changes anything.
  void Build() { MakeProgram(); }

  QWidget* Root(Form form) const {
    return form == Form::kWindow ? static_cast<QWidget*>(z_.get()) : static_cast<QWidget*>(form_.get());
  }

  // The one control of that name in the form (the form itself by its own name). The
  // dialog is a child of the window, but a window of its own.
  QWidget* Find(Form form, const char* name) const {
    QWidget* root = Root(form);
    if (root->objectName() == QLatin1String(name)) return root;
    QList<QWidget*> found = root->findChildren<QWidget*>(QString::fromLatin1(name));
    found.removeIf([root](const QWidget* w) { return w->window() != root; });
    EXPECT_EQ(found.size(), 1) << name;
    return found.size() == 1 ? found.front() : nullptr;
  }

  // Object names of the controls the Tab key visits, in order, while one page shows.
  std::vector<QString> TabOrder(Form form) const {
    QWidget* root = Root(form);
    std::vector<QString> names;
    for (QWidget* w = root->nextInFocusChain(); w != root; w = w->nextInFocusChain())
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && !w->objectName().isEmpty())
        names.push_back(w->objectName());
    return names;
  }
};

TEST_F(FormLayout, EveryControlSitsWhereItDidAndSaysWhatItDid) {
  Build();
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    QWidget* w = Find(p.form, p.name);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    EXPECT_EQ(w->geometry(), p.rect);
    EXPECT_EQ(TextOf(w), QString::fromUtf8(p.text));
    EXPECT_EQ(w->toolTip(), QString::fromUtf8(p.tip));
    EXPECT_EQ(w->font().pixelSize(), p.font_px);
    EXPECT_EQ(w->font().families(), UiFont(p.font_px).families());
  }
}

TEST_F(FormLayout, TheWindowAndTheDialogOpenWhereTheyDid) {
  Build();
  EXPECT_EQ(z_->geometry(), QRect(392, 197, 542, 436));
  EXPECT_EQ(z_->objectName(), "z");
  EXPECT_EQ(z_->font().pixelSize(), 11);
  EXPECT_EQ(form_->geometry(), QRect(328, 289, 203, 109));
  EXPECT_EQ(form_->objectName(), "Form1");
  EXPECT_EQ(form_->font().pixelSize(), 11);
}

TEST_F(FormLayout, ControlsKeepTheirLook) {
  Build();
  for (const Look& look : kLooks) {
    for (const char* name : look.names) {
      SCOPED_TRACE(std::string(name) + "." + look.property);
      QWidget* w = Find(look.form, name);
      ASSERT_NE(w, nullptr);
      const QVariant actual = w->property(look.property);
      ASSERT_TRUE(actual.isValid());
      if (look.value.typeId() == QMetaType::Int)
        EXPECT_EQ(actual.toInt(), look.value.toInt());
      else
        EXPECT_EQ(actual, look.value);
    }
  }
}

TEST_F(FormLayout, ButtonsShowTheirPictures) {
  Build();
  for (const Picture& picture : kPictures) {
    const QImage expected = picture.icon().pixmap(picture.size).toImage();
    for (const char* name : picture.names) {
      SCOPED_TRACE(name);
      auto* button = qobject_cast<QAbstractButton*>(Find(Form::kWindow, name));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->icon().pixmap(picture.size).toImage(), expected);
    }
  }
}

TEST_F(FormLayout, UnitLabelsAreGreenAndInFrontOfTheDigits) {
  Build();
  for (const char* name : {"Label1", "Label2", "Label3"}) {
    SCOPED_TRACE(name);
    QWidget* label = Find(Form::kWindow, name);
    ASSERT_NE(label, nullptr);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      EXPECT_EQ(label->palette().color(group, QPalette::WindowText), QColor(0, 128, 0));
    // Siblings later in the list are painted later, over the earlier ones.
    const QObjectList& siblings = label->parentWidget()->children();
    EXPECT_EQ(siblings.back(), label);
  }
}

TEST_F(FormLayout, EachReadingRowIsTheDigitsOfItsPanel) {
  Build();
  // Sign, then positions 1 to 4 from left to right, and the unit label.
  const std::array<std::array<const char*, 6>, 3> rows = {
      {{"Digit5", "Digit1", "Digit3", "Digit4", "Digit2", "Label1"},
       {"Digit10", "Digit6", "Digit8", "Digit9", "Digit7", "Label2"},
       {"Digit15", "Digit11", "Digit13", "Digit14", "Digit12", "Label3"}}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r + 1);
    const TReadingRowControls& row = z_->TabPok->Rows.Rows[r];
    EXPECT_EQ(row.Sign, Find(Form::kWindow, rows[r][0]));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(row.Positions[k], Find(Form::kWindow, rows[r][k + 1]));
    EXPECT_EQ(row.Unit, Find(Form::kWindow, rows[r][5]));
  }
}

TEST_F(FormLayout, TheTabKeyVisitsTheControlsInTheirOrder) {
  Build();
  const std::vector<QString> tool_bar = {"EditAdr"};
  std::vector<QString> readings = tool_bar;
  readings.insert(readings.end(), {"BitBtn1", "BitBtn2", "Edit1", "CheckBox1", "CheckBox2", "CheckBox3"});
  std::vector<QString> params = tool_bar;
  params.insert(params.end(), {"Edit2",     "BitBtn3",  "BitBtn4",  "Edit8",    "Edit7",    "ei1",      "BitBtn7",
                               "BitBtn8",   "Edit12",   "Edit11",   "BitBtn13", "BitBtn15", "BitBtn14", "BitBtn16",
                               "TrackBar1", "BitBtn9",  "BitBtn10", "Edit3",    "Edit4",    "Edit5",    "BitBtn5",
                               "ComboBox1", "BitBtn17", "BitBtn18", "Edit9",    "BitBtn11", "BitBtn12"});
  EXPECT_EQ(z_->PageControl1->currentWidget(), Find(Form::kWindow, "TabPar"));
  EXPECT_EQ(TabOrder(Form::kWindow), params);
  z_->PageControl1->setCurrentWidget(Find(Form::kWindow, "TabPok"));
  EXPECT_EQ(TabOrder(Form::kWindow), readings);
  EXPECT_EQ(TabOrder(Form::kDialog), (std::vector<QString>{"ComboBox1", "ComboBox2"}));
}

// The tool bar keeps its height across the top and the pages take the rest, at the
// first size and after the user resizes the window.
TEST_F(FormLayout, TheToolBarAndThePagesFillTheWindow) {
  WriteCfg("<Cfg><Main Port=\"3\" Baud=\"9600\" Pause=\"100\"/></Cfg>");
  StartProgram();
  for (const QSize size : {QSize(542, 436), QSize(700, 520), QSize(400, 300)}) {
    SCOPED_TRACE(size.width());
    z_->resize(size);
    for (QWidget* page : {Find(Form::kWindow, "TabPok"), Find(Form::kWindow, "TabPar")}) {
      z_->PageControl1->setCurrentWidget(page);
      ASSERT_TRUE(orlenta::testing::RunUntil([&] { return page->size() == z_->PageControl1->size(); }, 2000));
      EXPECT_EQ(z_->size(), size);
      EXPECT_EQ(Find(Form::kWindow, "ToolBar1")->geometry(), QRect(0, 0, size.width(), 57));
      EXPECT_EQ(z_->PageControl1->geometry(), QRect(0, 57, size.width(), size.height() - 57));
      EXPECT_EQ(page->geometry(), QRect(0, 0, size.width(), size.height() - 57));
    }
  }
  EXPECT_TRUE(boxes_.Seen().empty());
}

}  // namespace
