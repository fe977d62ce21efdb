// The credential history annotation: whatever a ServiceAccount carries is
// read, summarised, written back and read again, which must give the same
// records (a history the program wrote itself must never become unreadable).
#include <chrono>

#include "fuzz_input.h"
#include "kube/core_v1.h"
#include "service/encoding/credential_json.h"
#include "service/records/ownership.h"
#include "service/registry/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text = fuzz::AsText(data, size);
  (void)service::ParseCredential(text);

  kube::ServiceAccount account;
  account.metadata.namespace_name = "team-a";
  account.metadata.name = "alice";
  account.metadata.annotations[std::string(service::kCredentialsAnnotation)] = std::string(text);
  auto items = service::ReadCredentials(account);
  if (!items) {
    (void)items.error().Message();
    return 0;
  }
  const service::Time now{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
  (void)service::CredentialSummary(*items, now);
  for (const service::Credential& item : *items) {
    (void)item.Status(now);
  }

  account.metadata.annotations[std::string(service::kCredentialsAnnotation)] =
      service::EncodeCredentialRegistry(*items);
  auto again = service::ReadCredentials(account);
  if (!again) {
    fuzz::Fail("a history written back cannot be read again");
  }
  if (*again != *items) {
    fuzz::Fail("a history written back reads differently");
  }
  return 0;
}
