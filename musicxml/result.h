// The one error type of musicxml/ and app/: a value, or what went wrong in a message that names the file,
// the line and the measure where there are any. Used by the bridge, the brenvar program, the page's glue and
// their tests.
#pragma once

#include <string>
#include <utility>

#include "simhost/document_text.h"

namespace musicxml {

// A value, or a message naming the file (and the line, where there is one); never a part of a value.
template <typename T>
using Result = simhost::Parsed<T>;

// The value of an operation that gives nothing but its success.
struct Done {};

// Success, or what went wrong.
using Status = Result<Done>;

// The failure `message`, of any result (a Status when no type is named).
template <typename T = Done>
Result<T> Fail(std::string message) {
  Result<T> result;
  result.error = std::move(message);
  return result;
}

template <typename T>
Result<T> Ok(T value) {
  Result<T> result;
  result.value = std::move(value);
  return result;
}

inline Status Ok() { return Ok(Done{}); }

}  // namespace musicxml
