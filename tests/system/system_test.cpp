// System tests: every case of tests/system/fixtures runs through the plug-in's FinaleExtensionInvoke in the
// simulated host, with the contract checker on, and must leave exactly the case's expected document. The
// same cases run under Wine through the real brenvar64.fxt and FINALE.EXE (tests/windows/system/).
//
// A case file (NAME.case): header lines, then the two documents (simhost/document_text.h).
//   command INDEX                      the command index passed to FinaleExtensionInvoke
//   region SELECTION                   the region passed (simhost::ParseSelection); else the document's
//                                      selection
//   fail-load staff S measure M layer L     FX_LoadTGF gives no frame for that layer (any number of lines)
//   fail-save staff S measure M layer L     FX_SaveTGF fails for that layer; "fail-save all" for every frame
//   host NAME                          the host's module name (FINALE.EXE unless given)
//   without FX_NAME                    a host function that the host lacks
//   --- input                          the document before the command
//   --- expected                       the document after it; "--- expected unchanged": the input
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_functions.h"
#include "simhost/document.h"
#include "simhost/document_text.h"
#include "simhost/host_config.h"
#include "simhost/host_program.h"
#include "simhost/simulated_host.h"
#include "tests/support/sim_host_fixture.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(BRENVAR_SOURCE_DIR) / "tests/system/fixtures";

struct SystemCase {
  int16_t command = 0;
  std::optional<host::RegionRecord> region;
  simhost::HostConfig config;
  simhost::Document input;
  simhost::Document expected;
  bool unchanged = false;  // the expected document is the input
};

std::string Trimmed(std::string line) {
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The case, or the reason it cannot be read.
simhost::Parsed<SystemCase> ReadCase(const std::filesystem::path& path) {
  simhost::Parsed<SystemCase> result;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    result.error = path.string() + ": cannot be read";
    return result;
  }
  SystemCase testCase;
  std::vector<std::string> header;
  std::string input, expected;
  enum { kHeader, kInput, kExpected } section = kHeader;
  bool sawInput = false, sawExpected = false;
  for (std::string line; std::getline(file, line);) {
    const std::string words = Trimmed(line);
    if (words == "--- input") {
      section = kInput;
      sawInput = true;
    } else if (words == "--- expected" || words == "--- expected unchanged") {
      section = kExpected;
      sawExpected = true;
      testCase.unchanged = words != "--- expected";
    } else if (section == kHeader) {
      if (!words.empty()) header.push_back(words);
    } else {
      (section == kInput ? input : expected) += line + "\n";
    }
  }
  const auto fail = [&](const std::string& message) {
    result.error = path.filename().string() + ": " + message;
    return result;
  };
  if (!sawInput || !sawExpected) return fail("needs a '--- input' and a '--- expected' section");

  simhost::Parsed<simhost::Document> parsed = simhost::ParseDocument(input);
  if (!parsed.ok()) return fail("input: " + parsed.error);
  testCase.input = std::move(*parsed.value);
  if (testCase.unchanged) {
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) {
      if (!Trimmed(line).empty()) return fail("'--- expected unchanged' takes no document");
    }
    testCase.expected = testCase.input;
  } else {
    parsed = simhost::ParseDocument(expected);
    if (!parsed.ok()) return fail("expected: " + parsed.error);
    testCase.expected = std::move(*parsed.value);
  }

  bool sawCommand = false;
  for (const std::string& line : header) {
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "command") {
      std::istringstream number(value);
      int index = 0;
      if (!(number >> index) || !number.eof() || index < INT16_MIN || index > INT16_MAX) {
        return fail("command '" + value + "' is not a 16-bit number");
      }
      testCase.command = static_cast<int16_t>(index);
      sawCommand = true;
    } else if (key == "region") {
      const simhost::Parsed<host::RegionRecord> region = simhost::ParseSelection(value, &testCase.input);
      if (!region.ok()) return fail("region: " + region.error);
      testCase.region = *region.value;
    } else if ((key == "fail-load" || key == "fail-save") && !value.empty()) {
      if (key == "fail-save" && value == "all") {
        testCase.config.failAllSaves = true;
        continue;
      }
      const simhost::Parsed<simhost::LayerKey> layer = simhost::ParseLayerKey(value);
      if (!layer.ok()) return fail(key + ": " + layer.error);
      (key == "fail-load" ? testCase.config.failingLoads : testCase.config.failingSaves).insert(*layer.value);
    } else if (key == "host" && !value.empty()) {
      testCase.config.moduleName = value;
    } else if (key == "without") {
      const auto* name =
          std::find_if(std::begin(host::kHostFunctionNames), std::end(host::kHostFunctionNames),
                       [&](const char* known) { return value == known; });
      if (name == std::end(host::kHostFunctionNames)) return fail("'" + value + "' is no host function");
      testCase.config.missingFunctions |= simhost::FunctionBit(
          static_cast<host::HostFunctionId>(name - std::begin(host::kHostFunctionNames)));
    } else {
      return fail("unknown header line '" + line + "'");
    }
  }
  if (!sawCommand) return fail("needs a 'command INDEX' line");
  result.value = std::move(testCase);
  return result;
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(kFixtures)) {
    if (file.path().extension() == ".case") names.push_back(file.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, GivesTheExpectedDocument) {
  const simhost::Parsed<SystemCase> read = ReadCase(kFixtures / (GetParam() + ".case"));
  ASSERT_TRUE(read.ok()) << read.error;
  const SystemCase& testCase = *read.value;
  if (!testCase.unchanged) {
    ASSERT_FALSE(testCase.input == testCase.expected)
        << "the case expects no change; say so with '--- expected unchanged'";
  }

  simhost::SimulatedHost host(testCase.input, testCase.config);
  host.Install();
  const int32_t result =
      testCase.region ? host.Invoke(testCase.command, &*testCase.region) : host.Invoke(testCase.command);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(ContractKept(host));
  const std::string diff = simhost::DiffDocuments(testCase.expected, host.document());
  EXPECT_TRUE(diff.empty()) << "the document after the command differs (- expected, + actual):\n" << diff;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
