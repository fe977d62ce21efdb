#include "service/records/ownership.h"

#include <gtest/gtest.h>

namespace tessary::service {
namespace {

TEST(OwnershipTest, KeysShareThePrefix) {
  EXPECT_EQ(kGrantIDLabel, "tessary.dev/grant-id");
  EXPECT_EQ(kAccountUIDLabel, "tessary.dev/account-uid");
  EXPECT_EQ(kCredentialsAnnotation, "tessary.dev/credentials");
  EXPECT_EQ(kLatestCredentialExpiryAnnotation, "tessary.dev/latest-credential-expiry");
  EXPECT_EQ(kCredentialExtension, "tessary.dev/credential");
}

TEST(OwnershipTest, Selectors) {
  EXPECT_EQ(kManagedSelector, "app.kubernetes.io/managed-by=tessary");
  EXPECT_EQ(AccountSelector("alice"), "app.kubernetes.io/managed-by=tessary,app.kubernetes.io/name=alice");
}

TEST(OwnershipTest, IsManagedAccountComparesExactly) {
  struct Case {
    Labels labels;
    bool want;
  };
  const Case cases[] = {
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}}, true},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice"}, {"x", "y"}}, true},
      {{{"app.kubernetes.io/managed-by", "Tessary"}, {"app.kubernetes.io/name", "alice"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary "}, {"app.kubernetes.io/name", "alice"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "bob"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", "alice2"}}, false},
      {{{"app.kubernetes.io/managed-by", "tessary"}}, false},
      {{{"app.kubernetes.io/name", "alice"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsManagedAccount(c.labels, "alice"), c.want);
  }
}

}  // namespace
}  // namespace tessary::service
