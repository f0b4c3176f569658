// Stub: replaced by its implementation.
#include "musicxml/notation.h"
