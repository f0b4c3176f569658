// Stub: replaced by its implementation.
#include "musicxml/reader.h"
