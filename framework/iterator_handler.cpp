// FCIteratorHandler's defaults; see framework/iterator_handler.h.
#include "framework/iterator_handler.h"

namespace {
constexpr char kClassName[] = "FCIteratorHandler";
}

const char* FCIteratorHandler::ClassName() const { return kClassName; }
// False ends the second pass at its first entry in the region; ProcessCell ignores that pass's
// result, so the browsing goes on.
bool FCIteratorHandler::IterateSecondPass(__FCBase*) { return false; }
bool FCIteratorHandler::IterateIndex(__FCBase*, int32_t) { return true; }
// Without an override, FindFirst asks about every item that is not null and returns null.
bool FCIteratorHandler::IsMatch(__FCBase*) { return false; }
int FCIteratorHandler::ReservedHandlerQuery() { return 0; }
bool FCIteratorHandler::PrepareCell(__FCBase*) { return true; }
bool FCIteratorHandler::PrepareCellEntries() { return true; }
void FCIteratorHandler::EndCell() {}
void FCIteratorHandler::EndCellEntries() {}
