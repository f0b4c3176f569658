// The host program; see simhost/host_program.h.
#include "simhost/host_program.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "plugin/extension_info.h"
#include "simhost/document_text.h"
#include "simhost/peak_memory.h"
#include "simhost/plugin_library.h"
#include "simhost/simulated_host.h"

namespace simhost {
namespace {

constexpr const char* kUsage =
    "usage: HOST --plugin PATH --list-commands\n"
    "       HOST --plugin PATH --document IN [--command INDEX [--repeat N]] [--selection SELECTION]\n"
    "            [--output OUT]\n";

struct Options {
  std::map<std::string, std::string> values;  // option -> value, each option at most once
  bool listCommands = false;

  bool Has(const std::string& option) const { return values.count(option) != 0; }
  const std::string& Get(const std::string& option) const { return values.at(option); }
};

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  static const char* const kValued[] = {"--plugin",    "--document", "--command",
                                        "--selection", "--output",   "--repeat"};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--list-commands") {
      if (options.listCommands) return error = "--list-commands given twice", false;
      options.listCommands = true;
      continue;
    }
    bool known = false;
    for (const char* option : kValued) known = known || arg == option;
    if (!known) return error = "unknown argument '" + arg + "'", false;
    if (i + 1 == args.size()) return error = arg + " needs a value", false;
    if (options.Has(arg)) return error = arg + " given twice", false;
    options.values[arg] = args[++i];
  }
#ifdef _WIN32
  if (!options.Has("--plugin")) return error = "--plugin PATH is required", false;
#endif
  if (options.listCommands) {
    for (const char* option : {"--document", "--command", "--selection", "--output", "--repeat"}) {
      if (options.Has(option))
        return error = std::string(option) + " does not go with --list-commands", false;
    }
    return true;
  }
  if (!options.Has("--document")) return error = "either --list-commands or --document IN is required", false;
  if (options.Has("--repeat") && !options.Has("--command")) return error = "--repeat needs --command", false;
  return true;
}

std::string FieldText(const char (&field)[64]) { return std::string(field, strnlen(field, sizeof field)); }

std::string FieldText(const char16_t (&field)[128]) {
  std::string text;
  for (size_t i = 0; i < 128 && field[i] != 0; ++i) {
    const char32_t unit = field[i];
    if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else if (unit < 0x800) {
      text += static_cast<char>(0xC0 | (unit >> 6));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (unit >> 12));
      text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return text;
}

int ListCommands(const PluginLibrary& plugin, std::ostream& out) {
  uint32_t flags = 0;
  plugin.init(nullptr, &flags);
  std::string text;
  for (int16_t index = 0; index < 256; ++index) {
    ExtensionInfo info;
    std::memset(&info, 0, sizeof info);
    ExtensionInfoUtf16 wide;
    std::memset(&wide, 0, sizeof wide);
    const bool narrow = plugin.enumerate(nullptr, index, &info) != 0;
    const bool utf16 = plugin.enumerateUtf16(nullptr, index, &wide) != 0;
    if (!narrow && !utf16) break;
    const std::string number = std::to_string(index);
    if (narrow) {
      text += number + "\tEnumerate\t" + FieldText(info.menuText) + "\t" + FieldText(info.name) + "\t" +
              FieldText(info.description) + "\n";
    }
    if (utf16) {
      text += number + "\tEnumerate_UTF16\t" + FieldText(wide.menuText) + "\t" + FieldText(wide.name) + "\t" +
              FieldText(wide.description) + "\n";
    }
  }
  plugin.terminate();
  out << text << std::flush;
  return 0;
}

std::optional<int16_t> CommandIndex(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < INT16_MIN || value > INT16_MAX) {
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

int RunDocument(const Options& options, PluginLibrary& plugin, std::ostream& out, std::ostream& err) {
  Parsed<Document> document = ReadDocumentFile(options.Get("--document"));
  if (!document.ok()) {
    err << document.error << "\n";
    return kHostExitError;
  }
  std::optional<int16_t> command;
  if (options.Has("--command")) {
    command = CommandIndex(options.Get("--command"));
    if (!command) {
      err << "--command: '" << options.Get("--command") << "' is not a command index (a 16-bit number)\n";
      return kHostExitError;
    }
  }
  host::RegionRecord region = document.value->selection;
  if (options.Has("--selection")) {
    const Parsed<host::RegionRecord> chosen = ParseSelection(options.Get("--selection"), &*document.value);
    if (!chosen.ok()) {
      err << "--selection: " << chosen.error << "\n";
      return kHostExitError;
    }
    region = *chosen.value;
  }

  int repeat = 1;
  if (options.Has("--repeat")) {
    const std::string& value = options.Get("--repeat");
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), repeat);
    if (ec != std::errc() || end != value.data() + value.size() || repeat < 1) {
      err << "--repeat: '" << value << "' is not a positive count\n";
      return kHostExitError;
    }
  }

  // With --repeat each run gets the document as read, on a host of its own; every run must give the same
  // document, and the peak resident size after the first hundred runs must hold to the end.
  std::vector<std::string> violations;
  std::string text;
  uint64_t peakAfterWarmUp = 0;
  for (int run = 1; run <= repeat; ++run) {
    SimulatedHost host(*document.value);
    host.Install();
    if (command) {
      uint32_t flags = 0;
      plugin.init(nullptr, &flags);
      host.Invoke(plugin, *command, &region);
      plugin.terminate();
    }
    for (const std::string& violation : host.Violations()) violations.push_back(violation);
    std::string result = FormatDocument(host.document());
    host.Uninstall();
    if (run == 1) {
      text = std::move(result);
    } else if (result != text) {
      violations.push_back("run " + std::to_string(run) + " gave another document than run 1");
    }
    if (run == std::min(repeat, 100)) peakAfterWarmUp = PeakResidentBytes();
  }
  if (repeat > 1) {
    const uint64_t peak = PeakResidentBytes();
    err << "repeat: " << repeat
        << " runs, the same document each time: " << (violations.empty() ? "yes" : "no") << "; peak resident "
        << peakAfterWarmUp / 1024 << " KiB after run " << std::min(repeat, 100) << ", " << peak / 1024
        << " KiB at the end\n";
    // Slack of 5%, and at least 512 KiB: in a process of a few MiB the allocator's first touch of a few
    // more pages is already several percent, once.
    if (peak > peakAfterWarmUp + std::max<uint64_t>(peakAfterWarmUp / 20, 512 * 1024)) {
      violations.push_back("peak resident size grew from " + std::to_string(peakAfterWarmUp / 1024) +
                           " KiB to " + std::to_string(peak / 1024) + " KiB");
    }
  }

  if (options.Has("--output")) {
    std::string error;
    if (!WriteTextFile(options.Get("--output"), text, &error)) {
      err << error << "\n";
      return kHostExitError;
    }
  } else {
    out << text << std::flush;
  }
  for (const std::string& violation : violations) err << "contract violation: " << violation << "\n";
  return violations.empty() ? 0 : kHostExitViolations;
}

}  // namespace

int RunHostProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    err << error << "\n" << kUsage;
    return kHostExitError;
  }
  PluginLibrary plugin;
  if (!plugin.Load(options.Has("--plugin") ? options.Get("--plugin") : std::string(), &error)) {
    err << error << "\n";
    return kHostExitError;
  }
  return options.listCommands ? ListCommands(plugin, out) : RunDocument(options, plugin, out, err);
}

}  // namespace simhost
