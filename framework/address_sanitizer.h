// BRENVAR_ASAN is defined when AddressSanitizer instruments the build, which then has its interface for
// poisoning memory by hand. PoisonForAsan and UnpoisonForAsan make a region unaddressable and addressable
// again under AddressSanitizer, and do nothing in any other build.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define BRENVAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENVAR_ASAN 1
#endif
#endif

#if defined(BRENVAR_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace framework {

inline void PoisonForAsan(const void* begin, size_t size) {
#if defined(BRENVAR_ASAN)
  ASAN_POISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

inline void UnpoisonForAsan(const void* begin, size_t size) {
#if defined(BRENVAR_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(begin, size);
#else
  (void)begin;
  (void)size;
#endif
}

}  // namespace framework
