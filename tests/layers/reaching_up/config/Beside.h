#pragma once
// A page that includes another page beside it.
#include "readings/ReadingsPage.h"
