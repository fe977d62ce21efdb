#include "service/issue/kubeconfig.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base64.h"
#include "service/encoding/credential_json.h"
#include "service/encoding/yaml_writer.h"
#include "service/records/ownership.h"
#include "service/server_url.h"
#include "support/files.h"

namespace tessary::service {
namespace {

using namespace std::chrono_literals;

const Time kIssued = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 9h + 30min;
const std::string kCA = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

Credential SampleCredential() {
  Credential c;
  c.id = "5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f";
  c.id_source = "jti";
  c.subject = "system:serviceaccount:tessary-users:alice";
  c.kubeconfig_user = "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f";
  c.issued_at = kIssued;
  c.expires_at = kIssued + 24h;
  return c;
}

KubeconfigInput SampleInput() {
  KubeconfigInput in;
  in.username = "alice";
  in.context_namespace = "team-a";
  in.cluster_name = "prod";
  in.server = "https://api.example.test:6443";
  in.ca = kCA;
  in.token = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln";
  in.credential = SampleCredential();
  return in;
}

YAML::Node Render(const KubeconfigInput& in) {
  auto text = Kubeconfig(in);
  EXPECT_TRUE(text) << text.error().Message();
  return text ? YAML::Load(*text) : YAML::Node();
}

// The keys of every mapping in document order, to check the writer's sorting.
void CollectKeyOrders(const YAML::Node& node, std::vector<std::vector<std::string>>& out) {
  if (node.IsMap()) {
    std::vector<std::string> keys;
    for (const auto& entry : node) {
      keys.push_back(entry.first.as<std::string>());
      CollectKeyOrders(entry.second, out);
    }
    out.push_back(keys);
  } else if (node.IsSequence()) {
    for (const auto& item : node) {
      CollectKeyOrders(item, out);
    }
  }
}

TEST(KubeconfigTest, WritesOneClusterUserAndContextWithSortedKeys) {
  const YAML::Node doc = Render(SampleInput());
  EXPECT_EQ(doc["apiVersion"].as<std::string>(), "v1");
  EXPECT_EQ(doc["kind"].as<std::string>(), "Config");
  ASSERT_EQ(doc["clusters"].size(), 1u);
  EXPECT_EQ(doc["clusters"][0]["name"].as<std::string>(), "prod");
  EXPECT_EQ(doc["clusters"][0]["cluster"]["server"].as<std::string>(), "https://api.example.test:6443");
  EXPECT_EQ(Base64Decode(doc["clusters"][0]["cluster"]["certificate-authority-data"].as<std::string>()), kCA);
  EXPECT_FALSE(doc["clusters"][0]["cluster"]["insecure-skip-tls-verify"]);

  ASSERT_EQ(doc["users"].size(), 1u);
  const YAML::Node user = doc["users"][0];
  EXPECT_EQ(user["name"].as<std::string>(), "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(user["user"]["token"].as<std::string>(), SampleInput().token);
  ASSERT_EQ(user["user"]["extensions"].size(), 1u);
  EXPECT_EQ(user["user"]["extensions"][0]["name"].as<std::string>(), std::string(kCredentialExtension));
  const YAML::Node ext = user["user"]["extensions"][0]["extension"];
  EXPECT_EQ(ext["id"].as<std::string>(), "5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(ext["idSource"].as<std::string>(), "jti");
  EXPECT_EQ(ext["subject"].as<std::string>(), "system:serviceaccount:tessary-users:alice");
  EXPECT_EQ(ext["kubeconfigUser"].as<std::string>(), "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f");
  EXPECT_EQ(ext["issuedAt"].as<std::string>(), "2025-03-01T09:30:00Z");
  EXPECT_EQ(ext["expiresAt"].as<std::string>(), "2025-03-02T09:30:00Z");

  ASSERT_EQ(doc["contexts"].size(), 1u);
  EXPECT_EQ(doc["contexts"][0]["name"].as<std::string>(), "alice@prod");
  EXPECT_EQ(doc["contexts"][0]["context"]["cluster"].as<std::string>(), "prod");
  EXPECT_EQ(doc["contexts"][0]["context"]["user"].as<std::string>(), user["name"].as<std::string>());
  EXPECT_EQ(doc["contexts"][0]["context"]["namespace"].as<std::string>(), "team-a");
  EXPECT_EQ(doc["current-context"].as<std::string>(), "alice@prod");
  EXPECT_TRUE(doc["preferences"].IsMap());
  EXPECT_EQ(doc["preferences"].size(), 0u);

  std::vector<std::vector<std::string>> orders;
  CollectKeyOrders(doc, orders);
  for (const auto& keys : orders) {
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << ::testing::PrintToString(keys);
  }
}

TEST(KubeconfigTest, TLSEntriesFollowInsecureAndCA) {
  struct Case {
    const char* name;
    bool insecure;
    std::string ca;
    bool wantCAData;
    bool wantInsecure;
  };
  for (const Case& c : {Case{"verified with CA", false, kCA, true, false},
                        Case{"insecure drops a known CA", true, kCA, false, true},
                        Case{"no CA, system roots", false, "", false, false},
                        Case{"insecure without CA", true, "", false, true}}) {
    SCOPED_TRACE(c.name);
    KubeconfigInput in = SampleInput();
    in.insecure = c.insecure;
    in.ca = c.ca;
    const YAML::Node cluster = Render(in)["clusters"][0]["cluster"];
    EXPECT_EQ(static_cast<bool>(cluster["certificate-authority-data"]), c.wantCAData);
    ASSERT_EQ(static_cast<bool>(cluster["insecure-skip-tls-verify"]), c.wantInsecure);
    if (c.wantInsecure) {
      EXPECT_TRUE(cluster["insecure-skip-tls-verify"].as<bool>());
    }
  }
}

TEST(KubeconfigTest, NamesWithoutCredentialOrClusterName) {
  KubeconfigInput in = SampleInput();
  in.credential.reset();
  in.cluster_name = "";
  in.token = "";
  const YAML::Node doc = Render(in);
  EXPECT_EQ(doc["users"][0]["name"].as<std::string>(), "alice");
  EXPECT_FALSE(doc["users"][0]["user"]["extensions"]);
  EXPECT_EQ(doc["clusters"][0]["name"].as<std::string>(), "cluster");
  EXPECT_EQ(doc["current-context"].as<std::string>(), "alice@cluster");
  EXPECT_EQ(doc["contexts"][0]["context"]["user"].as<std::string>(), "alice");
}

TEST(KubeconfigTest, KeepsUnusualClusterNamesAndTextsExact) {
  // Values that a YAML reader would turn into other types, or that need
  // quoting, must come back as the very same texts.
  KubeconfigInput in = SampleInput();
  in.cluster_name = "arn:aws:eks:eu-west-1:123456789012:cluster/prod";
  in.context_namespace = "123";
  Credential c = SampleCredential();
  c.subject = "yes: #not a comment 'quoted' \"double\" \u00e9\n";
  in.credential = c;
  const YAML::Node doc = Render(in);
  EXPECT_EQ(doc["clusters"][0]["name"].as<std::string>(), in.cluster_name);
  EXPECT_EQ(doc["current-context"].as<std::string>(), "alice@" + in.cluster_name);
  EXPECT_EQ(doc["contexts"][0]["context"]["namespace"].as<std::string>(), "123");
  EXPECT_EQ(doc["contexts"][0]["context"]["namespace"].Tag(), "!");  // quoted, so a string for every reader
  EXPECT_EQ(doc["users"][0]["user"]["extensions"][0]["extension"]["subject"].as<std::string>(), c.subject);
}

TEST(KubeconfigTest, ExtensionIsTheCredentialJSON) {
  Credential local = SampleCredential();
  local.id_source = "local";
  local.subject = "";
  local.expires_at = Time{};
  local.issued_at += 250ms;
  KubeconfigInput in = SampleInput();
  in.credential = local;
  auto text = Kubeconfig(in);
  ASSERT_TRUE(text) << text.error().Message();
  const YAML::Node ext = YAML::Load(*text)["users"][0]["user"]["extensions"][0]["extension"];
  EXPECT_FALSE(ext["subject"]);  // left out when empty, as in the JSON form
  nlohmann::json asJSON = nlohmann::json::object();
  for (const auto& entry : ext) {
    asJSON[entry.first.as<std::string>()] = entry.second.as<std::string>();
  }
  auto back = DecodeCredential(asJSON);
  ASSERT_TRUE(back) << back.error().Message();
  EXPECT_EQ(*back, local);
}

TEST(KubeconfigTest, RefusesServerURLsItCannotCarry) {
  struct Case {
    std::string url;
    bool ok;
  };
  for (const Case& c : {
           Case{"https://api.example.test:6443", true},
           Case{"HTTPS://API.example.test", true},
           Case{"http://127.0.0.1:8080", true},
           Case{"https://[::1]:6443", true},
           Case{"https://rancher.example.test/k8s/clusters/c-m-1", true},
           Case{"https://api.example.test/path?x=1", true},
           Case{"", false},
           Case{"api.example.test:6443", false},
           Case{"127.0.0.1:6443", false},
           Case{"ftp://api.example.test", false},
           Case{"https://", false},
           Case{"https:///path", false},
           Case{"https://:6443", false},
           Case{"https://user:secret@api.example.test", false},
           Case{"https://token@api.example.test", false},
           Case{"https://@api.example.test", false},
           Case{"https://api.example.test:port", false},
           Case{"https://[::1", false},
           Case{"https://api example.test", false},
           Case{"https://api.example.test/\n", false},
           Case{"unix:///var/run/k8s.sock", false},
       }) {
    SCOPED_TRACE(c.url);
    KubeconfigInput in = SampleInput();
    in.server = c.url;
    auto text = Kubeconfig(in);
    EXPECT_EQ(static_cast<bool>(text), c.ok);
    if (!text) {
      EXPECT_EQ(text.error().Message(), "API server must be an http(s) URL without credentials");
    } else {
      EXPECT_EQ(YAML::Load(*text)["clusters"][0]["cluster"]["server"].as<std::string>(), c.url);
    }
  }
}

TEST(YamlWriterTest, QuotesTextsThatWouldChangeType) {
  const nlohmann::json doc = {{"b", "true"},
                              {"a", "no"},
                              {"n", "0x1F"},
                              {"t", "2025-03-01T09:30:00Z"},
                              {"e", ""},
                              {"z", "~"},
                              {"f", "1e3"},
                              {"plain", "alice-token-x"},
                              {"k: v", "x: y"},
                              {"list", {1, "2"}},
                              {"m", nlohmann::json::object()}};
  auto text = WriteYAML(doc);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_NE(text->find("plain: alice-token-x\n"), std::string::npos) << *text;
  const YAML::Node back = YAML::Load(*text);
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) {
      continue;
    }
    SCOPED_TRACE(key);
    ASSERT_TRUE(back[key]);
    EXPECT_EQ(back[key].as<std::string>(), value.get<std::string>());
    if (key != "plain") {
      EXPECT_EQ(back[key].Tag(), "!") << "must be quoted";
    }
  }
  EXPECT_EQ(back["list"][0].as<int>(), 1);
  EXPECT_EQ(back["list"][1].Tag(), "!");
  // Keys come out sorted whatever order the tree was built in.
  EXPECT_LT(text->find("a: "), text->find("b: "));
  EXPECT_LT(text->find("b: "), text->find("e: "));
}

// kubectl is the reader that matters: it must load the file and see the
// same cluster, user and token.
TEST(KubeconfigTest, KubectlReadsTheFile) {
  if (!std::filesystem::exists("/usr/bin/kubectl")) {
    GTEST_SKIP() << "kubectl is not installed";
  }
  testsupport::TempDir dir;
  KubeconfigInput in = SampleInput();
  in.cluster_name = "arn:aws:eks:eu-west-1:1:cluster/prod";
  auto text = Kubeconfig(in);
  ASSERT_TRUE(text) << text.error().Message();
  const std::string path = dir.Write("alice.kubeconfig", *text);
  const std::string command =
      "HOME=" + dir.path() + " /usr/bin/kubectl config view --raw -o json --kubeconfig " + path + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    output.append(buffer.data(), n);
  }
  const nlohmann::json view = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(view.is_object()) << output;
  EXPECT_EQ(view["current-context"], "alice@" + in.cluster_name);
  EXPECT_EQ(view["clusters"][0]["cluster"]["server"], in.server);
  EXPECT_EQ(view["clusters"][0]["cluster"]["certificate-authority-data"], Base64Encode(kCA));
  EXPECT_EQ(view["users"][0]["name"], SampleCredential().kubeconfig_user);
  EXPECT_EQ(view["users"][0]["user"]["token"], in.token);
  EXPECT_EQ(view["contexts"][0]["context"]["namespace"], "team-a");
  const nlohmann::json ext = view["users"][0]["user"]["extensions"][0];
  EXPECT_EQ(ext["name"], std::string(kCredentialExtension));
  EXPECT_EQ(ext["extension"]["issuedAt"], "2025-03-01T09:30:00Z");
  EXPECT_EQ(ext["extension"]["id"], SampleCredential().id);
}

}  // namespace
}  // namespace tessary::service
