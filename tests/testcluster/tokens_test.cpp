/*
 * Follows service account tokens from issue to refusal: they are requested over HTTP, their claims
 * are decoded, and they are then used as credentials for reads. Before each test the fixture
 * creates the namespace "team" and the account "alice", which has no role of its own. The status
 * of a read therefore shows how far a token gets. Switches and an adjustable clock on the server
 * vary the tokens' form, maximum lifetime and age.
 */
#include "cluster_fixture.h"
#include "core/base64.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

constexpr const char* kToken = "/api/v1/namespaces/team/serviceaccounts/alice/token";

json TokenRequest(long long seconds) {
  return {{"apiVersion", "authentication.k8s.io/v1"},
          {"kind", "TokenRequest"},
          {"spec", {{"expirationSeconds", seconds}}}};
}

// Reads the payload between the first two dots without checking the signature. In "aa.bbb.cc" the
// dots are at 2 and 6, so three characters are taken from position 3. Text that does not decode
// gives null and invalid JSON gives a discarded value; neither is an object, which is why callers
// test is_object() first.
json Claims(const std::string& token) {
  const std::size_t a = token.find('.');
  const std::size_t b = token.find('.', a + 1);
  const auto payload = Base64URLDecode(token.substr(a + 1, b - a - 1));
  return payload ? json::parse(*payload, nullptr, false) : json();
}

class TokensTest : public ClusterTest {
 protected:
  void SetUp() override {
    ClusterTest::SetUp();
    Namespace("team");
    account_ = ServiceAccount("team", "alice");
  }
  std::string Mint(long long seconds = 3600) {
    const Reply r = admin_->Post(kToken, TokenRequest(seconds));
    // ASSERT macros return without a value and so do not compile in a function that returns a
    // string. A failure is recorded here and the caller carries on.
    EXPECT_EQ(r.status, 201) << r.text;
    return r.body.is_object() ? r.body["status"].value("token", "") : "";
  }
  // The status of a read as the token's owner: 200, 401 or 403.
  int ReadAs(const std::string& token) {
    // 401 means that the token was not accepted, 403 that it was but no role permits the read.
    // Tests can thus tell live tokens from dead ones without granting anything.
    return ClientWithToken(token).Get("/api/v1/namespaces/team/serviceaccounts/alice").status;
  }
  // The account as created in SetUp, kept so that the uid claim can be compared with it.
  json account_;
};

TEST_F(TokensTest, TokenRequestAnswersAJWTWithTheAccountsClaims) {
  // Taken from the server's clock before the request, as the lower bound for the issue time.
  const auto before = std::chrono::system_clock::to_time_t(server_->Now());
  const Reply r = admin_->Post(kToken, TokenRequest(7200));
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["kind"], "TokenRequest");
  EXPECT_EQ(r.body["apiVersion"], "authentication.k8s.io/v1");
  EXPECT_EQ(r.body["spec"]["expirationSeconds"], 7200);
  const std::string token = r.body["status"]["token"];
  const json claims = Claims(token);
  ASSERT_TRUE(claims.is_object()) << token;
  EXPECT_EQ(claims["sub"], "system:serviceaccount:team:alice");
  EXPECT_EQ(claims["kubernetes.io"]["namespace"], "team");
  EXPECT_EQ(claims["kubernetes.io"]["serviceaccount"]["name"], "alice");
  EXPECT_EQ(claims["kubernetes.io"]["serviceaccount"]["uid"], account_["metadata"]["uid"]);
  // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(claims["jti"].get<std::string>().size(), 36u);
  EXPECT_GE(claims["iat"].get<long long>(), before);
  EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 7200);
  EXPECT_EQ(claims["nbf"], claims["iat"]);
  EXPECT_FALSE(claims["iss"].get<std::string>().empty());
  // The request named no audience, so the issuer itself is the only one.
  EXPECT_EQ(claims["aud"], json::array({claims["iss"]}));

  std::time_t exp = claims["exp"].get<long long>();
  std::tm tm{};
  // The timestamp must be in UTC to agree with the literal Z; an exp of 0 would give
  // 1970-01-01T00:00:00Z.
  gmtime_r(&exp, &tm);
  char want[32];
  std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%SZ", &tm);
  EXPECT_EQ(r.body["status"]["expirationTimestamp"], want);

  // Two tokens are two credentials.
  EXPECT_NE(Claims(Mint())["jti"], claims["jti"]);
}

