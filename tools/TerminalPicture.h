#pragma once
// A terminal's transcript as a picture, for the README: each program shown at work as a
// user sees it in a terminal, drawn from what it really printed.

#include <QImage>
#include <QStringList>

namespace orlenta::tools {

// Light text on a dark face in a monospaced font; a line starting with "$ " is the
// command typed and stands out. The picture is as wide as the longest line.
QImage TerminalPicture(const QStringList& lines);

}  // namespace orlenta::tools
