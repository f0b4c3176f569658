// Simulated modules for the native build; see host/simulated_modules.h.
#include "host/simulated_modules.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace platform {
namespace {

struct SimulatedModule {
  std::string name;
  std::vector<SimulatedExport> exports;
};

// Modules are held by pointer so that a handle stays valid while others are registered.
std::vector<std::unique_ptr<SimulatedModule>>& Modules() {
  static std::vector<std::unique_ptr<SimulatedModule>> modules;
  return modules;
}

std::vector<PlatformCall>& Calls() {
  static std::vector<PlatformCall> calls;
  return calls;
}

bool SameFileName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ModuleHandle RegisterSimulatedModule(const std::string& name, std::vector<SimulatedExport> exports) {
  auto& modules = Modules();
  modules.erase(std::remove_if(modules.begin(), modules.end(),
                               [&](const auto& module) { return SameFileName(module->name, name); }),
                modules.end());
  modules.push_back(std::make_unique<SimulatedModule>(SimulatedModule{name, std::move(exports)}));
  return modules.back().get();
}

// Gives the memory back as well, so that nothing allocated since the last clear outlives it (the fuzz
// targets clear after each input, and libFuzzer's leak check then finds nothing to look into).
void ClearSimulatedModules() {
  std::vector<std::unique_ptr<SimulatedModule>>().swap(Modules());
  std::vector<PlatformCall>().swap(Calls());
}

const std::vector<PlatformCall>& SimulatedPlatformCalls() { return Calls(); }

int CountSimulatedCalls(PlatformCall::Kind kind, const std::string& name) {
  return static_cast<int>(std::count_if(Calls().begin(), Calls().end(), [&](const PlatformCall& call) {
    return call.kind == kind && call.name == name;
  }));
}

ModuleHandle GetModuleHandleA(const char* name) {
  Calls().push_back({PlatformCall::Kind::GetModuleHandle, name, nullptr});
  for (const auto& module : Modules()) {
    if (SameFileName(module->name, name)) return module.get();
  }
  return nullptr;
}

ProcAddress GetProcAddress(ModuleHandle handle, const char* name) {
  Calls().push_back({PlatformCall::Kind::GetProcAddress, name, handle});
  for (const auto& module : Modules()) {
    if (module.get() != handle) continue;
    for (const auto& entry : module->exports) {
      if (entry.name == name) return entry.address;
    }
  }
  return nullptr;
}

}  // namespace platform
