/*
 * Exercises the path from loading rules to a merged kubeconfig. LoadRawConfig picks the files from
 * the explicit path, KUBECONFIG or HOME and merges them, while LoadKubeconfigFile reads a single
 * file and skips that choice. The tests write their documents to a temporary directory, load them
 * and check either the parsed entries or the error text. The later ones cover broken input:
 * messages must name the file and entry without leaking credentials, and nesting, aliases and size
 * must stay within limits.
 */
#include <gtest/gtest.h>

#include <map>

#include "kube/loading_rules.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using testsupport::TempDir;

// The returned environment owns the map through its lookup. Names not in the map are unset, which
// differs from a name mapped to an empty string.
Environment FakeEnv(std::map<std::string, std::string> vars) {
  Environment env;
  env.lookup = [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) {
      return std::nullopt;
    }
    return it->second;
  };
  return env;
}

// Shares the names of one cluster and one user with kSecond, so that merging the two has conflicts
// to settle.
constexpr const char* kFirst = R"(apiVersion: v1
kind: Config
current-context: dev
clusters:
- name: shared
  cluster:
    server: https://first.example:6443
    certificate-authority-data: LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCg==
- name: only-first
  cluster:
    server: https://only-first.example
users:
- name: shared
  user:
    token: first-token
contexts:
- name: dev
  context: {cluster: shared, user: shared, namespace: team-a}
)";

// Its "shared" user has a username and password where kFirst has a token, so mixed fields would
// show up after a merge. The relative tokenFile and the unused preferences and extensions sections
// are there to be resolved and skipped.
constexpr const char* kSecond = R"(apiVersion: v1
kind: Config
current-context: prod
clusters:
- name: shared
  cluster:
    server: https://second.example:6443
- name: only-second
  cluster:
    server: https://only-second.example
    insecure-skip-tls-verify: true
users:
- name: shared
  user:
    username: admin
    password: hunter2
- name: other
  user:
    tokenFile: tok
contexts:
- name: prod
  context: {cluster: only-second, user: other}
preferences: {}
extensions:
- name: ignored
  extension: {anything: [1, 2]}
)";

