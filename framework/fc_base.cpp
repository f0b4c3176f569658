// __FCBase; see framework/fc_base.h.
#include "framework/fc_base.h"

namespace {
constexpr char kClassName[] = "__FCBase";
}

int __FCBase::ReservedQuery() { return 0; }

const char* __FCBase::ClassName() const { return kClassName; }

bool __FCBase::IsSameClass(const __FCBase* other) const {
  // The null test has to come first, because ClassName is a virtual call through other.
  return other != nullptr && other->ClassName() == ClassName();
}
