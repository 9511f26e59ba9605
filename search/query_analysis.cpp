// Being written.
#include "search/query_analysis.h"
