// Who is asking: the operator's token, ServiceAccount tokens minted here,
// anonymous requests, and impersonation on top of them.
#include <openssl/crypto.h>

#include <algorithm>

#include "testcluster/api_server.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// CRYPTO_memcmp reads the same number of bytes from both buffers, so the sizes must match first;
// its running time does not depend on where the bytes differ.
bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A client repeats the header once per value, as with Impersonate-Group, so each occurrence is
// fetched by its index.
std::vector<std::string> HeaderValues(const httplib::Request& req, const char* key) {
  std::vector<std::string> out;
  const std::size_t n = req.get_header_value_count(key);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(req.get_header_value(key, i));
  }
  return out;
}

}  // namespace

// Only a request without an Authorization header becomes anonymous. A header that is present but
// unusable gets 401 and never falls back to anonymous.
Expected<UserInfo> ApiServer::Authenticate(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  if (header.empty()) {
    return UserInfo{"system:anonymous", "", {std::string(kUnauthenticatedGroup)}, {}};
  }
  constexpr std::string_view kBearer = "bearer ";
  // The scheme is compared in lower case together with its space: "Bearer abc" yields "bearer "
  // and leaves "abc", while a bare "Bearer" is one character short and is refused.
  std::string scheme = header.substr(0, std::min(header.size(), kBearer.size()));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (scheme != kBearer) {
    return StatusError(UnauthorizedStatus());
  }
  std::string token = header.substr(kBearer.size());
  token.erase(0, token.find_first_not_of(' '));
  // For a token of nothing but spaces the line above has emptied the string; npos + 1 then wraps
  // to 0 and the erase does nothing.
  token.erase(token.find_last_not_of(' ') + 1);
  if (token.empty()) {
    return StatusError(UnauthorizedStatus());
  }
  // The token is not empty here, so an admin_token that was left empty matches nothing.
  if (SameSecret(token, admin_token)) {
    return UserInfo{"admin", "", {std::string(kMastersGroup), std::string(kAuthenticatedGroup)}, {}};
  }

  const std::optional<TokenClaims> claims = tokens.Verify(token);
  if (!claims) {
    return StatusError(UnauthorizedStatus());
  }
  // The time comes from the server's own clock, so Clock::Advance can expire tokens. The end is
  // exclusive: with expires_at 1000 a token still works at 999 and is refused at 1000. The issuer
  // must also be among the audiences.
  const std::int64_t now = UnixSeconds(clock.Now());
  const auto& aud = claims->audiences;
  if (now >= claims->expires_at || now < claims->issued_at ||
      std::find(aud.begin(), aud.end(), tokens.issuer()) == aud.end()) {
    return StatusError(UnauthorizedStatus());
  }
  // A token lives only as long as the ServiceAccount it was issued for (same UID).
  bool account_alive = false;
  // Only a bool leaves the callback, so the pointer from the view is not used after Read returns.
  store.Read([&](const StoreView& view) {
    const nlohmann::json* sa = view.Get(ServiceAccountType(), claims->ns, claims->name);
    account_alive = sa != nullptr && (*sa)["metadata"].value("uid", "") == claims->uid;
  });
  if (!account_alive) {
    return StatusError(UnauthorizedStatus());
  }
  UserInfo user{std::string(kServiceAccountPrefix) + claims->ns + ":" + claims->name,
                claims->uid,
                ServiceAccountGroups(claims->ns),
                {}};
  if (!claims->jti.empty()) {
    user.extra["authentication.kubernetes.io/credential-id"] = {"JTI=" + claims->jti};
  }
  return user;
}

// Returns the caller unchanged when no Impersonate-User is given. Otherwise it collects one check
// per claimed property, all made as the original caller, and returns the target only when every
// one is allowed.
Expected<UserInfo> ApiServer::Impersonate(const httplib::Request& req, UserInfo user) {
  const std::string name = req.get_header_value("Impersonate-User");
  const std::vector<std::string> groups = HeaderValues(req, "Impersonate-Group");
  const std::string uid = req.get_header_value("Impersonate-Uid");
  if (name.empty()) {
    if (!groups.empty() || !uid.empty()) {
      return StatusError(
          BadRequestStatus("requested impersonation of groups or uid without impersonating a user"));
    }
    return user;
  }

  // Each impersonated property needs the impersonate verb on it.
  std::vector<Attributes> checks;
  Attributes as_user;
  as_user.user = user;
  as_user.verb = "impersonate";
  as_user.name = name;
  UserInfo target{name, uid, groups, {}};
  // "system:serviceaccount:dev:builder" is checked as serviceaccounts "builder" in namespace
  // "dev". Without the second colon the name counts as an ordinary user.
  if (name.rfind(kServiceAccountPrefix, 0) == 0 &&
      name.find(':', kServiceAccountPrefix.size()) != std::string::npos) {
    const std::string rest = name.substr(kServiceAccountPrefix.size());
    const std::size_t colon = rest.find(':');
    as_user.resource = "serviceaccounts";
    as_user.ns = rest.substr(0, colon);
    as_user.name = rest.substr(colon + 1);
    // Groups sent by the caller replace these defaults and are each checked below.
    if (groups.empty()) {
      target.groups = {"system:serviceaccounts", "system:serviceaccounts:" + as_user.ns};
    }
  } else {
    as_user.resource = "users";
  }
  checks.push_back(as_user);
  for (const auto& g : groups) {
    Attributes a = as_user;
    a.resource = "groups";
    // The copy may carry a ServiceAccount's namespace, but groups and uids are checked
    // cluster-wide.
    a.ns.clear();
    a.name = g;
    checks.push_back(a);
  }
  if (!uid.empty()) {
    Attributes a = as_user;
    a.group = "authentication.k8s.io";
    a.resource = "uids";
    a.ns.clear();
    a.name = uid;
    checks.push_back(a);
  }
  for (const auto& a : checks) {
    const Decision d = Decide(a);
    if (!d.allowed) {
      return StatusError(ForbiddenFor(a, d.reason));
    }
  }
  // Without this group the target would miss what is bound to all authenticated users, such as
  // system:basic-user.
  if (name != "system:anonymous" &&
      std::none_of(target.groups.begin(), target.groups.end(),
                   [](const auto& g) { return g == kAuthenticatedGroup || g == kUnauthenticatedGroup; })) {
    target.groups.emplace_back(kAuthenticatedGroup);
  }
  return target;
}

}  // namespace tessary::testcluster