TEST(LoadRawConfigTest, MergesKubeconfigListFirstFileWinsPerEntry) {
  TempDir dir;
  const std::string first = dir.Write("a/first", kFirst);
  const std::string second = dir.Write("b/second", kSecond);
  LoadingRules rules;
  // The list expands to five entries: first, an empty one, a missing file, second, and first
  // again. The empty and missing ones are skipped and the repeat is dropped, which leaves the two
  // files checked below.
  rules.env = FakeEnv({{"KUBECONFIG", first + "::" + dir.path() + "/missing:" + second + ":" + first},
                       {"HOME", dir.path() + "/home"}});

  auto raw = LoadRawConfig(rules);
  ASSERT_TRUE(raw) << raw.error().Message();
  EXPECT_EQ(raw->current_context, "dev");
  EXPECT_EQ(raw->files, (std::vector<std::string>{first, second}));
  // A name both files define comes whole from the first file, fields are not mixed.
  EXPECT_EQ(raw->clusters.at("shared").server, "https://first.example:6443");
  // The data field is expected already decoded from base64, with its trailing newline kept.
  EXPECT_EQ(raw->clusters.at("shared").certificate_authority_data, "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(raw->clusters.at("shared").location, first);
  EXPECT_EQ(raw->users.at("shared").token, "first-token");
  // kSecond sets "admin" here; an empty value proves that its user entry was dropped as a whole.
  EXPECT_EQ(raw->users.at("shared").username, "");
  EXPECT_TRUE(raw->clusters.count("only-first") && raw->clusters.count("only-second"));
  EXPECT_TRUE(raw->clusters.at("only-second").insecure_skip_tls_verify);
  EXPECT_EQ(raw->contexts.at("dev").namespace_name, "team-a");
  EXPECT_EQ(raw->contexts.at("prod").cluster, "only-second");
  // Relative paths follow the file that names them.
  EXPECT_EQ(raw->users.at("other").token_file, dir.path() + "/b/tok");
}

// The first file is valid but sets no current-context, so it must not blank out the value from the
// second.
TEST(LoadRawConfigTest, CurrentContextComesFromFirstFileThatSetsIt) {
  TempDir dir;
  const std::string none = dir.Write("none", "clusters: []\n");
  const std::string second = dir.Write("second", kSecond);
  LoadingRules rules;
  rules.env = FakeEnv({{"KUBECONFIG", none + ":" + second}});
  auto raw = LoadRawConfig(rules);
  ASSERT_TRUE(raw) << raw.error().Message();
  EXPECT_EQ(raw->current_context, "prod");
}

// An explicit path beats KUBECONFIG, which beats the file under HOME. A KUBECONFIG that is set but
// empty counts as unset. Missing files are no error here, unlike a missing explicit path, which
// MissingExplicitFileIsAnError covers.
TEST(LoadRawConfigTest, ChoosesFilesByPrecedence) {
  TempDir dir;
  const std::string home_config = dir.Write("home/.kube/config", kSecond);
  const std::string listed = dir.Write("listed", kFirst);
  struct Case {
    std::string name;
    std::string explicit_path;
    std::map<std::string, std::string> env;
    std::vector<std::string> want_files;
  };
  const std::vector<Case> cases = {
      {"explicit path ignores KUBECONFIG", listed, {{"KUBECONFIG", home_config}}, {listed}},
      {"KUBECONFIG before home", "", {{"KUBECONFIG", listed}, {"HOME", dir.path() + "/home"}}, {listed}},
      {"empty KUBECONFIG means home",
       "",
       {{"KUBECONFIG", ""}, {"HOME", dir.path() + "/home"}},
       {home_config}},
      {"home when nothing else", "", {{"HOME", dir.path() + "/home"}}, {home_config}},
      {"no home file is an empty config", "", {{"HOME", dir.path() + "/nobody"}}, {}},
      {"listed files all missing", "", {{"KUBECONFIG", dir.path() + "/x:" + dir.path() + "/y"}}, {}},
  };
  for (const Case& c : cases) {
    LoadingRules rules;
    rules.explicit_path = c.explicit_path;
    rules.env = FakeEnv(c.env);
    auto raw = LoadRawConfig(rules);
    ASSERT_TRUE(raw) << c.name << ": " << raw.error().Message();
    EXPECT_EQ(raw->files, c.want_files) << c.name;
    // Both sample files have entries, so the config may be empty only when no file was read.
    EXPECT_EQ(raw->Empty(), c.want_files.empty()) << c.name;
  }
}

// The certificate, key and token files named here are not created, so loading must resolve their
// paths without opening them.
TEST(LoadRawConfigTest, ResolvesRelativePathsAgainstTheirFile) {
  TempDir dir;
  const std::string path = dir.Write("conf/dir/config", R"(
clusters:
- name: c
  cluster: {server: "https://x", certificate-authority: ../ca.crt}
- name: abs
  cluster: {server: "https://y", certificate-authority: /etc/ca.crt}
users:
- name: u
  user:
    client-certificate: certs/u.crt
    client-key: ./certs/u.key
    tokenFile: token
    exec: {command: ./bin/plugin, apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never}
- name: onpath
  user:
    exec: {command: aws, apiVersion: client.authentication.k8s.io/v1beta1}
)");
  LoadingRules rules;
  rules.explicit_path = path;
  auto raw = LoadRawConfig(rules);
  ASSERT_TRUE(raw) << raw.error().Message();
  const std::string base = dir.path() + "/conf/dir/";
  // The path is normalised as well as joined: conf/dir/ plus ../ca.crt becomes conf/ca.crt, and
  // ./certs/u.key below loses its leading dot.
  EXPECT_EQ(raw->clusters.at("c").certificate_authority, dir.path() + "/conf/ca.crt");
  EXPECT_EQ(raw->clusters.at("abs").certificate_authority, "/etc/ca.crt");
  EXPECT_EQ(raw->users.at("u").client_certificate, base + "certs/u.crt");
  EXPECT_EQ(raw->users.at("u").client_key, base + "certs/u.key");
  EXPECT_EQ(raw->users.at("u").token_file, base + "token");
  EXPECT_EQ(raw->users.at("u").exec->command, base + "bin/plugin");
  // A bare command is looked up on PATH, not next to the file.
  EXPECT_EQ(raw->users.at("onpath").exec->command, "aws");
}

// The extension is free-form YAML turned into JSON, so scalar types matter: plain 3 becomes a
// number, quoted "3" stays a string and true becomes a boolean. The key `on` must stay text,
// although YAML 1.1 reads a plain `on` as a boolean.
TEST(LoadRawConfigTest, ReadsExecPluginAndClusterExtension) {
  TempDir dir;
  const std::string path = dir.Write("config", R"(
clusters:
- name: eks
  cluster:
    server: https://eks.example
    extensions:
    - name: client.authentication.k8s.io/exec
      extension: {audience: sts, retries: 3, quoted: "3", on: true}
users:
- name: eks
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1beta1
      command: aws
      args: [eks, get-token, --cluster-name, prod]
      env:
      - {name: AWS_PROFILE, value: prod}
      provideClusterInfo: true
      interactiveMode: IfAvailable
      installHint: install the aws cli
)");
  auto raw = LoadKubeconfigFile(path);
  ASSERT_TRUE(raw) << raw.error().Message();
  const ExecConfig& exec = *raw->users.at("eks").exec;
  EXPECT_EQ(exec.api_version, "client.authentication.k8s.io/v1beta1");
  EXPECT_EQ(exec.args, (std::vector<std::string>{"eks", "get-token", "--cluster-name", "prod"}));
  // Must be an ASSERT, since the next lines index element 0.
  ASSERT_EQ(exec.env.size(), 1u);
  EXPECT_EQ(exec.env[0].name, "AWS_PROFILE");
  EXPECT_EQ(exec.env[0].value, "prod");
  EXPECT_TRUE(exec.provide_cluster_info);
  EXPECT_EQ(exec.interactive_mode, "IfAvailable");
  EXPECT_EQ(exec.install_hint, "install the aws cli");
  const Json& ext = *raw->clusters.at("eks").exec_extension;
  EXPECT_EQ(ext, Json::parse(R"({"audience":"sts","retries":3,"quoted":"3","on":true})"));
}

// The string s3cr3t marks the places where a credential could sit, including a mapping key in the
// "token not text" case. An entry without a name is identified by its zero-based position, as in
// contexts[0].
TEST(LoadRawConfigTest, ReportsBrokenFilesByFileAndEntryWithoutSecrets) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string content;
    std::string want;  // part of the message after the file name
  };
  const std::vector<Case> cases = {
      {"malformed YAML", "clusters:\n- name: a\n  cluster: {server: [\n", "invalid YAML at line"},
      {"not a mapping", "- just\n- a list\n", "not a kubeconfig"},
      {"duplicate user",
       "users:\n- {name: a, user: {token: s3cr3t-one}}\n- {name: a, user: {token: s3cr3t-two}}\n",
       "duplicate user \"a\""},
      {"bad base64", "users:\n- name: bob\n  user: {client-key-data: 's3cr3t!!'}\n",
       "user \"bob\": client-key-data: not valid base64"},
      {"token not text", "users:\n- name: bob\n  user: {token: {s3cr3t: 1}}\n",
       "user \"bob\": token: expected a string"},
      {"entry without name", "contexts:\n- context: {cluster: a}\n", "contexts[0]: name: missing"},
      {"list is a mapping", "clusters: {a: b}\n", "clusters: expected a list"},
  };
  for (const Case& c : cases) {
    // The case name is also the file name and so appears in the message; a name containing s3cr3t
    // would break the last check.
    const std::string path = dir.Write(c.name, c.content);
    LoadingRules rules;
    rules.explicit_path = path;
    auto raw = LoadRawConfig(rules);
    ASSERT_FALSE(raw) << c.name;
    const std::string& message = raw.error().Message();
    EXPECT_NE(message.find("load kubeconfig \"" + path + "\": "), std::string::npos) << message;
    EXPECT_NE(message.find(c.want), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
  }
}

