// FCNote; see score/note.h.
#include "score/note.h"

namespace {
constexpr char kClassName[] = "FCNote";
}

const char* FCNote::ClassName() const { return kClassName; }
