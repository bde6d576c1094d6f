// A new front end.
#include "station/Station.h"
