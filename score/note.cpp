// FCNote; see score/note.h.
#include "score/note.h"

const char* FCNote::ClassName() const { return kFCNoteClassName; }
