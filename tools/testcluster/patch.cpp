/*
 * Applies a PATCH body to a copy of an object and returns the result, leaving the given object
 * untouched. The content type picks the method: both merge kinds share one path, after directives
 * are stripped from a strategic patch, and JSON patch has its own. Failures come back as Status
 * errors.
 */
#include "testcluster/patch.h"

#include "core/format.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Strategic merge patch directives have no meaning in a merge patch; list
// order hints and retainKeys are dropped rather than stored as fields.
void DropDirectives(nlohmann::json& patch) {
  if (!patch.is_object()) {
    return;
  }
  for (auto it = patch.begin(); it != patch.end();) {
    if (it.key().rfind("$setElementOrder/", 0) == 0 || it.key() == "$retainKeys") {
      // erase returns the next element, so the iterator advances only in the other branch.
      it = patch.erase(it);
    } else {
      DropDirectives(*it);
      ++it;
    }
  }
}

}  // namespace

Expected<nlohmann::json> ApplyPatch(std::string_view content_type, std::string_view body,
                                    const nlohmann::json& current) {
  // Cuts parameters such as "; charset=utf-8"; without a semicolon the whole text is kept.
  const std::string type(content_type.substr(0, content_type.find(';')));
  // With exceptions off, bad JSON gives a discarded value. This is checked before the type, so it
  // is reported even for unsupported types.
  nlohmann::json patch = nlohmann::json::parse(body, nullptr, false);
  if (patch.is_discarded()) {
    return StatusError(BadRequestStatus("error decoding patch: invalid JSON"));
  }
  if (type == "application/merge-patch+json" || type == "application/strategic-merge-patch+json") {
    if (!patch.is_object()) {
      return StatusError(BadRequestStatus("error decoding patch: a merge patch must be a JSON object"));
    }
    if (type == "application/strategic-merge-patch+json") {
      DropDirectives(patch);
    }
    // merge_patch works in place, hence the copy. A null in the patch removes the key, and a list
    // replaces the old list whole.
    nlohmann::json out = current;
    out.merge_patch(patch);
    return out;
  }
  if (type == "application/json-patch+json") {
    // The library throws when an operation fails, for instance on a missing path or a failed test;
    // that becomes a 422.
    try {
      return current.patch(patch);
    } catch (const nlohmann::json::exception& e) {
      return StatusError(StatusForCode(422, Sprintf("the server rejected our request due to an error in our "
                                                    "request: %s",
                                                    e.what())));
    }
  }
  return StatusError(UnsupportedMediaTypeStatus(content_type));
}

}  // namespace tessary::testcluster