// An anchor used inside itself, or aliases stacked in layers, would make the
// exec extension infinitely deep or billions of nodes large.
TEST(LoadRawConfigTest, SelfReferencingOrExplodingExtensionIsAnError) {
  TempDir dir;
  // Ends inside the list item, so each extension below starts with six spaces to line up as a
  // sibling key of `name`.
  const std::string head =
      "clusters:\n- name: c\n  cluster:\n    server: https://c\n    extensions:\n"
      "    - name: client.authentication.k8s.io/exec\n";
  // l0 holds ten scalars and each later layer lists the one before it ten times, so l1 stands for
  // 100 scalars and l9 for 10^10, from only a few hundred bytes of text.
  std::string layers = "      extension:\n        l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 9; ++i) {
    std::string refs;
    for (int j = 0; j < 10; ++j) {
      // The first reference has no comma, giving "*l0, *l0, ..." for layer 1.
      refs += (j ? ", *l" : "*l") + std::to_string(i - 1);
    }
    layers += "        l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + refs + "]\n";
  }
  struct Case {
    std::string name;
    std::string extension;
    std::string want;
  };
  // A cycle has no end to reach, so it is stopped by depth. The layers are only about ten levels
  // deep, so they need the separate limit on nodes and aliases.
  const std::vector<Case> cases = {
      {"cycle", "      extension: &a [*a]\n", "nested too deeply"},
      {"cycle in a mapping", "      extension: &a {self: *a}\n", "nested too deeply"},
      {"billion aliases", layers, "too many nodes or aliases"},
  };
  for (const Case& c : cases) {
    auto raw = LoadKubeconfigFile(dir.Write(c.name, head + c.extension));
    ASSERT_FALSE(raw) << c.name;
    EXPECT_NE(raw.error().Message().find(c.want), std::string::npos)
        << c.name << ": " << raw.error().Message();
  }
}

