/*
 * Checks how command-line words become a mode and the overrides of a run, and which sentence
 * refuses them. Two tables drive the tests: one pairs words with the whole CliArgs expected, the
 * other with the exact error text. Every row goes through parse(), with its words in the trace so
 * that a failure names the row.
 */
#include "shell/cli/cli_args.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::cli {
namespace {

Result<CliArgs> parse(std::vector<std::string_view> words) {
  return parse_cli_args(words);
}

// Leaves all but the mode at its default, so comparing with it also catches an override set by
// mistake.
CliArgs mode(CliMode m) {
  CliArgs args;
  args.mode = m;
  return args;
}

TEST(CliArgsTest, ReadsEachModeAndTheRunsOverrides) {
  struct Case {
    std::vector<std::string_view> words;
    CliArgs expected;
  };
  // The edges held here: 18446744073709551615 is 2^64 - 1, the largest studio number; the word
  // after --folder is its value even when it starts with dashes; a repeated option keeps its last
  // value; --verify and --repair work in either order.
  const Case cases[] = {
      {{}, mode(CliMode::window)},
      {{"--backup"}, mode(CliMode::backup)},
      {{"--verify"}, mode(CliMode::verify)},
      {{"--verify", "--repair"}, mode(CliMode::repair)},
      {{"--repair", "--verify"}, mode(CliMode::repair)},
      {{"--help"}, mode(CliMode::help)},
      {{"-h"}, mode(CliMode::help)},
      {{"--version"}, mode(CliMode::version)},
      // --help wins over anything else, as a user reaching for it expects.
      {{"--backup", "--verify", "--help"}, mode(CliMode::help)},
      {{"--backup", "--studio", "1001", "--folder", "/b", "--settings", "s.json"},
       {CliMode::backup, 1001, "/b", "s.json"}},
      {{"--backup", "--studio=18446744073709551615", "--folder=~/x y"},
       {CliMode::backup, 18446744073709551615u, "~/x y", ""}},
      {{"--verify", "--folder", "--odd-name"}, {CliMode::verify, std::nullopt, "--odd-name", ""}},
      {{"--backup", "--studio", "1", "--studio", "2"}, {CliMode::backup, 2, std::nullopt, ""}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (std::string_view w : c.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    Result<CliArgs> args = parse(c.words);
    ASSERT_TRUE(args.ok()) << args.error();
    EXPECT_EQ(*args, c.expected);
  }
}

TEST(CliArgsTest, RefusesBadArgumentsWithASentence) {
  struct Case {
    std::vector<std::string_view> words;
    const char* error;
  };
  // 18446744073709551616 is 2^64, one too many, and must be refused rather than wrap to 0.
  // "--studio=" counts as having no value, and --repair beside --backup is reported as lacking
  // --verify.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"backup"}, "unexpected argument \"backup\""},
      {{"--backup", "--studio"}, "--studio needs a value"},
      {{"--backup", "--studio="}, "--studio needs a value"},
      {{"--backup", "--studio", "abc"}, "--studio takes a studio number, not \"abc\""},
      {{"--backup", "--studio", "-1"}, "--studio takes a studio number, not \"-1\""},
      {{"--backup", "--studio", "18446744073709551616"},
       "--studio takes a studio number, not \"18446744073709551616\""},
      {{"--backup", "--folder"}, "--folder needs a value"},
      {{"--backup=yes"}, "--backup takes no value"},
      {{"--backup", "--verify"}, "--backup and --verify cannot be combined"},
      {{"--repair"}, "--repair needs --verify"},
      {{"--backup", "--repair"}, "--repair needs --verify"},
      {{"--studio", "5"}, "--studio, --folder and --settings need --backup or --verify"},
      {{"--settings", "s.json"}, "--studio, --folder and --settings need --backup or --verify"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (std::string_view w : c.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    Result<CliArgs> args = parse(c.words);
    // Fatal, so error() is read only from a refused result.
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(args.error(), c.error);
  }
}

}  // namespace
}  // namespace orv::cli
