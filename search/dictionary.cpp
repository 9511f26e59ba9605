// Being written.
#include "search/dictionary.h"
