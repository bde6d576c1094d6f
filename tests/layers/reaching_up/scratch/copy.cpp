// Not a folder of code: no CMakeLists.txt.
#include "app/main.h"
