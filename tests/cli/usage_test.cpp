// The usage texts operators and scripts read, byte for byte, and the stream each goes to.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace tessary::cli {
namespace {

using testing::RunArgs;

// Compared whole, so every space and line break counts. Adjacent literals are joined without a
// separator, which is why the help of --lang can be split over three literals and still be one
// line of output.
constexpr const char* kRoot =
    "tessary — Kubernetes access management\n"
    "\n"
    "Usage:\n"
    "  tessary [flags]                  Open the terminal UI\n"
    "  tessary issue [flags]            Issue credentials to a separate kubeconfig\n"
    "  tessary list [flags]             List managed accounts\n"
    "  tessary revoke [flags]           Delete an account and revoke its tokens\n"
    "  tessary access <command>         Manage existing account permissions\n"
    "\n"
    "Root flags may precede a command. --lang only affects the terminal UI.\n"
    "Run tessary <command> --help for command flags.\n"
    "Usage of tessary:\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path (default: KUBECONFIG or ~/.kube/config)\n"
    "  --lang string\n"
    "    \tTUI language: en, zh-CN, zh-TW, ja, fr or de (default: TESSARY_LANG, system locale, or host "
    "timezone; "
    "ignored by CLI commands)\n";

// Flags are listed alphabetically, not in the order they are checked. A flag that takes a value
// has a type word after its name, while a switch such as --insecure-skip-tls-verify has none. A
// quoted default, as in (default "24h"), is the flag's own value; the form with a colon is part of
// the help sentence.
constexpr const char* kIssue =
    "Usage of tessary issue:\n"
    "  --access string\n"
    "    \tRBAC mode: cluster, namespace, role, none (default \"cluster\")\n"
    "  --context string\n"
    "    \tkubectl context (default: current)\n"
    "  --duration string\n"
    "    \trequested token duration (minimum 10m) (default \"24h\")\n"
    "  --insecure-skip-tls-verify\n"
    "    \tdisable server TLS verification in generated file\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path (default: KUBECONFIG or ~/.kube/config)\n"
    "  --lang string\n"
    "    \tignored; language only affects the terminal UI\n"
    "  --namespace string\n"
    "    \tServiceAccount namespace (default \"tessary-users\")\n"
    "  --output string\n"
    "    \tnew output path (default: ~/<username>.<cluster>.kubeconfig; mode 0600)\n"
    "  --role string\n"
    "    \texisting ClusterRole or Role name (default \"cluster-admin\")\n"
    "  --role-namespace string\n"
    "    \texisting namespace for a RoleBinding (or the issuance account namespace for a ClusterRole)\n"
    "  --server string\n"
    "    \tAPI server URL override\n"
    "  --username string\n"
    "    \taccount name, a DNS-1123 label (required)\n";

// Here --namespace is a filter with no quoted default, unlike the same flag of issue and revoke,
// which falls back to "tessary-users".
constexpr const char* kList =
    "Usage of tessary list:\n"
    "  --context string\n"
    "    \tkubectl context (default: current)\n"
    "  --credentials\n"
    "    \tshow recorded credential IDs, timestamps and audit IDs\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path (default: KUBECONFIG or ~/.kube/config)\n"
    "  --lang string\n"
    "    \tignored; language only affects the terminal UI\n"
    "  --namespace string\n"
    "    \tfilter ServiceAccount namespace (default: all)\n";

// The lines for --username and --namespace match those in kIssue word for word, so a change of
// wording shared by both commands has to be made in both constants.
constexpr const char* kRevoke =
    "Usage of tessary revoke:\n"
    "  --context string\n"
    "    \tkubectl context (default: current)\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path (default: KUBECONFIG or ~/.kube/config)\n"
    "  --lang string\n"
    "    \tignored; language only affects the terminal UI\n"
    "  --namespace string\n"
    "    \tServiceAccount namespace (default \"tessary-users\")\n"
    "  --username string\n"
    "    \taccount name, a DNS-1123 label (required)\n";

// Goes to standard output, while the usage of a single access command goes to standard error. The
// command names listed here are the ones EveryAccessCommandListsItsOwnFlags runs through, so a new
// command belongs in both places.
constexpr const char* kAccess =
    "Usage: tessary access <command> [flags]\n"
    "\n"
    "Commands:\n"
    "  list      List managed and external grants\n"
    "  grant     Grant an existing Role or ClusterRole\n"
    "  replace   Replace a managed grant, removing the old grant first\n"
    "  remove    Remove one managed grant\n"
    "  plan      Preview grant changes from a YAML file\n"
    "  apply     Apply grant changes from a YAML file\n"
    "  check     Check permission for an operation\n"
    "\n"
    "Run tessary access <command> --help for flags.\n";

// Searched for anywhere in the text and not at its start, because a flag such as --api-group or
// --cluster-role sorts before --context.
constexpr const char* kAccessCommon =
    "  --context string\n"
    "    \tkubectl context (default: current)\n";

// The --kubeconfig line is shorter than in issue, list and revoke: it does not mention KUBECONFIG
// or ~/.kube/config. The texts can't be built from one shared line.
constexpr const char* kAccessGrant =
    "Usage of tessary access grant:\n"
    "  --cluster-role string\n"
    "    \texisting ClusterRole name\n"
    "  --context string\n"
    "    \tkubectl context (default: current)\n"
    "  --dry-run\n"
    "    \tshow the plan without writing\n"
    "  --expected-uid string\n"
    "    \trequire this ServiceAccount UID\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path\n"
    "  --lang string\n"
    "    \tignored; language only affects the terminal UI\n"
    "  --namespace string\n"
    "    \tServiceAccount namespace (default \"tessary-users\")\n"
    "  --role string\n"
    "    \texisting namespaced Role name\n"
    "  --scope string\n"
    "    \tcluster or namespace (default \"namespace\")\n"
    "  --target-namespace string\n"
    "    \texisting namespace receiving the grant; never created\n"
    "  --username string\n"
    "    \texisting tessary account name (required)\n";

// Neither --resource nor --verb is marked as required here, yet the command refuses to run without
// them; validation_test.cpp holds that message.
constexpr const char* kAccessCheck =
    "Usage of tessary access check:\n"
    "  --api-group string\n"
    "    \tAPI group (empty for core resources)\n"
    "  --context string\n"
    "    \tkubectl context (default: current)\n"
    "  --expected-uid string\n"
    "    \trequire this ServiceAccount UID\n"
    "  --kubeconfig string\n"
    "    \toperator kubeconfig path\n"
    "  --lang string\n"
    "    \tignored; language only affects the terminal UI\n"
    "  --namespace string\n"
    "    \tServiceAccount namespace (default \"tessary-users\")\n"
    "  --resource string\n"
    "    \tresource or resource/subresource, e.g. pods/log\n"
    "  --resource-name string\n"
    "    \toptional resource name\n"
    "  --target-namespace string\n"
    "    \texisting target namespace (empty for cluster resources)\n"
    "  --username string\n"
    "    \texisting tessary account name (required)\n"
    "  --verb string\n"
    "    \toperation, e.g. get, list, create\n";

// Expected text of both streams. One of the two is empty in each row, so text sent to the wrong
// stream fails both comparisons.
struct UsageCase {
  std::vector<std::string> args;
  std::string out;
  std::string err;
};

TEST(UsageTest, TextsAndStreams) {
  // Help is accepted as -h, -help, --h and --help. Its position decides whose text is shown:
  // "access -h grant" prints the access overview, "access grant --help" the usage of grant. These
  // runs don't hide the developer's cluster, so a row added here must end in help before the
  // command connects.
  const UsageCase cases[] = {
      // The overview goes to standard output.
      {{"help"}, kRoot, ""},
      {{"--help"}, kRoot, ""},
      {{"-h"}, kRoot, ""},
      {{"--lang", "fr", "-help"}, kRoot, ""},
      {{"help", "ignored", "words"}, kRoot, ""},
      // Command usage goes to standard error.
      {{"issue", "--help"}, "", kIssue},
      {{"issue", "--username", "alice", "-h"}, "", kIssue},
      {{"list", "-help"}, "", kList},
      {{"revoke", "--h"}, "", kRevoke},
      {{"access"}, kAccess, ""},
      {{"access", "--help"}, kAccess, ""},
      {{"access", "-h", "grant"}, kAccess, ""},
      {{"access", "grant", "--help"}, "", kAccessGrant},
      {{"access", "check", "-h"}, "", kAccessCheck},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const testing::RunResult r = RunArgs(c.args);
    // Asking for help is a success, even when a required flag such as --username is missing.
    EXPECT_FALSE(r.err) << r.err.Message();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err_text, c.err);
    // RunArgs fills this only when the terminal UI is started. Root flags without a command would
    // open it, so this shows that help wins in a row like "--lang fr -help".
    EXPECT_FALSE(r.tui);
  }
}

