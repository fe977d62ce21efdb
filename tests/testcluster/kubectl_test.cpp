// kubectl, a client we did not write, against the test cluster.
#include <sys/stat.h>

#include <fstream>

#include "cluster_fixture.h"
#include "core/base64.h"
#include "support/files.h"
#include "support/process.h"
#include "testcluster/seed.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

// Tries the fixed /usr/bin path first, then walks PATH from left to right and returns the first
// executable hit. An empty string means there is none, which SetUp turns into a skip.
std::string FindKubectl() {
  if (access("/usr/bin/kubectl", X_OK) == 0) {
    return "/usr/bin/kubectl";
  }
  const char* path = std::getenv("PATH");
  // A null PATH has to become an empty string, because a stringstream cannot be built from a null
  // pointer. The loop then runs zero times.
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry would otherwise turn into "/kubectl" in the root directory, so it is
    // passed over.
    if (!dir.empty() && access((dir + "/kubectl").c_str(), X_OK) == 0) {
      return dir + "/kubectl";
    }
  }
  return "";
}

struct KubectlRun {
  int code = -1;
  std::string out;
  std::string err;
};

class KubectlTest : public ClusterTest {
 protected:
  Options ClusterOptions() override {
    Options o;
    // A deleted namespace stays in Terminating for 300 ms, so the namespace delete in
    // ManagesObjects has something to wait for.
    o.terminating_delay = std::chrono::milliseconds(300);
    return o;
  }

  void SetUp() override {
    // The lookup comes before the base set-up, so a machine without kubectl skips before any
    // cluster work is done. GTEST_SKIP returns from SetUp and the test body is not run.
    kubectl_ = FindKubectl();
    if (kubectl_.empty()) {
      GTEST_SKIP() << "kubectl is not installed";
    }
    ClusterTest::SetUp();
    ASSERT_FALSE(Seed(*server_));
    // Both calls return something that tests true on failure. The file name "operator" must match
    // the default kubeconfig argument of Kubectl() and Ok().
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(dir_ / "operator"));
    std::filesystem::create_directories(dir_ / "home");
  }

  // Runs kubectl with its own HOME and cache so nothing touches the real ~/.kube.
  KubectlRun Kubectl(const std::vector<std::string>& args, const std::string& kubeconfig = "operator") {
    // The timeout bounds each request to the server, so a request that hangs ends as a failed
    // command and not as a stuck test run.
    std::vector<std::string> argv = {kubectl_, "--request-timeout=20s"};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* path = std::getenv("PATH");
    // The kubeconfig argument is a file name inside dir_, not a path of its own. LANG=C keeps
    // kubectl's messages in English, which the tests compare word for word.
    const std::vector<std::string> env = {"HOME=" + (dir_ / "home"), "KUBECONFIG=" + (dir_ / kubeconfig),
                                          "KUBECACHEDIR=" + (dir_ / "cache"),
                                          std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "LANG=C"};
    const testsupport::ProcessResult done = testsupport::RunProcess(argv, env, dir_.path());
    KubectlRun run;
    run.code = done.status;
    run.out = done.out;
    run.err = done.err;
    return run;
  }

  // kubectl must succeed; its trimmed output.
  std::string Ok(const std::vector<std::string>& args, const std::string& kubeconfig = "operator") {
    const KubectlRun r = Kubectl(args, kubeconfig);
    std::string joined;
    for (const auto& a : args) {
      joined += " " + a;
    }
    // EXPECT does not stop here, so the output is returned even after a failed run. Only stdout is
    // returned; stderr shows up in the failure text alone, so a warning from kubectl does not
    // upset a caller's comparison.
    EXPECT_EQ(r.code, 0) << "kubectl" << joined << "\n" << r.out << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
      out.pop_back();
    }
    return out;
  }

  std::string kubectl_;
  // Holds the kubeconfigs, HOME, the cache and the manifests of one test, so tests share no
  // kubectl state.
  testsupport::TempDir dir_;
};

