// Stub: replaced by its implementation.
#include "musicxml/score_run.h"
