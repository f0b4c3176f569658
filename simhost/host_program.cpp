// The host program; see simhost/host_program.h.
#include "simhost/host_program.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>

#include "plugin/extension_info.h"
#include "simhost/change_report.h"
#include "simhost/lookup_log.h"
#include "simhost/peak_memory.h"
#include "simhost/plugin_library.h"
#include "simhost/printable_text.h"
#include "simhost/simulated_host.h"

namespace simhost {

// Takes one command line from its arguments to an exit status, in one of three modes: listing
// commands, calling the entry points, or running a document through the plug-in. RunHostProgram
// parses the options, loads the library, redirects its lookups if asked, and only then lets a mode
// call the plug-in. The document mode gives each run its own copy in a newly installed
// SimulatedHost and compares the results as text. Failures return kHostExitError at once, while
// contract violations are gathered and printed after the outputs. FailingLayers and RunDocument
// dereference values without a test, relying on the checks made in ParseOptions.
std::string Utf8FromUtf16(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    const bool low = code >= 0xDC00 && code <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D834 DD1E gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. The
      // ++i consumes the low half, which would otherwise be read again as a lone surrogate.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (high || low) {
      // Only this one unit is replaced; whatever follows an unpaired high surrogate is read on its
      // own in the next round.
      code = 0xFFFD;
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // 0x1D11E becomes F0 9D 84 9E: three bits in the lead byte, then six in each of the three
      // that follow.
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

namespace {

// Printed only when ParseOptions refuses the command line; later failures print their message
// alone.
constexpr const char* kUsage =
    "usage: HOST --plugin PATH --list-commands\n"
    "       HOST --plugin PATH --entry-points\n"
    "       HOST --plugin PATH --document IN [--command INDEX [--repeat N]] [--selection SELECTION] "
    "[--output OUT]\n"
    "            [--show-changes] [--fail-load LAYER]... [--fail-save LAYER|all]... [--lookup-log FILE]\n"
    "  SELECTION: \"slots 1-2 measures 3-4 [positions 0-1024] [list 0]\" or \"staves 1-2 measures 3-4 ...\"\n"
    "  LAYER:     \"staff 1 measure 3 layer 0\"\n"
    "  IN:        a document in the text format, at most 512 MiB, its last line ending with a newline\n";

static_assert(kMaxTextFileBytes == size_t{512} << 20, "the usage names the limit");

#ifdef _WIN32
// The library has to come from a file here, so ParseOptions makes --plugin required.
constexpr bool kPluginLinkedIn = false;
#else
constexpr bool kPluginLinkedIn = true;  // and --plugin is ignored
#endif

// The command line as CLI11 reads it; an option not given is empty (false for a flag).
struct Options {
  std::string plugin;
  bool listCommands = false;
  bool entryPoints = false;
  // Set whenever neither mode flag is, because the modes group demands exactly one of the three;
  // RunDocument dereferences it on that ground.
  std::optional<std::string> document;
  // Optional because 0 is a valid index and must differ from no command at all, which leaves the
  // document uninvoked.
  std::optional<int16_t> command;
  std::optional<int> repeat;
  std::optional<std::string> selection;
  std::optional<std::string> output;
  bool showChanges = false;
  std::vector<std::string> failLoads;  // in command-line order, as --fail-load gave them
  std::vector<std::string> failSaves;
  std::optional<std::string> lookupLog;
};

// A CLI11 check from a function that gives an error message for a bad value and nothing for a good one.
CLI::Validator Check(std::string (*message)(const std::string&)) {
  // CLI11 hands a validator the text by mutable reference and would accept a rewritten value; the
  // message functions take it const, so the option receives what was typed.
  return CLI::Validator([message](std::string& value) { return message(value); }, "");
}

// Reads into an int so that the range can be tested afterwards: 40000 parses but exceeds 32767 and
// is refused. The end test refuses trailing characters, as in "3x", and empty text fails in
// from_chars. Negative indexes pass. BadCommand needs only the verdict; CLI11 converts the text
// for Options::command itself.
std::optional<int16_t> CommandIndex(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < INT16_MIN || value > INT16_MAX) {
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

std::string BadCommand(const std::string& text) {
  return CommandIndex(text) ? "" : "'" + text + "' is not a command index (a 16-bit number)";
}

// Refusing 0 guarantees that the loop in RunDocument runs at least once, since its first run
// supplies the output text. A count too large for an int fails in from_chars.
std::string BadRepeat(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool good = ec == std::errc() && end == text.data() + text.size() && value >= 1;
  return good ? "" : "'" + text + "' is not a positive count";
}

std::string BadLayer(const std::string& text) { return ParseLayerKey(text).error; }
// FailingLayers must test for "all" in the same way before it parses, because ParseLayerKey knows
// no such word.
std::string BadSave(const std::string& text) { return text == "all" ? "" : BadLayer(text); }

// False, with CLI11's message in error, for a command line that is refused. Each option once, but
// --fail-load and --fail-save as often as wanted, each with one value; exactly one of the three modes.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  CLI::App app("", "HOST");
  app.set_help_flag();  // no --help: every refusal prints the usage
  const auto once = CLI::MultiOptionPolicy::Throw;

  app.add_option("--plugin", options.plugin)->required(!kPluginLinkedIn);
  CLI::Option_group* modes = app.add_option_group("modes");
  CLI::Option* list = modes->add_flag("--list-commands", options.listCommands)->multi_option_policy(once);
  CLI::Option* entry = modes->add_flag("--entry-points", options.entryPoints)->multi_option_policy(once);
  CLI::Option* document = modes->add_option("--document", options.document);
  modes->require_option(1);
  // The group's require_option(1) already rules out two modes together; the exclusions let a
  // refusal name the pair that clashes. CLI11 makes an exclusion mutual, so three calls cover the
  // three pairs.
  list->excludes(entry);
  list->excludes(document);
  entry->excludes(document);

  CLI::Option* command =
      app.add_option("--command", options.command)->check(Check(BadCommand))->needs(document);
  app.add_option("--repeat", options.repeat)->check(Check(BadRepeat))->needs(command);
  app.add_option("--selection", options.selection)->needs(document);
  // An empty name is refused rather than taken to mean standard output.
  const CLI::Validator named(
      [](const std::string& value) {
        return value.empty() ? std::string("an empty file name") : std::string();
      },
      "FILE");
  app.add_option("--output", options.output)->needs(document)->check(named);
  // At most one needed option each: CLI11 checks several in pointer order, and a message would name either.
  // --show-changes and --repeat need --document through --command.
  app.add_flag("--show-changes", options.showChanges)->multi_option_policy(once)->needs(command);
  // A vector option would otherwise go on taking the words after its first value. The layer is one
  // argument, spaces included, and a second layer needs the option again.
  app.add_option("--fail-load", options.failLoads)
      ->allow_extra_args(false)
      ->check(Check(BadLayer))
      ->needs(document);
  app.add_option("--fail-save", options.failSaves)
      ->allow_extra_args(false)
      ->check(Check(BadSave))
      ->needs(document);
  app.add_option("--lookup-log", options.lookupLog)->needs(document)->check(named);

  app.allow_extras();  // named below, before anything else CLI11 refuses

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the arguments last first
  error.clear();
  try {
    app.parse(reversed);
  } catch (const CLI::Error& refused) {
    error = refused.what();
  }
  const std::vector<std::string> unknown = app.remaining();
  // Replaces any message from CLI11. A misspelt "--documnet" also leaves the command line without
  // a mode, and naming the unknown word says more than the missing mode would.
  if (!unknown.empty()) error = "unknown argument '" + unknown.front() + "'";
  return error.empty();
}

// A name field of the plug-in's, as printed.
std::string FieldText(const char (&field)[64]) {
  // The length is bounded because a field need not contain a null: CallEntryPoints fills the
  // record with 0xFF, and a field left unwritten there prints as 64 escapes "\xff".
  return PrintableText(std::string_view(field, strnlen(field, sizeof field)));
}

std::string FieldText(const char16_t (&field)[128]) {
  // The bound is in UTF-16 units, not bytes. The text becomes UTF-8 before PrintableText sees it,
  // so a lone surrogate shows as U+FFFD rather than as an escape.
  size_t length = 0;
  while (length < 128 && field[length] != 0) ++length;
  return PrintableText(Utf8FromUtf16(std::u16string_view(field, length)));
}

int ListCommands(const PluginLibrary& plugin, std::ostream& out) {
  uint32_t flags = 0;
  plugin.init(nullptr, &flags);
  std::string text;
  // The limit ends the listing for a plug-in that never answers 0; at most indexes 0 to 255 are
  // asked for.
  for (int16_t index = 0; index < 256; ++index) {
    ExtensionInfo info;
    // Cleared for every index, so that a field the plug-in leaves alone prints empty instead of
    // keeping the previous command's text.
    std::memset(&info, 0, sizeof info);
    ExtensionInfoUtf16 wide;
    std::memset(&wide, 0, sizeof wide);
    const bool narrow = plugin.enumerate(nullptr, index, &info) != 0;
    const bool utf16 = plugin.enumerateUtf16(nullptr, index, &wide) != 0;
    // The first index that both enumerations refuse ends the list, so commands after a gap are not
    // shown. An index known to just one of them still gets its one line.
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
  // Written in one piece after the plug-in is done; a failed write shows in the stream state that
  // RunHostProgram tests.
  out << text << std::flush;
  return 0;
}

std::string Quoted(std::string_view text, char quote = '"') {
  std::string quoted(1, quote);
  quoted.append(text);
  quoted += quote;
  return quoted;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

bool AllBytesAre(const void* record, size_t size, uint8_t byte) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != byte) return false;
  }
  return true;
}

// A record filled with 0xFF first, so that a refusal that writes anything shows.
template <typename Record>
std::string Described(int16_t result, const Record& record) {
  std::string text = std::to_string(result);
  if (result == 0) {
    return text + (AllBytesAre(&record, sizeof record, 0xFF) ? ", record untouched" : ", record written");
  }
  return text + ": \"" + FieldText(record.menuText) + "\", \"" + FieldText(record.name) + "\", \"" +
         FieldText(record.description) + "\", itemFlags " + std::to_string(record.itemFlags);
}

// Every entry point, called as a host may call it before, between and after invocations; none needs a
// document, and the answers are the same in every host.
int CallEntryPoints(const PluginLibrary& plugin, std::ostream& out) {
  std::ostringstream text;
  for (uint32_t value : {0u, 0x19000000u, 0xFFFFFFFFu}) {
    text << "FinaleExtensionVersion(" << Hex(value) << ") = " << Hex(plugin.version(value)) << "\n";
  }
  for (uint32_t flags : {6u, 1u}) {
    // The plug-in gets the address of a copy, so that the line can show the word passed in beside
    // the word it left behind.
    uint32_t word = flags;
    const int32_t result = plugin.init(nullptr, &word);
    text << "FinaleExtensionInit(flags " << Hex(flags) << ") = " << result << ", flags " << Hex(word) << "\n";
  }
  for (int16_t index : {-1, 0, 1, 2}) {
    ExtensionInfo info;
    // Refilled for every index: bytes left from an earlier answer would make a refusal look as if
    // it had written the record.
    std::memset(&info, 0xFF, sizeof info);
    const int16_t result = plugin.enumerate(nullptr, index, &info);
    text << "FinaleExtensionEnumerate(" << index << ") = " << Described(result, info) << "\n";
  }
  for (int16_t index : {-1, 0, 1, 2}) {
    ExtensionInfoUtf16 info;
    std::memset(&info, 0xFF, sizeof info);
    const int16_t result = plugin.enumerateUtf16(nullptr, index, &info);
    text << "FinaleExtensionEnumerate_UTF16(" << index << ") = " << Described(result, info) << "\n";
  }
  text << "FinaleExtensionGetMenuStatus() = " << plugin.getMenuStatus() << "\n";
  for (int16_t index : {0, 1}) {
    text << "FinaleExtensionInvoke(" << index << ", no region) = " << plugin.invoke(nullptr, index, nullptr)
         << "\n";
  }
  plugin.terminate();
  text << "FinaleExtensionTerminate()\n";
  out << text.str() << std::flush;
  return 0;
}

// The layers of --fail-load and --fail-save (their form already checked); false, with the message in error,
// for a staff that the document lacks.
bool FailingLayers(const Options& options, const Document& document, HostConfig& config, std::string& error) {
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"--fail-load", &options.failLoads}, {"--fail-save", &options.failSaves}};
  for (const auto& [option, texts] : lists) {
    // Decided by address, not content: the two lists may hold equal texts.
    const bool save = texts == &options.failSaves;
    for (const std::string& text : *texts) {
      if (save && text == "all") {
        config.failAllSaves = true;
        continue;
      }
      // Dereferenced without a test because ParseOptions has run BadLayer or BadSave over every
      // text, and "all" was handled just above.
      const LayerKey key = *ParseLayerKey(text).value;
      // Only the staff has to exist. A measure or layer the document lacks may still be named,
      // since the host loads such a layer as an empty frame.
      if (document.FindStaff(key.staff) == nullptr) {
        return error =
                   std::string(option) + ": staff " + std::to_string(key.staff) + " is not in the document",
               false;
      }
      (save ? config.failingSaves : config.failingLoads).insert(key);
    }
  }
  return true;
}

