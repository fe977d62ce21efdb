// Token claims: the middle part of a JWT-shaped token decoded as base64url
// JSON, the credential record made from it, and that record written and read
// back as the history stores it.
#include <algorithm>
#include <chrono>

#include "core/base64.h"
#include "fuzz_input.h"
#include "service/encoding/credential_json.h"
#include "service/issue/new_credential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view token = fuzz::AsText(data, size);
  (void)Base64URLDecode(token);
  (void)service::DecodeTokenClaims(token);

  const service::Time now{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
  auto credential = service::NewCredential(token, "alice", now + std::chrono::hours(24), now);
  // A token with a control character is the one refusal: it would break the
  // kubeconfig or the header it ends up in. Any other token makes a record.
  const bool controls = std::any_of(token.begin(), token.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  if (controls) {
    return 0;
  }
  if (!credential) {
    fuzz::Fail("NewCredential failed");
  }
  auto read = service::ParseCredential(service::EncodeCredential(*credential));
  if (!read) {
    fuzz::Fail("a credential made from a token cannot be read back");
  }
  if (*read != *credential) {
    fuzz::Fail("a credential made from a token reads back differently");
  }
  return 0;
}
