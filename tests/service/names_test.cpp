/*
 * Checks three small rules: which account names are valid, how pasted text is split into account
 * names, and where a kubeconfig goes when no output path is given. The name and splitting tests
 * are tables compared with exact messages, and splitting errors are checked against what
 * ValidateName says for the same field. The output path tests depend on HOME, which is
 * process-wide state, so HomeEnv changes it for one scope and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "service/issue/output_path.h"
#include "service/records/account_names.h"
#include "service/records/validate_name.h"

namespace tessary::service {
namespace {

// Adjacent literals join into one string that is compared byte for byte, including the two spaces
// after 'my-name',. Rewrapping the pieces is harmless only if the joined text stays the same.
constexpr char kCharacterRule[] =
    "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start "
    "and "
    "end with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
    "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')";

// The caller passes the name already quoted and escaped, so each table row spells out the escaping
// it expects instead of computing it.
std::string LabelError(const std::string& quoted, const std::string& problems) {
  return quoted + " must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): " + problems;
}

TEST(ValidateNameTest, AcceptsLabels) {
  // The 63-character name sits exactly on the length limit, and "a--b" shows that hyphens may
  // repeat as long as they are not first or last.
  for (const std::string& name :
       std::vector<std::string>{"a", "0", "alice", "team-a", "123-abc", "a--b", std::string(63, 'x')}) {
    EXPECT_FALSE(ValidateName(name)) << name;
  }
}

TEST(ValidateNameTest, RefusesWithKubernetesWording) {
  // One character over the limit and otherwise valid, so length is its only problem. Appending "-"
  // gives 65 characters with a bad ending, which triggers both problems.
  const std::string tooLong(64, 'a');
  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"Alice", LabelError(R"("Alice")", kCharacterRule)},
      {"", LabelError(R"("")", kCharacterRule)},
      {"-alice", LabelError(R"("-alice")", kCharacterRule)},
      {"alice-", LabelError(R"("alice-")", kCharacterRule)},
      {"a.b", LabelError(R"("a.b")", kCharacterRule)},
      {"a_b", LabelError(R"("a_b")", kCharacterRule)},
      // Length alone is one problem; length and characters are two, in that order.
      {tooLong, LabelError("\"" + tooLong + "\"", "must be no more than 63 characters")},
      {tooLong + "-", LabelError("\"" + tooLong + "-\"",
                                 std::string("must be no more than 63 characters; ") + kCharacterRule)},
      // The name is quoted with escapes, never printed raw.
      {"a\tb", LabelError(R"("a\tb")", kCharacterRule)},
      {"bad\"name", LabelError(R"("bad\"name")", kCharacterRule)},
      {"日本", LabelError("\"日本\"", kCharacterRule)},
      {"\xff", LabelError(R"("\xff")", kCharacterRule)},
  };
  for (const auto& c : cases) {
    // An accepted name would give an error without the expected text, so this one comparison
    // covers both the refusal and its wording.
    EXPECT_EQ(ValidateName(c.name).Message(), c.want) << c.name;
  }
}

TEST(ParseAccountNamesTest, SplitsOnWhiteSpaceAndBothCommas) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  // The separators include the fullwidth comma U+FF0C, the ideographic space U+3000, the no-break
  // space U+00A0, the em space U+2003 and the next-line character U+0085. Repeated names keep
  // their first position and nothing is sorted: "bob, alice, bob" in the last row gives bob, then
  // alice.
  const Case cases[] = {
      {"alice, bob\uff0calice\ncarol", {"alice", "bob", "carol"}},
      {"  alice  ", {"alice"}},
      {",,alice,,,bob,", {"alice", "bob"}},
      {"alice\u3000bob\u00a0carol\u2003dave\u0085erin", {"alice", "bob", "carol", "dave", "erin"}},
      {"bob\talice\r\nbob", {"bob", "alice"}},
  };
  for (const auto& c : cases) {
    auto names = ParseAccountNames(c.text);
    ASSERT_TRUE(names) << c.text << ": " << names.error().Message();
    EXPECT_EQ(*names, c.want) << c.text;
  }
}

TEST(ParseAccountNamesTest, Refusals) {
  // Text made only of separators leaves no fields, so it gets the same message as empty text.
  for (const char* text : {"", " ,\uff0c\n\t ", "\u3000"}) {
    auto names = ParseAccountNames(text);
    ASSERT_FALSE(names) << text;
    EXPECT_EQ(names.error().Message(), "at least one account is required");
  }
  // The first invalid field is reported as ValidateName words it.
  auto names = ParseAccountNames("alice Bob CAROL");
  ASSERT_FALSE(names);
  // Both Bob and CAROL are invalid; matching Bob's message shows that checking stops at the first
  // bad field in input order.
  EXPECT_EQ(names.error().Message(), ValidateName("Bob").Message());
  // A middle dot is not a separator, so the field fails as a whole.
  names = ParseAccountNames("alice\u00b7bob");
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().Message(), ValidateName("alice\u00b7bob").Message());
}

// Sets HOME (or unsets it with nullopt) for one test and restores it after.
class HomeEnv {
 public:
  // The old value is copied into a string before Set runs, because the pointer from getenv may no
  // longer be valid once the environment changes.
  explicit HomeEnv(const std::optional<std::string>& home) {
    if (const char* old = std::getenv("HOME")) {
      saved_ = old;
    }
    Set(home);
  }
  // If HOME was not set at construction, saved_ is empty and this unsets it again instead of
  // leaving an empty value.
  ~HomeEnv() { Set(saved_); }
  // A copy would restore HOME a second time, possibly after another instance had set it, so
  // copying is ruled out.
  HomeEnv(const HomeEnv&) = delete;
  HomeEnv& operator=(const HomeEnv&) = delete;

 private:
  static void Set(const std::optional<std::string>& home) {
    if (home) {
      setenv("HOME", home->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  std::optional<std::string> saved_;
};

TEST(DefaultOutputTest, PathInHomeDirectory) {
  struct Case {
    std::string home;
    std::string user;
    std::string cluster;
    std::string want;
  };
  // In the cluster part ':' becomes %3A, '/' becomes %2F, a space becomes '+', and an empty name
  // becomes "cluster". The home directory is normalised first: "/home//op/./x/.." gives /home/op,
  // and "/../.." cannot climb above the root, so it gives "/".
  const Case cases[] = {
      {"/home/op", "alice", "arn:aws:eks:eu-west-1:1:cluster/prod",
       "/home/op/alice.arn%3Aaws%3Aeks%3Aeu-west-1%3A1%3Acluster%2Fprod.kubeconfig"},
      {"/home/op", "alice", "", "/home/op/alice.cluster.kubeconfig"},
      {"/home/op/", "bob", "kind-kind", "/home/op/bob.kind-kind.kubeconfig"},
      {"/", "bob", "prod", "/bob.prod.kubeconfig"},
      {"/home//op/./x/..", "bob", "my cluster", "/home/op/bob.my+cluster.kubeconfig"},
      {"//home/op", "bob", "prod", "/home/op/bob.prod.kubeconfig"},
      {"/../..", "bob", "prod", "/bob.prod.kubeconfig"},
      {"/home/op/.", "bob", "prod", "/home/op/bob.prod.kubeconfig"},
      // Escaping keeps a cluster name from leaving the directory.
      {"/home/op", "bob", "../../etc", "/home/op/bob...%2F..%2Fetc.kubeconfig"},
  };
  for (const auto& c : cases) {
    // Lives until the end of the iteration, so HOME is still set when the path is computed and is
    // restored before the next row.
    HomeEnv env(c.home);
    auto path = DefaultOutputPath(c.user, c.cluster);
    ASSERT_TRUE(path) << c.home << ": " << path.error().Message();
    EXPECT_EQ(*path, c.want) << c.home;
  }
}

TEST(DefaultOutputTest, HomeMissingOrRelative) {
  // An unset HOME and an empty one must give the same error.
  for (const auto& home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    HomeEnv env(home);
    auto dir = DefaultOutputDirectory();
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().Message(),
              "determine home directory (specify an output path): $HOME is not defined");
    EXPECT_TRUE(dir.error().Cause()) << "the lookup's own error is wrapped";
    auto path = DefaultOutputPath("alice", "prod");
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().Message(), dir.error().Message());
  }
  // The loop's own HomeEnv objects are gone by now, so this one starts from the original HOME. The
  // value lacks a leading slash, which is a different error from a missing HOME.
  HomeEnv env(std::string("home/op"));
  auto path = DefaultOutputPath("alice", "prod");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().Message(), "home directory must be absolute (specify an output path)");
}

}  // namespace
}  // namespace tessary::service
