// Stub: replaced by its implementation.
#include "musicxml/score_file.h"
