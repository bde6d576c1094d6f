/*
 * Draws the lines one under another into an image sized beforehand from the font's metrics, the
 * widest line and the line count, with a margin all round.
 */
#include "tools/TerminalPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace orlenta::tools {

QImage TerminalPicture(const QStringList& lines) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  constexpr int kMargin = 12;
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int line_height = metrics.lineSpacing();
  QImage image(width + 2 * kMargin, static_cast<int>(lines.size()) * line_height + 2 * kMargin, QImage::Format_RGB32);
  image.fill(QColor(0x1e, 0x1e, 0x1e));
  QPainter painter(&image);
  painter.setFont(font);
  // drawText takes the baseline, not the top, so the first line sits one ascent below the margin;
  // otherwise its letters would reach into it.
  int y = kMargin + metrics.ascent();
  for (const QString& line : lines) {
    const bool typed = line.startsWith(QLatin1String("$ "));
    painter.setPen(typed ? QColor(0x8a, 0xe2, 0x34) : QColor(0xd8, 0xd8, 0xd8));
    painter.drawText(kMargin, y, line);
    y += line_height;
  }
  return image;
}

}  // namespace orlenta::tools
