// BRENVAR_ASAN is defined when AddressSanitizer instruments the build, which then has its interface for
// poisoning memory by hand (ASAN_POISON_MEMORY_REGION, ASAN_UNPOISON_MEMORY_REGION).
#pragma once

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
