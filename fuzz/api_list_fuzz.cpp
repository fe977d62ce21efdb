// API list bodies: a List of one of the kinds the program reads, decoded as
// the client decodes a response, and every item written back as an update
// would send it, which must decode again. The one-pass decoder the client
// uses must give what parsing the body into a document and decoding that
// gives: the same objects, the same raw JSON, the same error.
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "kube/core_v1.h"
#include "kube/rbac_v1.h"
#include "kube/resource_client.h"

namespace {

using namespace tessary;

template <typename T>
bool SameObject(const T& a, const T& b) {
  return kube::Encode(a) == kube::Encode(b) && a.raw.Value() == b.raw.Value() &&
         a.metadata.creation_timestamp == b.metadata.creation_timestamp &&
         a.metadata.deletion_timestamp == b.metadata.deletion_timestamp;
}

template <typename T>
void DecodeListOf(std::string_view text) {
  auto one_pass = kube::DecodeListBody<T>(std::make_shared<const std::string>(text));
  auto json = kube::ParseJson(text);
  if (!json) {
    if (one_pass || one_pass.error().Message() !=
                        kube::internal::DecodeError(T::kResource.kind, json.error()).Message()) {
      fuzz::Fail("the one-pass decoder reads a body the parser refuses differently");
    }
    return;
  }
  auto list = kube::DecodeList<T>(*json);
  if (!list) {
    if (one_pass || one_pass.error().Message() != list.error().Message()) {
      fuzz::Fail("the one-pass decoder fails differently");
    }
    return;
  }
  if (!one_pass || one_pass->items.size() != list->items.size() ||
      one_pass->resource_version != list->resource_version ||
      one_pass->continue_token != list->continue_token) {
    fuzz::Fail("the one-pass decoder reads a different list");
  }
  for (std::size_t i = 0; i < list->items.size(); ++i) {
    if (!SameObject(list->items[i], one_pass->items[i])) {
      fuzz::Fail("the one-pass decoder reads a different object");
    }
    auto again = kube::DecodeObject<T>(kube::Encode(list->items[i]));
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
  const std::string_view body = fuzz::AsText(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      DecodeListOf<kube::ServiceAccount>(body);
      break;
    case 1:
      DecodeListOf<kube::Namespace>(body);
      break;
    case 2:
      DecodeListOf<kube::Role>(body);
      break;
    case 3:
      DecodeListOf<kube::ClusterRole>(body);
      break;
    case 4:
      DecodeListOf<kube::RoleBinding>(body);
      break;
    default:
      DecodeListOf<kube::ClusterRoleBinding>(body);
      break;
  }
  return 0;
}