// Compares flag names instead of whole texts, so that each access command is covered without a
// copy of its usage. A missing, extra or misplaced flag fails the comparison.
TEST(UsageTest, EveryAccessCommandListsItsOwnFlags) {
  // Only the flags a command adds to the common ones. The empty list for "list" means it must show
  // the common flags and nothing else.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"list", {}},
      {"grant", {"cluster-role", "dry-run", "role", "scope", "target-namespace"}},
      {"replace", {"cluster-role", "dry-run", "grant-id", "role", "scope", "target-namespace"}},
      {"remove", {"dry-run", "grant-id"}},
      {"plan", {"file"}},
      {"apply", {"file"}},
      {"check", {"api-group", "resource", "resource-name", "target-namespace", "verb"}},
  };
  const std::vector<std::string> common = {"context", "expected-uid", "kubeconfig",
                                           "lang",    "namespace",    "username"};
  for (const auto& [command, own] : cases) {
    SCOPED_TRACE(command);
    const testing::RunResult r = RunArgs({"access", command, "--help"});
    EXPECT_FALSE(r.err);
    // With a start position of 0, rfind can match only at the very beginning, so this tests for a
    // prefix without scanning the rest.
    EXPECT_EQ(r.err_text.rfind(std::string("Usage of tessary access ") + command + ":\n", 0), 0u);
    EXPECT_NE(r.err_text.find(kAccessCommon), std::string::npos);
    std::vector<std::string> names;
    // Each flag line starts with two spaces and two dashes, so the name begins 4 characters after
    // the match and runs to a space or a line break. In "  --role string" the space is at offset
    // 8, which gives a length of 8 - 4 = 4. The line break matters for switches like --dry-run,
    // which have no type word.
    for (std::size_t at = r.err_text.find("  --"); at != std::string::npos;
         at = r.err_text.find("  --", at + 1)) {
      names.push_back(r.err_text.substr(at + 4, r.err_text.find_first_of(" \n", at + 4) - at - 4));
    }
    std::vector<std::string> want = common;
    want.insert(want.end(), own.begin(), own.end());
    // Only the expected list is sorted. The names stay in printed order, so the comparison also
    // proves that the usage is alphabetical: for grant, cluster-role comes before context.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
  }
}

