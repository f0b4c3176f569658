// Readable host calls; see simhost/host_call.h.
#include "simhost/host_call.h"

#include <cstdio>

namespace simhost {
namespace {

using host::HostFunctionId;

// These take the frame as their first argument. FX_LoadTGF is left out because its frame is the
// result, which Describe prints after the equals sign.
bool TakesFrame(HostFunctionId id) {
  return id == HostFunctionId::FX_SaveTGF || id == HostFunctionId::FX_DeleteEXENTRY ||
         id == HostFunctionId::FX_FreeTGF;
}

// The number itself is left out, since addresses differ from run to run and tests compare this
// text.
std::string Address(uintptr_t address) { return address == 0 ? "null" : "ptr"; }

std::string Frame(uintptr_t address, int serial) {
  if (address == 0) return "null";
  return serial > 0 ? "frame#" + std::to_string(serial) : "frame?";
}

}  // namespace

std::string Describe(const HostCall& call) {
  std::string text = host::kHostFunctionNames[static_cast<int>(call.function)];
  text += '(';
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) text += ", ";
    const uintptr_t arg = call.args[i];
    // Only the first argument can be a frame; the index that FX_DeleteEXENTRY takes after it is
    // printed as a number.
    if (i == 0 && TakesFrame(call.function)) {
      text += Frame(arg, call.frame);
    } else if ((i == 0 && call.function == HostFunctionId::FX_LoadTGF) ||
               call.function == HostFunctionId::FX_GetCurERegions) {
      text += Address(arg);
    } else {
      text += std::to_string(arg);
    }
  }
  text += ')';
  if (call.function == HostFunctionId::FX_LoadTGF) {
    // The serial belongs to the frame handed out here. A load that gave null reads "= null",
    // whatever the serial says.
    text += " = " + Frame(static_cast<uintptr_t>(call.result), call.frame);
  } else if (call.function != HostFunctionId::FX_FreeTGF) {
    text += " = " + std::to_string(call.result);
  }
  if (call.version != host::kHostCallVersion) {
    char version[16];
    std::snprintf(version, sizeof version, "0x%08x", static_cast<unsigned>(call.version));
    text += std::string(" version=") + version;
  }
  return text;
}

}  // namespace simhost
