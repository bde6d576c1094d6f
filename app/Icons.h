#pragma once
// The program's pictures, drawn in code so that they scale and need no files.

#include <QIcon>

namespace orlenta {

QIcon IconReadings();    // two sheets of paper and a green arrow pointing down
QIcon IconParameters();  // a window with a pen
QIcon IconSetup();       // a window with a hammer and a wrench
QIcon IconHelp();        // a mouse pointer and a question mark
QIcon IconMonitor();     // a screen with the arrows of a request and its reply
QIcon IconService();     // a spanner across a gauge
QIcon IconOpenFolder();  // an open yellow folder
QIcon IconStop();        // a red crossed-out circle
QIcon IconDiskette();    // a diskette
QIcon IconApplication(); // a green seven-segment eight with its point

}  // namespace orlenta
