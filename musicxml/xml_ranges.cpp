// Stub: replaced by its implementation.
#include "musicxml/xml_ranges.h"