TEST_F(KubectlTest, ManagesObjects) {
  const std::string namespaces = Ok({"get", "namespaces", "-o", "name"});
  EXPECT_NE(namespaces.find("namespace/team-a"), std::string::npos) << namespaces;
  EXPECT_NE(namespaces.find("namespace/default"), std::string::npos);

  EXPECT_EQ(Ok({"create", "namespace", "e2e"}), "namespace/e2e created");
  EXPECT_EQ(Ok({"create", "serviceaccount", "alice", "-n", "e2e"}), "serviceaccount/alice created");
  EXPECT_EQ(Ok({"create", "serviceaccount", "bob", "-n", "e2e"}), "serviceaccount/bob created");
  EXPECT_EQ(Ok({"label", "serviceaccount", "alice", "-n", "e2e", "team=blue"}),
            "serviceaccount/alice labeled");
  EXPECT_EQ(Ok({"annotate", "serviceaccount", "alice", "-n", "e2e", "note=hello"}),
            "serviceaccount/alice annotated");
  // Reads the store directly, so the label and annotation are known to have reached the server and
  // not just kubectl's output.
  auto alice = server_->Get("serviceaccounts", "e2e", "alice");
  ASSERT_TRUE(alice);
  EXPECT_EQ((*alice)["metadata"]["labels"]["team"], "blue");
  EXPECT_EQ((*alice)["metadata"]["annotations"]["note"], "hello");

  // Only alice has the team key. Both "team!=blue" and "!team" match objects that lack the key, so
  // they find bob. The exact comparisons also require that e2e holds no third ServiceAccount.
  EXPECT_EQ(Ok({"get", "sa", "-n", "e2e", "-l", "team=blue", "-o", "name"}), "serviceaccount/alice");
  EXPECT_EQ(Ok({"get", "sa", "-n", "e2e", "-l", "team!=blue", "-o", "name"}), "serviceaccount/bob");
  EXPECT_EQ(Ok({"get", "sa", "-n", "e2e", "-l", "team in (red,blue)", "-o", "name"}), "serviceaccount/alice");
  EXPECT_EQ(Ok({"get", "sa", "-n", "e2e", "-l", "!team", "-o", "name"}), "serviceaccount/bob");
  EXPECT_EQ(Ok({"get", "sa", "alice", "-n", "e2e", "-o", "jsonpath={.metadata.uid}"}),
            (*alice)["metadata"]["uid"].get<std::string>());
  const std::string table = Ok({"get", "sa", "-n", "e2e"});
  EXPECT_EQ(table.rfind("NAME", 0), 0u) << table;

  EXPECT_EQ(Ok({"create", "rolebinding", "alice-view", "--clusterrole=view", "--serviceaccount=e2e:alice",
                "-n", "e2e"}),
            "rolebinding.rbac.authorization.k8s.io/alice-view created");
  EXPECT_EQ(Ok({"get", "rolebinding", "alice-view", "-n", "e2e", "-o",
                "jsonpath={.roleRef.name}/{.subjects[0].name}"}),
            "view/alice");

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before kubectl reads it.
  std::ofstream(dir_ / "role.yaml") << "apiVersion: rbac.authorization.k8s.io/v1\nkind: Role\nmetadata:\n"
                                       "  name: pod-reader\n  namespace: e2e\nrules:\n- apiGroups: [\"\"]\n"
                                       "  resources: [\"pods\"]\n  verbs: [\"get\", \"list\"]\n";
  EXPECT_EQ(Ok({"create", "-f", dir_ / "role.yaml"}), "role.rbac.authorization.k8s.io/pod-reader created");
  // The Role was made with create, so it lacks the annotation in which apply records the last
  // configuration. Apply has to add it and reports "configured", although the manifest is the
  // same.
  EXPECT_EQ(Ok({"apply", "-f", dir_ / "role.yaml"}).find("pod-reader configured") != std::string::npos, true);

  // Kubectl() is used where a failure is expected, since Ok() would count the non-zero exit code
  // as a test failure.
  const KubectlRun missing = Kubectl({"get", "sa", "ghost", "-n", "e2e"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Error from server (NotFound): serviceaccounts \"ghost\" not found"),
            std::string::npos)
      << missing.err;
  const KubectlRun twice = Kubectl({"create", "serviceaccount", "alice", "-n", "e2e"});
  EXPECT_NE(twice.err.find("serviceaccounts \"alice\" already exists"), std::string::npos) << twice.err;

  EXPECT_EQ(Ok({"delete", "serviceaccount", "bob", "-n", "e2e"}), "serviceaccount \"bob\" deleted");
  EXPECT_FALSE(server_->Get("serviceaccounts", "e2e", "bob"));
  // kubectl waits, through a watch, until the terminating namespace is gone.
  EXPECT_EQ(Ok({"delete", "namespace", "e2e"}), "namespace \"e2e\" deleted");
  EXPECT_FALSE(server_->Get("namespaces", "", "e2e"));
  // Nobody deleted alice by name, so her absence shows that the namespace took its content with
  // it.
  EXPECT_FALSE(server_->Get("serviceaccounts", "e2e", "alice"));
  EXPECT_GT(server_->CountRequests("GET", "/api/v1/namespaces"), 0u);
}

