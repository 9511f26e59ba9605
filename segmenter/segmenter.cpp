// Being written.
#include "segmenter/segmenter.h"
