/*
 * Pins down the flag parser by exact values and text: accepted spellings, the arguments left over,
 * errors, help and the listing of flags. The table tests share one demo set, built afresh for
 * every argument list so that no value carries over between rows. Two further tests build their
 * own sets to replace the usage text and to check how defaults are printed.
 */
#include "cli/flagset.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tessary::cli {
namespace {

struct Parsed {
  std::string name;
  std::string path;
  bool verbose = false;
  std::vector<std::string> rest;
  std::string error;  // empty: success; "help" for a help request
  std::string output;
};

// path and verbose show no default because theirs are the empty string and false; name shows x.
constexpr const char* kDemoUsage =
    "Usage of demo:\n"
    "  --name string\n"
    "    \tthe name (default \"x\")\n"
    "  --path string\n"
    "    \ta path\n"
    "  --verbose\n"
    "    \ttalk more\n";

// The flags write straight into p through the pointers registered here, so the struct has to exist
// before the set is parsed and is filled even when parsing fails halfway.
Parsed ParseDemo(const std::vector<std::string>& args) {
  std::ostringstream output;
  FlagSet fs("demo", output);
  Parsed p;
  fs.StringVar(&p.name, "name", "x", "the name");
  fs.StringVar(&p.path, "path", "", "a path");
  fs.BoolVar(&p.verbose, "verbose", false, "talk more");
  const Error err = fs.Parse(args);
  p.rest = fs.Args();
  // A help request also comes back as an error, so it is told apart with Is before the message is
  // used. Success leaves an empty message.
  p.error = err.Is(ErrHelp()) ? "help" : err.Message();
  p.output = output.str();
  return p;
}

struct SyntaxCase {
  std::vector<std::string> args;
  std::string name;
  std::string path;
  bool verbose;
  std::vector<std::string> rest;
};

// The default of name is x, so a row that expects x shows that the flag was not touched, while
// --name= shows that an empty value does replace the default. When a flag is repeated, the last
// value wins.
TEST(FlagSetTest, AcceptedSyntax) {
  // args; then name, path, verbose and the arguments left.
  const SyntaxCase cases[] = {
      {{"--name", "v"}, "v", "", false, {}},
      {{"-name", "v"}, "v", "", false, {}},
      {{"--name=v"}, "v", "", false, {}},
      {{"-name=v"}, "v", "", false, {}},
      {{"--name="}, "", "", false, {}},
      {{"--name=a=b"}, "a=b", "", false, {}},
      // A string flag takes the next argument even when it looks like a flag.
      {{"--name", "--verbose"}, "--verbose", "", false, {}},
      {{"--name", "a", "--name", "b"}, "b", "", false, {}},
      {{"--verbose"}, "x", "", true, {}},
      {{"-verbose=true"}, "x", "", true, {}},
      {{"--verbose=T"}, "x", "", true, {}},
      {{"--verbose=1"}, "x", "", true, {}},
      {{"--verbose", "--verbose=false"}, "x", "", false, {}},
      {{"--verbose=FALSE"}, "x", "", false, {}},
      // A boolean never takes the next argument.
      {{"--verbose", "false"}, "x", "", true, {"false"}},
      // Parsing stops at the first non-flag; later flags stay unparsed.
      {{"list", "--name", "v"}, "x", "", false, {"list", "--name", "v"}},
      {{"--path", "/p", "extra", "--bogus"}, "x", "/p", false, {"extra", "--bogus"}},
      {{"-", "--name", "v"}, "x", "", false, {"-", "--name", "v"}},
      {{""}, "x", "", false, {""}},
      {{"--", "--name", "v"}, "x", "", false, {"--name", "v"}},
      {{"--verbose", "--", "--"}, "x", "", true, {"--"}},
  };

  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = ParseDemo(c.args);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.verbose, c.verbose);
    EXPECT_EQ(p.rest, c.rest);
  }
}

// Errors about a known spelling name the flag with one dash however it was typed, so --bogus is
// reported as -bogus. Bad syntax is quoted as typed, so ---x stays ---x.
TEST(FlagSetTest, ProblemsPrintMessageThenUsage) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "flag provided but not defined: -bogus"},
      {{"-bogus=1"}, "flag provided but not defined: -bogus"},
      {{"--name", "v", "--nope", "x"}, "flag provided but not defined: -nope"},
      {{"--name"}, "flag needs an argument: -name"},
      {{"--verbose=maybe"}, "invalid boolean value \"maybe\" for -verbose: parse error"},
      {{"--verbose="}, "invalid boolean value \"\" for -verbose: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"---"}, "bad flag syntax: ---"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Parsed p = ParseDemo(args);
    EXPECT_EQ(p.error, message);
    EXPECT_EQ(p.output, message + "\n" + kDemoUsage);
  }
}

TEST(FlagSetTest, HelpSpellingsPrintUsageOnly) {
  for (const char* help : {"-h", "-help", "--h", "--help", "--help=1"}) {
    SCOPED_TRACE(help);
    // Parsing ends at the help flag: the --verbose before it is accepted, and the unknown --bogus
    // after it is not reported.
    const Parsed p = ParseDemo({"--verbose", help, "--bogus"});
    EXPECT_EQ(p.error, "help");
    EXPECT_EQ(p.output, kDemoUsage);
  }
}

TEST(FlagSetTest, CustomUsageReplacesListingEverywhere) {
  std::ostringstream errors;
  std::ostringstream usage;
  FlagSet fs("demo", errors);
  bool flag = false;
  fs.BoolVar(&flag, "flag", false, "a flag");
  // The callback chooses its own stream. The error message still goes to the stream given to the
  // set, and the built-in listing must not follow it there.
  fs.SetUsage([&] { usage << "custom\n"; });
  EXPECT_EQ(fs.Parse({"--nope"}).Message(), "flag provided but not defined: -nope");
  EXPECT_EQ(errors.str(), "flag provided but not defined: -nope\n");
  EXPECT_EQ(usage.str(), "custom\n");
}

TEST(FlagSetTest, ListingQuotesDefaultsAndIndentsContinuationLines) {
  std::ostringstream out;
  FlagSet fs("demo", out);
  std::string text;
  bool on = false;
  bool off = false;
  fs.StringVar(&text, "text", "say \"hi\"\t", "first line\nsecond line");
  fs.BoolVar(&on, "on", true, "starts on");
  fs.BoolVar(&off, "off", false, "starts off");
  fs.PrintDefaults(out);
  // Flags are listed by name and not in the order they were registered: text, on, off come out as
  // off, on, text. Later lines of a help text get the same indent as the first, and the default
  // follows the last line with its quotes and tab escaped.
  EXPECT_EQ(out.str(),
            "  --off\n    \tstarts off\n"
            "  --on\n    \tstarts on (default true)\n"
            "  --text string\n    \tfirst line\n    \tsecond line (default \"say \\\"hi\\\"\\t\")\n");
  // Parse has not been called, so these values show that registering a flag already stores its
  // default in the variable.
  EXPECT_TRUE(on);
  EXPECT_EQ(text, "say \"hi\"\t");
}

}  // namespace
}  // namespace tessary::cli