// "measures 5-12 of staves 1-3", as a musician names a selection; the record itself when its slots hold no
// staves or its positions cut measures.
std::string SelectionText(const Document& document, const host::RegionRecord& region) {
  const Staff* first = document.FindSlot(region.startSlot);
  const Staff* last = document.FindSlot(region.endSlot);
  // Parsed from a fixed text just for its positions, the ones a selection gets when it names none.
  // Taking them from the parser keeps the comparison below in step with it.
  const host::RegionRecord whole = *ParseSelection("slots 0 measures 0").value;
  if (first == nullptr || last == nullptr || region.startPosition != whole.startPosition ||
      region.endPosition != whole.endPosition || region.startListId != region.endListId) {
    return FormatSelection(region);
  }
  const auto range = [](const char* one, const char* many, int a, int b) {
    // Equal ends collapse to the singular: 5 and 5 give "measure 5", 5 and 12 give "measures
    // 5-12".
    return a == b ? std::string(one) + " " + std::to_string(a)
                  : std::string(many) + " " + std::to_string(a) + "-" + std::to_string(b);
  };
  return range("measure", "measures", region.startMeasure, region.endMeasure) + " of " +
         range("staff", "staves", first->number, last->number);
}

std::string CommandTitle(const PluginLibrary& plugin, int16_t index, const Document& document,
                         const host::RegionRecord& region) {
  // Asks the narrow enumeration alone; an index it refuses, say 7, is titled "command 7".
  // RunDocument calls this after terminate, while the host is still installed.
  ExtensionInfo info;
  std::memset(&info, 0, sizeof info);
  const std::string command = plugin.enumerate(nullptr, index, &info) != 0
                                  ? Quoted(FieldText(info.menuText))
                                  : "command " + std::to_string(index);
  return command + " on " + SelectionText(document, region);
}

