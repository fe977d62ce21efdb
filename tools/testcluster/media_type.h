#pragma once

#include <string_view>

namespace tessary::testcluster {

// What form of an object or list the client accepts, decided from its Accept
// header in the client's order of preference.
enum class Representation {
  kFull,             // plain JSON of the kind
  kPartialMetadata,  // PartialObjectMetadata(List), meta.k8s.io/v1
  kNone,             // nothing the server can produce
};

Representation ChooseRepresentation(std::string_view accept, bool list);

}  // namespace tessary::testcluster
