// FCCell; see browse/cell.h.
#include "browse/cell.h"

namespace {
// IsSameClass compares the address of this array, so ClassName must keep returning it.
constexpr char kClassName[] = "FCCell";
}

const char* FCCell::ClassName() const { return kClassName; }
