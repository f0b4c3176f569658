// Shared test support: a simulated host over a document written as text, whose contract is checked when the
// test ends, and assertions on documents. Used by the tests of score/, browse/, plugin/, simhost/ and the
// system tests.
//
//   class CellSave : public SimHostFixture {};
//   TEST_F(CellSave, WritesTheLayerBack) {
//     Install(R"(
//       staff 1 slot 2                     # slot 2 holds staff 1: a slot is not a staff
//       measure 3 staff 1 layer 0
//         0 note 768 [1]
//         768 rest 256
//     )");
//     ... code under test calls host::FX_LoadTGF(nullptr, 2, 3, 0, 1) and so on ...
//     EXPECT_TRUE(DocumentIs(document(), R"(... the expected text ...)"));
//     EXPECT_THAT(host().DescribeCalls(host::HostFunctionId::FX_SaveTGF), ElementsAre("FX_SaveTGF(frame#1) =
//     1"));
//   }                                      // TearDown: no frame left loaded, no violation
//
// Host behaviour per test: pass a simhost::HostConfig to Install (missing functions as FunctionBit()s,
// failing loads and saves, module name "FINDEMO.EXE" or another), or change host().config() later.
// Tests of the checker itself take the violations with TakeViolations() so that TearDown passes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/document.h"
#include "simhost/document_text.h"
#include "simhost/host_config.h"
#include "simhost/simulated_host.h"

// The document of the text; a text that does not parse fails the test (with the parser's message) and
// gives an empty document.
simhost::Document ParseOrFail(std::string_view text);

// The document equals the one the text describes, byte for byte; else the failure shows a line diff.
::testing::AssertionResult DocumentIs(const simhost::Document& actual, std::string_view expectedText);
// The same music: host-owned bytes are not compared (simhost::SameMusic). For expected documents written
// by hand after deletions, where the moved records' host bytes are the contract checker's business.
::testing::AssertionResult MusicIs(const simhost::Document& actual, std::string_view expectedText);

// Ends the invocation (a frame still loaded is a violation) and succeeds when no violation was found;
// else the failure lists them. For tests that drive a SimulatedHost of their own.
::testing::AssertionResult ContractKept(simhost::SimulatedHost& host);

class SimHostFixture : public ::testing::Test {
 protected:
  // Installs a new host over the document (replacing any earlier one of this test) and returns it.
  simhost::SimulatedHost& Install(std::string_view documentText, simhost::HostConfig config = {});
  simhost::SimulatedHost& Install(simhost::Document document, simhost::HostConfig config = {});

  // The installed host and its document (what the plug-in reads and saves into). Install first.
  simhost::SimulatedHost& host() { return *host_; }
  simhost::Document& document() { return host_->document(); }

  // The violations found so far; they are forgotten, so that TearDown checks only what comes after.
  std::vector<std::string> TakeViolations();

  // EXPECT_TRUE(ContractKept(host())) when a host was installed.
  void TearDown() override;

 private:
  std::unique_ptr<simhost::SimulatedHost> host_;
};
