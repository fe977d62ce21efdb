// TokenRequest: POST .../serviceaccounts/<name>/token.
#include "core/format.h"
#include "testcluster/api_server.h"
#include "testcluster/field_error.h"
#include "testcluster/random.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

constexpr std::int64_t kDefaultSeconds = 3600;
constexpr std::int64_t kMinSeconds = 600;
// 4294967296 doesn't fit in 32 bits, hence the 64-bit shift. The limit itself is still accepted.
constexpr std::int64_t kMaxSeconds = std::int64_t(1) << 32;

}  // namespace

// Checks the request, looks up the account, settles audiences and lifetime, then mints. `warning`
// may be null and is written only when the lifetime is shortened.
Expected<nlohmann::json> ApiServer::RequestToken(const std::string& ns, const std::string& name,
                                                 const nlohmann::json& request, bool dry_run,
                                                 std::string* warning) {
  if (!request.is_object()) {
    return StatusError(BadRequestStatus("the body of a TokenRequest must be a JSON object"));
  }
  // An absent spec counts as an empty one, but an explicit null comes back as null and is refused
  // below.
  const nlohmann::json spec = request.value("spec", nlohmann::json::object());
  if (!spec.is_object()) {
    return StatusError(BadRequestStatus("spec of a TokenRequest must be a JSON object"));
  }
  std::int64_t seconds = kDefaultSeconds;
  if (spec.contains("expirationSeconds") && !spec["expirationSeconds"].is_null()) {
    // Tests the JSON number type, not its value: 3600 passes, 3600.0 doesn't.
    if (!spec["expirationSeconds"].is_number_integer()) {
      return StatusError(BadRequestStatus("spec.expirationSeconds must be an integer"));
    }
    seconds = spec["expirationSeconds"].get<std::int64_t>();
  }
  const GroupKind kind{"authentication.k8s.io", "TokenRequest"};
  if (seconds < kMinSeconds) {
    return StatusError(InvalidStatus(kind, "",
                                     {InvalidField("spec.expirationSeconds", seconds,
                                                   "may not specify a duration less than 10 minutes")}));
  }
  if (seconds > kMaxSeconds) {
    return StatusError(InvalidStatus(kind, "",
                                     {InvalidField("spec.expirationSeconds", seconds,
                                                   "may not specify a duration larger than 2^32 seconds")}));
  }
  // Looked up after the range checks, so a bad duration is reported even if the account doesn't
  // exist.
  Expected<nlohmann::json> account = store.Get(ServiceAccountType(), ns, name);
  if (!account) {
    return account.error();
  }
  std::vector<std::string> audiences;
  if (spec.contains("audiences") && spec["audiences"].is_array()) {
    for (const auto& a : spec["audiences"]) {
      if (a.is_string()) {
        audiences.push_back(a.get<std::string>());
      }
    }
  }
  // Entries that aren't strings were skipped above, so a list of nothing but those also falls back
  // to the issuer.
  if (audiences.empty()) {
    audiences.push_back(tokens.issuer());
  }
  // The cap shortens instead of refusing: with max_seconds at 3600, a request for 7200 gets 3600
  // and a warning. It comes after the minimum check, so a cap below 600 gives a token shorter than
  // kMinSeconds.
  const TokenSettings settings = token_settings();
  if (settings.max_seconds && seconds > *settings.max_seconds) {
    if (warning != nullptr) {
      *warning = Sprintf("requested expiration of %d seconds shortened to %d seconds", seconds,
                         *settings.max_seconds);
    }
    seconds = *settings.max_seconds;
  }

  // One clock reading feeds both the claims and expirationTimestamp, so the two agree.
  const Clock::TimePoint now = clock.Now();
  TokenClaims claims;
  claims.ns = ns;
  claims.name = name;
  claims.uid = (*account)["metadata"]["uid"];
  claims.jti = settings.without_jti ? "" : NewUID();
  claims.issued_at = UnixSeconds(now);
  claims.expires_at = claims.issued_at + seconds;
  claims.audiences = audiences;
  std::string token;
  // A dry run passes through the same checks but leaves the token empty, and the authority records
  // nothing.
  if (!dry_run) {
    token = settings.opaque ? tokens.MintOpaque(claims) : tokens.MintJWT(claims);
  }
  // The spec returned holds the audiences and seconds granted, which may differ from those
  // requested. boundObjectRef is echoed back but isn't part of the claims.
  return nlohmann::json{
      {"kind", "TokenRequest"},
      {"apiVersion", "authentication.k8s.io/v1"},
      {"metadata", {{"name", name}, {"namespace", ns}, {"creationTimestamp", nullptr}}},
      {"spec",
       {{"audiences", audiences},
        {"expirationSeconds", seconds},
        {"boundObjectRef", spec.value("boundObjectRef", nlohmann::json())}}},
      {"status",
       {{"token", token}, {"expirationTimestamp", FormatTime(now + std::chrono::seconds(seconds))}}},
  };
}

// The dry-run flag and the body are parsed before RequestToken runs, and the first failure is the
// one reply sent.
void ApiServer::ServeToken(const Call& call, httplib::Response& res) {
  const Expected<bool> dry_run = DryRun(call.req);
  if (!dry_run) {
    ReplyError(res, dry_run.error());
    return;
  }
  Expected<nlohmann::json> body = ParseBody(call.req);
  if (!body) {
    ReplyError(res, body.error());
    return;
  }
  std::string warning;
  Expected<nlohmann::json> out =
      RequestToken(call.info.namespace_, call.info.name, *body, *dry_run, &warning);
  if (!out) {
    ReplyError(res, out.error());
    return;
  }
  if (!warning.empty()) {
    // 299 is HTTP's code for a miscellaneous persistent warning, and "-" stands in for the agent's
    // name.
    res.set_header("Warning", "299 - \"" + warning + "\"");
  }
  ReplyJSON(res, 201, *out);
}

}  // namespace tessary::testcluster