// A flag's help line, and the default a command's kubeconfig flag takes from
// the root flag.
TEST(UsageTest, FlagHelpLines) {
  // The line is a fragment that must occur somewhere in the usage, including the line break
  // between a flag and its help.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // In the last two rows a root --kubeconfig before the command becomes the quoted default of the
  // command's own flag, added after its help sentence. Both the separate and the "=" form are
  // covered, and the path with a space must stay in one piece.
  const Case cases[] = {
      {{"access", "apply", "--help"},
       "  --file string\n    \tdesired access YAML with an explicit grants array\n"},
      {{"access", "remove", "--help"}, "  --grant-id string\n    \tmanaged grant ID from access list\n"},
      {{"--kubeconfig", "/ops/a b.yaml", "issue", "--help"},
       "  --kubeconfig string\n    \toperator kubeconfig path (default: KUBECONFIG or ~/.kube/config) "
       "(default \"/ops/a b.yaml\")\n"},
      {{"--kubeconfig=/k", "access", "list", "-h"},
       "  --kubeconfig string\n    \toperator kubeconfig path (default \"/k\")\n"},
  };
  for (const Case& c : cases) {
    // Names the trace after the word before the help flag, such as "apply" or "issue". A case
    // therefore needs at least two arguments, or the index wraps around.
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const testing::RunResult r = RunArgs(c.args);
    EXPECT_FALSE(r.err);
    // Prints the whole usage on failure, since a fragment that was not found says nothing about
    // what was there instead.
    EXPECT_NE(r.err_text.find(c.line), std::string::npos) << r.err_text;
  }
}

}  // namespace
}  // namespace tessary::cli