TEST_F(TokensTest, LifetimeRules) {
  // One second below the minimum; 600, exactly ten minutes, is accepted further down.
  const Reply short_lived = admin_->Post(kToken, TokenRequest(599));
  EXPECT_EQ(short_lived.status, 422);
  EXPECT_EQ(short_lived.body["reason"], "Invalid");
  EXPECT_EQ(short_lived.Message(),
            "TokenRequest.authentication.k8s.io \"\" is invalid: spec.expirationSeconds: Invalid value: 599: "
            "may not specify a duration less than 10 minutes");
  EXPECT_EQ(admin_->Post(kToken, TokenRequest(600)).status, 201);
  // The LL suffix matters, since shifting a 32-bit int by 32 is undefined. The value is
  // 4294967297.
  EXPECT_EQ(admin_->Post(kToken, TokenRequest((1LL << 32) + 1)).status, 422);

  // Without expirationSeconds the API's default of an hour applies.
  const Reply defaulted = admin_->Post(kToken, json::object());
  ASSERT_EQ(defaulted.status, 201);
  EXPECT_EQ(defaulted.body["spec"]["expirationSeconds"], 3600);

  // A request above the cap is shortened and answered with a warning, not refused: 86400 becomes
  // 1800, while 900 passes unchanged. The cap stays in force for the rest of this test.
  server_->SetTokenMaxSeconds(1800);
  const Reply capped = admin_->Post(kToken, TokenRequest(86400));
  ASSERT_EQ(capped.status, 201);
  EXPECT_EQ(capped.body["spec"]["expirationSeconds"], 1800);
  const json claims = Claims(capped.body["status"]["token"]);
  EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 1800);
  EXPECT_EQ(capped.Header("Warning"),
            "299 - \"requested expiration of 86400 seconds shortened to 1800 seconds\"");
  EXPECT_EQ(admin_->Post(kToken, TokenRequest(900)).body["spec"]["expirationSeconds"], 900);

  const Reply missing =
      admin_->Post("/api/v1/namespaces/team/serviceaccounts/ghost/token", TokenRequest(3600));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Message(), "serviceaccounts \"ghost\" not found");

  const Reply dry = admin_->Post(std::string(kToken) + "?dryRun=All", TokenRequest(3600));
  EXPECT_EQ(dry.status, 201);
  // A dry run succeeds like a real request but hands out no credential.
  EXPECT_EQ(dry.body["status"]["token"], "");
}

TEST_F(TokensTest, SwitchesForTokensWithoutIDAndOpaqueTokens) {
  server_->SetTokensWithoutJTI(true);
  const std::string no_jti = Mint();
  EXPECT_TRUE(Claims(no_jti).is_object());
  EXPECT_FALSE(Claims(no_jti).contains("jti"));
  EXPECT_EQ(ReadAs(no_jti), 403);  // authenticated, not yet allowed

  server_->SetOpaqueTokens(true);
  const std::string opaque = Mint();
  // A signed JWT has exactly two dots, so any other count shows that this token is not one.
  EXPECT_NE(std::count(opaque.begin(), opaque.end(), '.'), 2) << opaque;
  EXPECT_EQ(ReadAs(opaque), 403);
}

TEST_F(TokensTest, TokensAuthenticateUntilTheyExpire) {
  // The binding may precede the role it names; it grants nothing until that role exists.
  MustCreate(
      "rolebindings",
      {{"metadata", {{"name", "self"}, {"namespace", "team"}}},
       {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "Role"}, {"name", "sa-reader"}}},
       {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}}}}});
  MustCreate("roles",
             {{"metadata", {{"name", "sa-reader"}, {"namespace", "team"}}},
              {"rules", {{{"apiGroups", {""}}, {"resources", {"serviceaccounts"}}, {"verbs", {"get"}}}}}});
  const std::string token = Mint(600);
  EXPECT_EQ(ReadAs(token), 200);
  // Expiry is counted in whole seconds from the second the token was issued in.
  server_->AdvanceClock(std::chrono::seconds(598));
  // The clock may have been up to a second past the issue second, so 598 seconds leave more than
  // one second for the test itself. Two more reach 600 and expire the token whatever the fraction
  // was.
  EXPECT_EQ(ReadAs(token), 200);
  server_->AdvanceClock(std::chrono::seconds(2));
  const Reply expired = ClientWithToken(token).Get("/api/v1/namespaces/team/serviceaccounts/alice");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body, (json{{"kind", "Status"},
                                {"apiVersion", "v1"},
                                {"metadata", json::object()},
                                {"status", "Failure"},
                                {"message", "Unauthorized"},
                                {"reason", "Unauthorized"},
                                {"code", 401}}));
}

