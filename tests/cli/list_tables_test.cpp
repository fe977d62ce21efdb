#include "cli/list_tables.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "run_helper.h"
#include "support/credentials.h"

namespace tessary::cli {
namespace {

using namespace std::chrono_literals;
using service::Credential;
using service::ManagedAccount;
using service::Time;

using testsupport::kT;

// A record of bob's credential.
Credential BobCred(std::string id, std::string source, Time issued, Time expires) {
  return testsupport::Cred(std::move(id), issued, expires, std::move(source), "bob");
}

// Three accounts covering every way a history can look: three records of
// which one is live, an unreadable one, and none at all.
std::vector<ManagedAccount> Accounts() {
  ManagedAccount bob;
  bob.username = "bob";
  bob.namespace_name = "team-a";
  bob.uid = "uid-b";
  bob.created = kT - 48h;
  bob.expiry = kT + 2h;
  bob.credentials = {BobCred("j3", "jti", kT, kT + 2h), BobCred("j2", "jti", kT - 24h, kT - 1h),
                     BobCred("l1", "local", Time{}, Time{})};
  bob.bindings = {"ClusterRole/view (cluster)", "Role/x (team-b)"};

  ManagedAccount broken;
  broken.username = "broken";
  broken.namespace_name = "team-a";
  broken.uid = "uid-x";
  broken.created = kT - 24h;
  broken.expiry = kT + 5h;
  broken.credential_error = "unsupported credential history for team-a/broken";

  ManagedAccount fresh;
  fresh.username = "carol";
  fresh.namespace_name = "team-b";
  fresh.uid = "uid-c";
  fresh.created = kT;
  return {bob, broken, fresh};
}

// Display times in UTC while it lives, so that the expected tables are fixed text.
class UTCDisplayTimes {
 public:
  UTCDisplayTimes() { tzset(); }

 private:
  // Declared first so that it runs last, after TZ is put back.
  struct Reload {
    ~Reload() { tzset(); }
  } reload_;
  testing::ScopedEnv tz_{{"TZ", "UTC"}};
};

class ListTablesTest : public ::testing::Test {
 protected:
  UTCDisplayTimes utc_;
};

TEST_F(ListTablesTest, AccountTable) {
  std::ostringstream out;
  TabWriter table(out);
  WriteAccountTable(table, Accounts(), kT + 1h);
  ASSERT_FALSE(table.Flush());
  EXPECT_EQ(
      out.str(),
      "USERNAME  NAMESPACE  UID    ACCOUNT_CREATED_AT         RECORDED/UNEXPIRED  NEXT_CREDENTIAL_EXPIRY     "
      "BINDINGS\n"
      "bob       team-a     uid-b  2025-02-27T09:30:00+00:00  3/1                 2025-03-01T11:30:00+00:00  "
      "ClusterRole/view (cluster), Role/x (team-b)\n"
      "broken    team-a     uid-x  2025-02-28T09:30:00+00:00  unavailable         unknown                    "
      "-\n"
      "carol     team-b     uid-c  2025-03-01T09:30:00+00:00  unknown             unknown                    "
      "-\n");
}

TEST_F(ListTablesTest, CredentialTable) {
  std::ostringstream out;
  TabWriter table(out);
  WriteCredentialTable(table, Accounts(), kT + 1h);
  ASSERT_FALSE(table.Flush());
  // Rows without a full set of cells end the column blocks above them.
  EXPECT_EQ(
      out.str(),
      "USERNAME  NAMESPACE  CREDENTIAL_ID  CREDENTIAL_NAME  CREATED_AT                 EXPIRES_AT          "
      "       STATUS     AUDIT_ID\n"
      "bob       team-a     j3             bob-token-j3     2025-03-01T09:30:00+00:00  "
      "2025-03-01T11:30:00+00:00"
      "  unexpired  JTI=j3\n"
      "bob       team-a     j2             bob-token-j2     2025-02-28T09:30:00+00:00  "
      "2025-03-01T08:30:00+00:00"
      "  expired    JTI=j2\n"
      "bob       team-a     l1             bob-token-l1     unknown                    unknown             "
      "       unknown    unavailable (local ID; no JTI)\n"
      "broken    team-a     History unavailable: unsupported credential history for team-a/broken\n"
      "carol     team-b     No per-credential history (latest recorded expiry: unknown)\n");

  // An account without history shows its recorded latest expiry instead.
  std::vector<ManagedAccount> one = {Accounts()[2]};
  one[0].expiry = kT + 3h;
  std::ostringstream single;
  TabWriter singleTable(single);
  WriteCredentialTable(singleTable, one, kT);
  ASSERT_FALSE(singleTable.Flush());
  EXPECT_EQ(
      single.str(),
      "USERNAME  NAMESPACE  CREDENTIAL_ID  CREDENTIAL_NAME  CREATED_AT  EXPIRES_AT  STATUS  AUDIT_ID\n"
      "carol     team-b     No per-credential history (latest recorded expiry: 2025-03-01T12:30:00+00:00)\n");
}

}  // namespace
}  // namespace tessary::cli
