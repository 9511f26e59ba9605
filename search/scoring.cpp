// Being written.
#include "search/scoring.h"