// Nesting and size are bounded on the text, before the YAML library builds
// anything: 2 MB of "[" once took 292 MB and 25,000 contexts 326 MB.
TEST(LoadRawConfigTest, RefusesDeepOrHugeDocumentsBeforeParsing) {
  TempDir dir;
  std::string indented;
  for (int i = 0; i < 70; ++i) {
    indented += std::string(static_cast<std::size_t>(i), ' ') + "k" + std::to_string(i) + ":\n";
  }
  // Each context has four keys: name, context, cluster and user. With the top-level key, 25,000 of
  // them make 100,001 keys, just past the limit of 100,000 entries.
  std::string contexts = "contexts:\n";
  for (int i = 0; i < 25000; ++i) {
    const std::string n = std::to_string(i);
    contexts += "- name: ctx-" + n + "\n  context:\n    cluster: c-" + n + "\n    user: u-" + n + "\n";
  }
  // Seventy markers of two characters fill 140 columns. The expected position is column 141, that
  // of the x after the whole run, not that of the marker which first goes too deep.
  std::string markers;
  for (int i = 0; i < 70; ++i) {
    markers += "- ";
  }
  struct Case {
    std::string name;
    std::string content;
    std::string want;
  };
  // Sixty-four open brackets are accepted and the 65th is refused. In the second case the ten
  // characters of "clusters: " come first, which moves that bracket to column 75. The positions
  // also show that checking stops there, without going through the rest of the 2 MB.
  const std::vector<Case> cases = {
      {"2 MB of brackets", std::string(std::size_t{2} << 20, '['),
       "line 1, column 65: the document is nested too deeply"},
      {"brackets in a value", "clusters: " + std::string(65, '['),
       "line 1, column 75: the document is nested too deeply"},
      {"indentation", indented, "line 66, column 66: the document is nested too deeply"},
      {"sequence markers", markers + "x\n", "line 1, column 141: the document is nested too deeply"},
      {"25,000 contexts", contexts, "the document is too large (more than 100000 entries)"},
  };
  for (const Case& c : cases) {
    // The cases share the file name "deep", so the trace is what tells which one failed.
    SCOPED_TRACE(c.name);
    auto raw = LoadKubeconfigFile(dir.Write("deep", c.content));
    ASSERT_FALSE(raw);
    EXPECT_NE(raw.error().Message().find(c.want), std::string::npos) << raw.error().Message();
  }
}

