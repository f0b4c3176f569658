// FCString: an owned UTF-16 text; carries the command texts into the host's UTF-16 description record.
#pragma once

#include <cstdint>

#include "framework/fc_base.h"

class FCString : public __FCBase {
 public:
  // An empty string with a buffer of 10 units.
  FCString();
  FCString(const FCString&) = delete;
  FCString& operator=(const FCString&) = delete;
  ~FCString() override;

  const char* ClassName() const override;

  // Makes room for n text units and a terminator, keeping the text; the caller writes the terminator.
  // Grows already when capacity equals n + 1. Throws std::bad_alloc when the size cannot be represented.
  void EnsureCapacity(uint64_t n);
  // Replaces the text with the bytes of a zero-terminated 8-bit text, each byte becoming the unit of the same
  // unsigned value (0xE9 gives U+00E9).
  void SetFromAscii(const char* text);
  // Writes at most the first 63 units and a zero unit behind them (64 units at most); nothing for null.
  void CopyToUtf16Buffer(char16_t* destination) const;

  uint64_t length = 0;         // text units, without the terminator
  uint64_t capacity = 0;       // units in buffer; 0 while there is none
  char16_t* buffer = nullptr;  // owned; length units then a zero unit
};