int RunDocument(const Options& options, PluginLibrary& plugin, std::ostream& out, std::ostream& err) {
  Parsed<Document> document = ReadDocumentFile(*options.document);
  if (!document.ok()) {
    err << PrintableText(document.error, true) << "\n";
    return kHostExitError;
  }
  const std::optional<int16_t> command = options.command;
  host::RegionRecord region = document.value->selection;
  if (options.selection) {
    // The document goes in so that staff numbers can be resolved to its slots.
    const Parsed<host::RegionRecord> chosen = ParseSelection(*options.selection, &*document.value);
    if (!chosen.ok()) {
      err << "--selection: " << PrintableText(chosen.error, true) << "\n";
      return kHostExitError;
    }
    region = *chosen.value;
  }
  HostConfig config;
  config.recordCalls = false;  // the checker stays on; nothing here reads the call log
  std::string error;
  if (!FailingLayers(options, *document.value, config, error)) {
    err << PrintableText(error, true) << "\n";
    return kHostExitError;
  }
  const int repeat = options.repeat.value_or(1);

  // With --repeat each run gets the document as read, on a host of its own; every run must give the same
  // document, and the peak resident size after the first hundred runs must hold to the end.
  const bool showChanges = options.showChanges;
  std::vector<std::string> broken;
  std::string text, report;
  uint64_t peakAfterWarmUp = 0;
  for (int run = 1; run <= repeat; ++run) {
    // The host takes the document by value, so the plug-in's saves never reach the parsed
    // original. Later runs start from it, and FormatChanges needs it as the state before the
    // command.
    SimulatedHost host(*document.value, config);
    // Must come before init: the exported functions forward to the current host, and until now
    // this one is not it.
    host.Install();
    if (command) {
      uint32_t flags = 0;
      plugin.init(nullptr, &flags);
      const int32_t result = host.Invoke(plugin, *command, &region);
      plugin.terminate();
      if (result != 1)
        broken.push_back("FinaleExtensionInvoke returned " + std::to_string(result) + ", not 1");
    }
    // Asked for after terminate, because this call also inspects the memory still in quarantine
    // and so catches late writes made during terminate.
    for (std::string& violation : host.Violations()) broken.push_back(std::move(violation));
    std::string result = FormatDocument(host.document());
    if (run == 1 && showChanges) {
      // The command can be dereferenced because --show-changes is refused without --command.
      report = FormatChanges(*document.value, host.document(), region,
                             CommandTitle(plugin, *command, *document.value, region));
    }
    host.Uninstall();
    if (run == 1) {
      text = std::move(result);
    } else if (result != text) {
      // Later results are compared and dropped, so the stored text does not grow with the number
      // of runs.
      broken.push_back("run " + std::to_string(run) + " gave another document than run 1");
    }
    // With fewer than 100 runs the reading is taken after the last one, which leaves almost
    // nothing for the growth test below to measure.
    if (run == std::min(repeat, 100)) peakAfterWarmUp = PeakResidentBytes();
  }
  if (repeat > 1) {
    const uint64_t peak = PeakResidentBytes();
    err << "repeat: " << repeat << " runs, the same document each time: " << (broken.empty() ? "yes" : "no")
        << "; peak resident " << peakAfterWarmUp / 1024 << " KiB after run " << std::min(repeat, 100) << ", "
        << peak / 1024 << " KiB at the end\n";
    // The allowance is a twentieth of the first reading but at least 512 KiB: 40 MiB may grow by 2
    // MiB, while 4 MiB may grow by 512 KiB. The two meet at 10 MiB. Where the system reports no
    // peak, both readings are 0 and nothing is reported.
    if (peak > peakAfterWarmUp + std::max<uint64_t>(peakAfterWarmUp / 20, 512 * 1024)) {
      broken.push_back("peak resident size grew from " + std::to_string(peakAfterWarmUp / 1024) + " KiB to " +
                       std::to_string(peak / 1024) + " KiB");
    }
  }

  if (options.lookupLog) {
    std::string lines;
    for (const std::string& lookup : RecordedLookups()) lines += lookup + "\n";
    if (!WriteTextFile(*options.lookupLog, lines, &error)) {
      err << PrintableText(error, true) << "\n";
      return kHostExitError;
    }
  }
  if (options.output) {
    if (!WriteTextFile(*options.output, text, &error)) {
      err << PrintableText(error, true) << "\n";
      return kHostExitError;
    }
  }
  // The report takes the document's place on standard output; --output still gets the document, so
  // both can be had from one run.
  if (showChanges) {
    out << report << std::flush;
  } else if (!options.output) {
    out << text << std::flush;
  }
  for (const std::string& violation : broken)
    err << "contract violation: " << PrintableText(violation, true) << "\n";
  return broken.empty() ? 0 : kHostExitViolations;
}

}  // namespace