TEST_F(KubectlTest, TokensAndPermissions) {
  Ok({"create", "serviceaccount", "alice", "-n", "team-a"});
  Ok({"create", "rolebinding", "alice-view", "--clusterrole=view", "--serviceaccount=team-a:alice", "-n",
      "team-a"});

  // The request still carries the operator's credentials, but the server decides permissions as if
  // alice had sent it.
  const std::string as_alice = "--as=system:serviceaccount:team-a:alice";
  EXPECT_EQ(Ok({"auth", "can-i", "list", "pods", "-n", "team-a", as_alice}), "yes");
  // A "no" makes can-i exit with 1, so Ok() does not fit here. The RoleBinding grants the view
  // ClusterRole inside team-a only, hence the refusal in team-b.
  const KubectlRun no = Kubectl({"auth", "can-i", "list", "pods", "-n", "team-b", as_alice});
  EXPECT_EQ(no.code, 1);
  EXPECT_EQ(no.out, "no\n");
  EXPECT_EQ(Kubectl({"auth", "can-i", "delete", "pods", "-n", "team-a", as_alice}).out, "no\n");

  const std::string token = Ok({"create", "token", "alice", "-n", "team-a", "--duration=2h"});
  // A JWT is header.payload.signature, and this cuts out the middle part. For "aa.bbb.cc" the dots
  // are at 2 and 6, so the substring starts at 3 and has 6 - 2 - 1 = 3 characters, "bbb".
  const std::size_t a = token.find('.');
  const auto payload = Base64URLDecode(token.substr(a + 1, token.find('.', a + 1) - a - 1));
  ASSERT_TRUE(payload) << token;
  const json claims = json::parse(*payload);
  EXPECT_EQ(claims["sub"], "system:serviceaccount:team-a:alice");
  // The two hours asked for with --duration are 2 * 3600 = 7200 seconds.
  EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 7200);

  // The token on its own, in a kubeconfig of its own.
  std::ofstream(dir_ / "alice") << server_->KubeconfigForToken(token);
  EXPECT_EQ(Ok({"auth", "can-i", "list", "pods", "-n", "team-a"}, "alice"), "yes");
  EXPECT_EQ(Kubectl({"auth", "can-i", "create", "rolebindings", "-n", "team-a"}, "alice").out, "no\n");
  EXPECT_EQ(Ok({"auth", "whoami", "-o", "jsonpath={.status.userInfo.username}"}, "alice"),
            "system:serviceaccount:team-a:alice");
  // An empty list is a success for kubectl, which prints the notice to stderr, so err is searched
  // and not out.
  const KubectlRun pods = Kubectl({"get", "pods", "-n", "team-a"}, "alice");
  EXPECT_EQ(pods.code, 0) << pods.err;
  EXPECT_NE(pods.err.find("No resources found in team-a namespace."), std::string::npos) << pods.err;
  // The view role leaves out secrets, so the same token that can list pods is refused here.
  const KubectlRun secrets = Kubectl({"get", "secrets", "-n", "team-a"}, "alice");
  EXPECT_EQ(secrets.code, 1);
  EXPECT_NE(
      secrets.err.find(
          "Error from server (Forbidden): secrets is forbidden: User \"system:serviceaccount:team-a:alice\" "
          "cannot list resource \"secrets\" in API group \"\" in the namespace \"team-a\""),
      std::string::npos)
      << secrets.err;

  // The token has most of its two hours left, so the refusal below comes from the missing
  // ServiceAccount. The answer is Unauthorized, not Forbidden: the token no longer identifies
  // anyone.
  Ok({"delete", "serviceaccount", "alice", "-n", "team-a"});
  const KubectlRun revoked = Kubectl({"get", "pods", "-n", "team-a"}, "alice");
  EXPECT_EQ(revoked.code, 1);
  EXPECT_NE(revoked.err.find("Unauthorized"), std::string::npos) << revoked.err;
}

}  // namespace
}  // namespace tessary::testcluster
