// API list bodies: a List of one of the kinds the program reads, decoded as
// the client decodes a response, and every item written back as an update
// would send it, which must decode again.
#include "fuzz_input.h"
#include "kube/core_v1.h"
#include "kube/rbac_v1.h"
#include "kube/resource_client.h"

namespace {

using namespace tessary;

template <typename T>
void DecodeListOf(const kube::Json& json) {
  auto list = kube::DecodeList<T>(json);
  if (!list) {
    (void)list.error().Message();
    return;
  }
  for (const T& item : list->items) {
    auto again = kube::DecodeObject<T>(kube::Encode(item));
    if (!again) {
      fuzz::Fail("an object written back does not decode");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the kind, the rest is the body.
  auto json = kube::ParseJson(fuzz::AsText(data + 1, size - 1));
  if (!json) {
    (void)json.error().Message();
    return 0;
  }
  switch (data[0] % 6) {
    case 0: DecodeListOf<kube::ServiceAccount>(*json); break;
    case 1: DecodeListOf<kube::Namespace>(*json); break;
    case 2: DecodeListOf<kube::Role>(*json); break;
    case 3: DecodeListOf<kube::ClusterRole>(*json); break;
    case 4: DecodeListOf<kube::RoleBinding>(*json); break;
    default: DecodeListOf<kube::ClusterRoleBinding>(*json); break;
  }
  return 0;
}
