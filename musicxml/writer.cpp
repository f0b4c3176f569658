// Stub: replaced by its implementation.
#include "musicxml/writer.h"
