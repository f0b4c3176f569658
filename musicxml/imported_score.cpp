// Stub: replaced by its implementation.
#include "musicxml/imported_score.h"
