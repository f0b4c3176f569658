// The brenvar program's command line: apply, preview and pictures over MusicXML scores. Used by app/main.cpp
// and the program's tests.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 2;  // bad arguments, a score that cannot be read, an output not written

// args: the command line without the program name.
int RunBrenvar(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
