// Being written.
#include "kontakt/kontakt_locator.h"
