/*
 * Feeds access files as text to ParseAccessManifest and checks the grants it returns or the exact
 * error it gives. No cluster is involved; each test is a table of inputs run in a loop. The tables
 * cover accepted YAML and JSON, refusals with their wording and positions, and inputs of extreme
 * size or depth.
 */
#include "service/access/access_manifest.h"

#include <gtest/gtest.h>

#include "grant_specs.h"

namespace tessary::service {
namespace {

using testing::kReader;
using testing::kView;

// The result is compared as an ordered vector. The yaml and json rows hold the same two grants in
// opposite order, so a parser that sorted them would fail one of the rows.
TEST(ParseAccessManifestTest, ReadsGrantsInFileOrder) {
  struct Case {
    std::string name;
    std::string file;
    std::vector<GrantSpec> want;
  };
  // An explicit empty list is a valid request for no grants, unlike a file without the key. The
  // quoted "404" is accepted because quoting makes it a string; a bare number is refused in the
  // next test.
  const Case cases[] = {
      {"yaml",
       "grants:\n"
       "  - scope: namespace\n"
       "    namespace: team-a\n"
       "    roleKind: Role\n"
       "    roleName: reader\n"
       "  - {scope: cluster, roleKind: ClusterRole, roleName: view}\n",
       {kReader, kView}},
      {"json",
       R"({"grants":[{"scope":"cluster","roleKind":"ClusterRole","roleName":"view"},)"
       R"({"scope":"namespace","namespace":"team-a","roleKind":"Role","roleName":"reader"}]})",
       {kView, kReader}},
      {"empty list removes every managed grant", "grants: []\n", {}},
      {"null namespace reads as none",
       "grants:\n- {scope: cluster, namespace: ~, roleKind: ClusterRole, roleName: view}",
       {kView}},
      {"quoted numbers are names",
       "grants: [{scope: cluster, roleKind: ClusterRole, roleName: \"404\"}]",
       {{"cluster", "", "ClusterRole", "404"}}},
      {"comments and document marker", "---\n# reviewed\ngrants: [] # none\n", {}},
  };
  for (const Case& c : cases) {
    auto grants = ParseAccessManifest(c.file);
    ASSERT_TRUE(grants) << c.name << ": " << grants.error().Message();
    EXPECT_EQ(*grants, c.want) << c.name;
  }
}

// Compares whole messages, so a change of wording, position or field path fails here. Where a file
// breaks two rules, the expected text also fixes which one is reported.
TEST(ParseAccessManifestTest, RefusesWithExactTexts) {
  struct Case {
    std::string name;
    std::string file;
    std::string error;
  };
  // Shared by the rows in which no key spelled exactly "grants" exists. A key that is present but
  // null gets a different message, so leaving it out and emptying it stay distinct.
  const std::string missing =
      "access file must explicitly contain grants (use grants: [] to remove managed grants)";
  // Positions count from 1. In the repeated JSON key, the brace is column 1, the first key starts
  // at column 2 and the second at column 16. The unknown key is reported ahead of a null grants
  // beside it. In the repeated grant, the third entry lists its fields in another order and still
  // equals the first, because specs are compared, not text.
  const Case cases[] = {
      {"empty file", "", missing},
      {"only a comment", "# nothing\n", missing},
      {"null document", "~\n", missing},
      {"key spelled differently", "Grants: []\n", missing},
      {"null grants", "grants:\n", "grants must be an array, not null"},
      {"explicit null grants", R"({"grants": null})", "grants must be an array, not null"},
      {"extra top-level key", "grants: []\nmode: cluster\n", "invalid access file: unknown field \"mode\""},
      {"extra key beside null grants", "grants: ~\nmode: x\n", "invalid access file: unknown field \"mode\""},
      {"repeated top-level key", "grants: []\ngrants: []\n",
       "invalid access file: line 2, column 1: mapping key \"grants\" already defined at line 1, column 1"},
      {"repeated key in json", R"({"grants": [], "grants": null})",
       "invalid access file: line 1, column 16: mapping key \"grants\" already defined at line 1, column 2"},
      {"repeated key inside a grant",
       "grants:\n- scope: cluster\n  roleKind: ClusterRole\n  roleName: view\n  roleName: edit\n",
       "invalid access file: line 5, column 3: mapping key \"roleName\" already defined at line 4, column 3"},
      {"unknown key inside a grant", "grants:\n- {scope: cluster, roleKind: ClusterRole, role: view}\n",
       "invalid access file: grants[0]: unknown field \"role\""},
      {"grants is a mapping", "grants: {scope: cluster}\n", "invalid access file: grants: expected an array"},
      {"grants is text", "grants: all\n", "invalid access file: grants: expected an array"},
      {"grant is text", "grants: [view]\n", "invalid access file: grants[0]: expected an object"},
      {"field is a list", "grants: [{scope: [cluster], roleKind: ClusterRole, roleName: view}]\n",
       "invalid access file: grants[0].scope: expected a string"},
      {"field is a number", R"({"grants": [{"scope": "cluster", "roleKind": "ClusterRole", "roleName": 7}]})",
       "invalid access file: grants[0].roleName: expected a string"},
      {"field is a boolean", "grants: [{scope: cluster, roleKind: ClusterRole, roleName: true}]\n",
       "invalid access file: grants[0].roleName: expected a string"},
      {"document is a list", "- grants: []\n", "invalid access file: the document must be a mapping"},
      {"not yaml", "grants: [\n", "invalid access file: line 2, column 1: end of sequence flow not found"},
      {"invalid grant", "grants: [{scope: cluster, roleKind: Role, roleName: reader}]\n",
       "Role requires namespace scope"},
      {"grant left empty", "grants: [~]\n", "grant scope must be cluster or namespace"},
      {"repeated grant",
       "grants:\n- {scope: cluster, roleKind: ClusterRole, roleName: view}\n"
       "- {scope: namespace, namespace: team-a, roleKind: Role, roleName: reader}\n"
       "- {roleName: view, roleKind: ClusterRole, scope: cluster}\n",
       "duplicate grant: cluster-wide · ClusterRole/view"},
  };
  for (const Case& c : cases) {
    auto grants = ParseAccessManifest(c.file);
    ASSERT_FALSE(grants) << c.name;
    EXPECT_EQ(grants.error().Message(), c.error) << c.name;
  }
}

// Files built to exhaust the reader: each is refused as unreadable, quickly
// and without a crash.
TEST(ParseAccessManifestTest, HostileShapesAreRefused) {
  // Level a is a list of ten scalars, and each of the eight levels b to i lists the level below
  // ten times. Fully expanded, i stands for 10 * 10^8 = 10^9 scalars, while the text stays under a
  // kilobyte.
  std::string aliasBomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Goes upwards because an alias may only refer to an anchor defined earlier. The first round
  // writes b: &b [*a, *a, ...] with ten aliases.
  for (char level = 'b'; level <= 'i'; ++level) {
    const char below = static_cast<char>(level - 1);
    aliasBomb += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) {
      aliasBomb += std::string(i > 0 ? ", " : "") + "*" + below;
    }
    aliasBomb += "]\n";
  }
  // With grants present, the file cannot be refused for lacking the key, so the refusal has to
  // come from its size.
  aliasBomb += "grants: []\n";
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  };
  // The two digit rows are refused for the unknown key, and the long value does not appear in the
  // message. In the nesting row, "grants: " fills columns 1 to 8, so the first bracket is at
  // column 9 and column 73 is the 65th: 64 open brackets are accepted and the next one is refused.
  const Case cases[] = {
      {"a value of 200,000 digits", "grants: []\ny: " + std::string(200000, '1') + "\n",
       "invalid access file: unknown field \"y\""},
      {"digits followed by text", "grants: []\nx: " + std::string(200000, '1') + "x\n",
       "invalid access file: unknown field \"x\""},
      {"aliases standing for a billion nodes", aliasBomb,
       "invalid access file: the document is too large (too many nodes or aliases)"},
      {"deep nesting", "grants: " + std::string(100, '[') + std::string(100, ']') + "\n",
       "invalid access file: line 1, column 73: the document is nested too deeply"},
  };
  // The exact text matters here too: a refusal for some other reason would not show that the
  // intended limit was reached.
  for (const Case& c : cases) {
    auto grants = ParseAccessManifest(c.file);
    ASSERT_FALSE(grants) << c.name;
    EXPECT_EQ(grants.error().Message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace tessary::service
