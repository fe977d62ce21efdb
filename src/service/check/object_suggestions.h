#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace tessary::service {

// The fields of the permission-check form that ObjectSuggestions fills.
inline constexpr std::string_view kSuggestAPIGroup = "api-group";
inline constexpr std::string_view kSuggestResource = "resource";
inline constexpr std::string_view kSuggestResourceName = "resource-name";

// Asks for object metadata only, and for the full list from a server that
// cannot convert: names are all that is read, and full objects may be large.
inline constexpr std::string_view kPartialMetadataListAccept =
    "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1,application/json";

namespace internal {

// The API group of a discovery group version: the part before "/", or the
// core group "" for "v1".
[[nodiscard]] std::string GroupOf(std::string_view groupVersion);

// The list path of `resource` in `groupVersion`, inside namespace `ns` when
// the resource is namespaced.
[[nodiscard]] std::string ResourceListPath(std::string_view groupVersion, bool namespaced,
                                           std::string_view ns, std::string_view resource);

// The metadata names of the items of a list answer, in list order; an error
// when the body is not a JSON list of objects with metadata.
[[nodiscard]] Expected<std::vector<std::string>> ListedNames(std::string_view body);

}  // namespace internal
}  // namespace tessary::service