TEST_F(TokensTest, DeletingTheAccountRevokesEveryToken) {
  const std::string first = Mint();
  const std::string second = Mint();
  // This shows that the token was accepted before the deletion, so the 401 that follows comes from
  // the deletion alone.
  EXPECT_EQ(ReadAs(first), 403);
  ASSERT_TRUE(server_->Delete("serviceaccounts", "team", "alice"));
  EXPECT_EQ(ReadAs(first), 401);
  EXPECT_EQ(ReadAs(second), 401);
  // A new account of the same name has a new UID; the old tokens stay dead.
  ServiceAccount("team", "alice");
  EXPECT_EQ(ReadAs(first), 401);
  EXPECT_EQ(ReadAs(Mint()), 403);
}

TEST_F(TokensTest, ForgedAndForeignTokensAreRefused) {
  const std::string token = Mint();
  std::string tampered = token;
  // The payload starts one past the dot, so this flips a bit in its fifth character and the
  // signature no longer fits.
  tampered[token.find('.') + 5] ^= 1;
  const std::size_t last = token.rfind('.');
  // Keeps the header, the payload and the final dot but drops the signature: "a.b.c" becomes
  // "a.b.".
  const std::string unsigned_token = token.substr(0, last + 1);

  // This token is properly issued, only for another audience, so it is refused for its aud claim
  // and not for its signature.
  json foreign_aud = admin_->Post(kToken, {{"spec", {{"audiences", {"vault"}}}}}).body;
  ASSERT_TRUE(foreign_aud.is_object());
  for (const std::string& bad : {tampered, unsigned_token, std::string("garbage"),
                                 foreign_aud["status"]["token"].get<std::string>()}) {
    EXPECT_EQ(ClientWithToken(bad).Get("/api/v1/namespaces").status, 401) << bad;
  }
  // Another server's token means nothing here.
  auto other = Server::Start();
  ASSERT_TRUE(other);
  // The names match those on the first server, so a check by name alone would accept the token.
  ASSERT_TRUE((*other)->Create("namespaces", {{"metadata", {{"name", "team"}}}}));
  ASSERT_TRUE(
      (*other)->Create("serviceaccounts", {{"metadata", {{"name", "alice"}, {"namespace", "team"}}}}));
  auto elsewhere = (*other)->IssueToken("team", "alice");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(ClientWithToken(*elsewhere).Get("/api/v1/namespaces").status, 401);
  EXPECT_EQ(ClientWithToken((*other)->AdminToken()).Get("/api/v1/namespaces").status, 401);
}

TEST_F(TokensTest, AnonymousRequestsMayOnlyReadPublicInformation) {
  TestClient anonymous = ClientWithToken("");
  EXPECT_EQ(anonymous.Get("/version").status, 200);
  EXPECT_EQ(anonymous.Get("/healthz").status, 200);
  const Reply denied = anonymous.Get("/api/v1/namespaces");
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.Message(),
            "namespaces is forbidden: User \"system:anonymous\" cannot list resource \"namespaces\" in API "
            "group \"\" at the cluster scope");
  // A path that is not a resource is refused by path, with no resource or API group in the
  // message.
  EXPECT_EQ(anonymous.Get("/api").status, 403);
  EXPECT_EQ(anonymous.Get("/api").Message(), "forbidden: User \"system:anonymous\" cannot get path \"/api\"");
  // Credentials of an unsupported scheme are refused with 401; the request does not fall back to
  // the anonymous user, who gets 403 for the same path.
  EXPECT_EQ(anonymous.Send("GET", "/api", "", "", {{"Authorization", "Basic YTpi"}}).status, 401);
}

}  // namespace
}  // namespace tessary::testcluster
