// The host-byte half of the contract checker: what in a record that the plug-in hands back could not have
// come from the record the host handed out. Used by simhost::SimulatedHost at every save, deletion and free,
// and by tests that want the same judgement on a record they edited themselves.
#pragma once

#include <string>
#include <vector>

#include "host/records.h"

namespace simhost {

// One message per fault (empty when none), each naming the byte offset or note slot:
// - the entry's host bytes (0..3, 6..7, 12..13, 140..145) and the host bits of flags must be unchanged;
// - each used note's host part (host word and host bits of noteFlags) must be one of the handed-out used
//   notes', each used at most once (notes move between slots when others are deleted), or zero on a
//   placeholder note (noteFlags bit 31 set) that the plug-in made from a cleared slot;
// - each vacant slot's host part must be zero (cleared) or that of some handed-out slot (left behind by a
//   deletion of notes);
// - a noteCount outside 0..12 must come back unchanged together with all note slots, and none may be stored.
std::vector<std::string> CheckCarriedEntry(const host::EntryRecord& handedOut,
                                           const host::EntryRecord& returned);

}  // namespace simhost
