// Text from outside printed by the commands: names, IDs and messages are
// escaped where they are formatted, tables are measured on what is printed,
// and a failed write to standard output fails the command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/list_tables.h"
#include "cli/table_cell.h"
#include "cli/tabwriter.h"
#include "core/utf8.h"
#include "run_helper.h"
#include "service/records/ownership.h"
#include "support/files.h"
#include "testcluster/server.h"

namespace tessary::cli {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RunArgs;
using testing::RunResult;
using ::testing::StartsWith;

// A role name is any path segment, line feeds included.
const std::string kForgedRole = "view\nKEEP cluster-admin";
const std::string kForgedEscaped = "view\\nKEEP cluster-admin";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

class HostileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = testcluster::Server::Start();
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    kubeconfig_ = dir_.path() + "/operator.kubeconfig";
    ASSERT_FALSE(server_->WriteOperatorKubeconfig(kubeconfig_));
    Create("namespaces", {{"metadata", {{"name", "tessary-users"}}}});
    Create("clusterroles", {{"metadata", {{"name", kForgedRole}}}, {"rules", json::array()}});
    Create(
        "serviceaccounts",
        {{"metadata",
          {{"name", "alice"},
           {"namespace", "tessary-users"},
           {"labels", {{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}}}}}});
    // Someone else's binding that reaches alice.
    Create("clusterrolebindings",
           {{"metadata", {{"name", "external"}}},
            {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "tessary-users"}}}},
            {"roleRef",
             {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", kForgedRole}}}});
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
  }
  void Create(std::string_view resource, json object) {
    auto created = server_->Create(resource, std::move(object));
    ASSERT_TRUE(created) << created.error().Message();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testcluster::Server> server_;
  std::string kubeconfig_;
};

TEST_F(HostileOutputTest, ARoleNameCannotAddARow) {
  const std::string file = dir_.Write("access.yaml", "grants: []\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"list", {"access", "list", "--kubeconfig", kubeconfig_, "--username", "alice"}},
      {"plan", {"access", "plan", "--kubeconfig", kubeconfig_, "--username", "alice", "--file", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = RunArgs(c.args);
    ASSERT_FALSE(r.err) << r.err.Message();
    EXPECT_THAT(r.out, HasSubstr(kForgedEscaped));
    for (const std::string& line : Lines(r.out)) {
      EXPECT_THAT(line, Not(StartsWith("KEEP"))) << r.out;
    }
  }
}

// Cells are escaped before the table measures them, so a tab or line feed in
// a name neither splits a cell nor starts a row, and the columns still line up.
TEST(HostileTableTest, CellsAreEscapedBeforeTheyAreMeasured) {
  service::ManagedAccount odd;
  odd.username = "a\tb";
  odd.namespace_name = "ns\n\u202eevil";
  odd.uid = "u";
  odd.credential_error = "bad\nrow";
  service::ManagedAccount plain;
  plain.username = "bob";
  plain.namespace_name = "team-a";
  plain.uid = "u";
  plain.credential_error = "x";
  std::ostringstream out;
  TabWriter table(out);
  WriteCredentialTable(table, {odd, plain}, service::Time{});
  ASSERT_FALSE(table.Flush());
  EXPECT_EQ(
      out.str(),
      "USERNAME  NAMESPACE       CREDENTIAL_ID  CREDENTIAL_NAME  CREATED_AT  EXPIRES_AT  STATUS  AUDIT_ID\n"
      "a\\tb      ns\\n\\u202eevil  History unavailable: bad\\nrow\n"
      "bob       team-a          History unavailable: x\n");
}

// One recorded ID of 200,000 characters once padded every row of the table to
// its width; now the record is set aside, named by its place, and the other
// records and accounts print as usual.
TEST_F(HostileOutputTest, AnOverlongCredentialIDIsSetAsideNotPrinted) {
  const std::string huge(200000, 'x');
  const std::string history =
      R"({"version":1,"items":[{"id":")" + huge +
      R"(","idSource":"jti","kubeconfigUser":"bob-token-x","issuedAt":"2025-03-01T09:30:00Z"},)"
      R"({"id":"j1","idSource":"jti","kubeconfigUser":"bob-token-j1",)"
      R"("issuedAt":"2025-03-01T09:30:00Z"}]})";
  Create("serviceaccounts",
         {{"metadata",
           {{"name", "bob"},
            {"namespace", "tessary-users"},
            {"labels", {{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "bob"}}},
            {"annotations", {{std::string(service::kCredentialsAnnotation), history}}}}}});
  const RunResult r = RunArgs({"list", "--credentials", "--kubeconfig", kubeconfig_});
  ASSERT_FALSE(r.err) << r.err.Message();
  EXPECT_LT(r.out.size(), 2000u);
  EXPECT_THAT(r.out,
              HasSubstr("Invalid credential record set aside: items[0]: credential ID is 200000 bytes, "
                        "more than 128\n"));
  EXPECT_THAT(r.out, HasSubstr("bob-token-j1"));
  EXPECT_THAT(r.out, HasSubstr("alice"));
}

// A cell is cut after escaping, so what is measured is what is printed, and
// text up to the bound stays as it was.
TEST(HostileTableTest, CellsAreCutAtTheirBound) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const std::string wide(255, 'a');
  const Case cases[] = {
      {"256 characters stay", std::string(256, 'a'), std::string(256, 'a')},
      {"257 are cut", std::string(257, 'a'), wide + "\u2026"},
      {"256 two-byte characters stay",
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += "\u00e9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += "\u00e9";
         return s;
       }()},
      {"escapes count as printed", std::string(200, '\t'),
       [] {
         std::string s;
         for (int i = 0; i < 127; ++i) s += "\\t";
         return s + "\\\u2026";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = TableCell(c.text);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(RuneCount(got), kMaxTableCellChars);
  }
}

// A stream that refuses every byte, as standard output does on a full disk.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(HostileOutputTest, IssueFailsWhenItsReportCannotBeWritten) {
  FullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  const std::string output = dir_.path() + "/bob.kubeconfig";
  const Error failed =
      RunIssue(Context::Background(),
               {"--kubeconfig", kubeconfig_, "--username", "bob", "--access", "none", "--output", output},
               out, err, "");
  ASSERT_TRUE(failed);
  EXPECT_THAT(failed.Message(), StartsWith("write standard output: "));
  EXPECT_THAT(failed.Message(),
              HasSubstr("(the credential was issued to " + output + "; use tessary list to inspect)"));
}

}  // namespace
}  // namespace tessary::cli
