#pragma once
// The window may include the link.
#include "link/DeviceLink.h"