// What only looks deep, inside quotes, comments and block scalars, is text;
// thousands of real contexts with their clusters and users still load.
TEST(LoadRawConfigTest, LoadsRealDocumentsNearTheBounds) {
  TempDir dir;
  // Longer than the 64 levels allowed, so counting even one of these runs as nesting would make
  // the load fail.
  const std::string brackets(100, '[');
  // Puts the run in a double-quoted string, a single-quoted one, two comments and a block scalar.
  // The doubled quote between two runs is an escape; taken as the end of the string, it would
  // expose the second run. The blank line must not end the block scalar either. The sixty brackets
  // of x-deep are real nesting, under the limit and closed again before the contexts follow.
  const std::string text =
      "apiVersion: v1\n"
      "current-context: \"" +
      brackets +
      "\"\n"
      "preferences: {note: '" +
      brackets + " '' " + brackets + "'}  # " + brackets +
      "\n"
      "# " +
      brackets +
      "\n"
      "x-notes: |\n  " +
      brackets + "\n    - - - - - - -\n\n  " + brackets +
      "\n"
      "x-deep: " +
      std::string(60, '[') + std::string(60, ']') +
      "\n"
      "contexts:\n- name: a\n  context: {cluster: c, user: u}\n";
  auto small = LoadKubeconfigFile(dir.Write("quoted", text));
  ASSERT_TRUE(small) << small.error().Message();
  EXPECT_EQ(small->current_context, brackets);
  // The context comes last in the text, so finding it shows that the parts before it were closed
  // in the right place.
  EXPECT_EQ(small->contexts.size(), 1u);

  std::string clusters = "clusters:\n", users = "users:\n", contexts = "contexts:\n";
  // Clusters have four keys, users three and contexts five, so 3000 of each make 36,000 keys and
  // 9,000 list items, well under the limit of 100,000 entries.
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    clusters += "- name: c-" + n +
                "\n  cluster:\n    server: https://10.0.0.1:6443\n"
                "    insecure-skip-tls-verify: true\n";
    users += "- name: u-" + n + "\n  user:\n    token: t-" + n + "\n";
    contexts += "- name: ctx-" + n + "\n  context:\n    cluster: c-" + n + "\n    user: u-" + n +
                "\n    namespace: team-" + n + "\n";
  }
  auto many = LoadKubeconfigFile(dir.Write("many", "apiVersion: v1\n" + clusters + users + contexts));
  ASSERT_TRUE(many) << many.error().Message();
  EXPECT_EQ(many->contexts.size(), 3000u);
}

// An explicitly named file must exist, whereas missing files from KUBECONFIG or HOME give an empty
// config.
TEST(LoadRawConfigTest, MissingExplicitFileIsAnError) {
  TempDir dir;
  LoadingRules rules;
  rules.explicit_path = dir.path() + "/nope";
  auto raw = LoadRawConfig(rules);
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().Message(), "load kubeconfig \"" + rules.explicit_path + "\": file does not exist");
}

// A file with no content at all is accepted, while one whose top level is a list is refused as
// "not a kubeconfig".
TEST(LoadRawConfigTest, EmptyFileIsAnEmptyConfig) {
  TempDir dir;
  auto raw = LoadKubeconfigFile(dir.Write("empty", ""));
  ASSERT_TRUE(raw) << raw.error().Message();
  EXPECT_TRUE(raw->Empty());
}

}  // namespace
}  // namespace tessary::kube