Parsed<LayerKey> ParseLayerKey(std::string_view text) {
  Parsed<LayerKey> result;
  std::istringstream words{std::string(text)};
  std::string staff, measure, layer, extra;
  // Wider than the 16-bit target, so that "staff 1 measure 40000 layer 0" is read and then refused
  // with its number, not as malformed text.
  long long values[3] = {};
  words >> staff >> values[0] >> measure >> values[1] >> layer >> values[2];
  // The order matters: trying for an extra word sets the fail state when the text ends as it
  // should, so the six reads have to be judged first.
  const bool read = !words.fail() && !(words >> extra);
  if (!read || staff != "staff" || measure != "measure" || layer != "layer") {
    result.error = Quoted(text, '\'') + " is not a layer (expected 'staff S measure M layer L')";
    return result;
  }
  for (long long value : values) {
    if (value < INT16_MIN || value > INT16_MAX) {
      result.error = Quoted(text, '\'') + ": " + std::to_string(value) + " is not a 16-bit number";
      return result;
    }
  }
  result.value = LayerKey{static_cast<int16_t>(values[0]), static_cast<int16_t>(values[1]),
                          static_cast<int16_t>(values[2])};
  return result;
}

int RunHostProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    err << PrintableText(error, true) << "\n" << kUsage;
    return kHostExitError;
  }
  PluginLibrary plugin;
  if (!plugin.Load(options.plugin, &error)) {
    err << PrintableText(error, true) << "\n";
    return kHostExitError;
  }
  // Needs the loaded module, yet has to precede every entry point call, because only lookups made
  // after the redirection are recorded.
  if (options.lookupLog && !RecordLookups(plugin.module(), &error)) {
    err << "--lookup-log: " << PrintableText(error, true) << "\n";
    return kHostExitError;
  }
  const int status = options.listCommands  ? ListCommands(plugin, out)
                     : options.entryPoints ? CallEntryPoints(plugin, out)
                                           : RunDocument(options, plugin, out, err);
  // Checked last: a write that the stream buffered can still fail when it is flushed (a full disk).
  if (!out.flush()) {
    err << "standard output: cannot be written\n";
    return kHostExitError;
  }
  return status;
}

}  // namespace simhost
