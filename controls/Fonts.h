#pragma once
// The interface font at a pixel height. The windows are laid out for the narrow
// "MS Sans Serif"; where it is missing a condensed face keeps the captions inside
// their controls.

#include <QFont>

namespace orlenta {

inline QFont UiFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                    QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace orlenta
