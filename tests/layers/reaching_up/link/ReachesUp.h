#pragma once
// A link header that reaches up into the window.
#include "app/main.h"
