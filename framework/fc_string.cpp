// FCString; see framework/fc_string.h.
#include "framework/fc_string.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {
constexpr char kClassName[] = "FCString";
constexpr uint64_t kMaxCopiedUnits = 63;
}  // namespace

FCString::FCString() {
  // capacity is still 0 here, so this allocates, and buffer is valid before the terminator is
  // written.
  EnsureCapacity(0);
  buffer[0] = 0;
  length = 0;
}

FCString::~FCString() { delete[] buffer; }

const char* FCString::ClassName() const { return kClassName; }

void FCString::EnsureCapacity(uint64_t n) {
  // For the largest n, n + 1 wraps to 0 and any capacity would seem enough; the second test sends
  // that case on to the throw below.
  if (capacity > n + 1 && n + 1 != 0) return;
  const uint64_t step = capacity > 10000 ? 1000 : capacity > 1000 ? 100 : 10;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // The smallest multiple of step above n, and its size in bytes, must both be representable.
  if (n > kMax - step) throw std::bad_alloc();
  // With step 10, n = 9 gives 10 and n = 10 gives 20, so n units and the terminator fit.
  const uint64_t newCapacity = step * ((n + step) / step);
  if (newCapacity > kMax / sizeof(char16_t) || newCapacity > std::numeric_limits<size_t>::max()) {
    throw std::bad_alloc();
  }
  // Allocated before the old buffer is deleted, so a throw keeps the text intact.
  char16_t* newBuffer = new char16_t[static_cast<size_t>(newCapacity)];
  if (buffer != nullptr) {
    std::copy(buffer, buffer + length, newBuffer);
    delete[] buffer;
  }
  capacity = newCapacity;
  buffer = newBuffer;
}

void FCString::SetFromAscii(const char* text) {
  uint64_t n = 0;
  while (text[n] != '\0') ++n;
  EnsureCapacity(n);
  // Without the step through unsigned char, a signed char 0xE9 would be sign-extended to 0xFFE9.
  for (uint64_t i = 0; i < n; ++i) buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  buffer[n] = 0;
  length = n;
}

void FCString::CopyToUtf16Buffer(char16_t* destination) const {
  if (destination == nullptr) return;
  // The cut counts units, not characters, so a surrogate pair across the limit is split.
  const uint64_t m = std::min(length, kMaxCopiedUnits);
  std::copy(buffer, buffer + m, destination);
  destination[m] = 0;
}
