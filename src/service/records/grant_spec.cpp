/*
 * Checks a grant specification and renders it as text. Validation ties scope, namespace and role
 * kind together, so a spec that passes describes one possible binding.
 */
#include "service/records/grant_spec.h"

#include "core/unicode_text.h"
#include "service/records/validate_name.h"

namespace tessary::service {

namespace {

// A role name ends up as one segment of an API path, so it must not be able
// to address anything else.
bool IsValidPathSegment(std::string_view name) {
  // Comparing sizes after trimming rejects outer whitespace only; inner spaces pass. "/" would
  // start another segment and "%" could begin an escape.
  return !name.empty() && TrimUnicodeSpace(name).size() == name.size() &&
         name.find_first_of("/%") == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

Error GrantSpec::Validate() const {
  if (scope != kScopeCluster && scope != kScopeNamespace) {
    return Error::New("grant scope must be cluster or namespace");
  }
  if (scope == kScopeNamespace) {
    if (Error err = ValidateName(namespace_name)) {
      return err;
    }
  } else if (!namespace_name.empty()) {
    return Error::New("cluster scope cannot have a target namespace");
  }
  if (role_kind != kKindClusterRole && role_kind != kKindRole) {
    return Error::New("roleKind must be Role or ClusterRole");
  }
  // A Role lives inside one namespace, whereas a ClusterRole passes with either scope.
  if (role_kind == kKindRole && scope != kScopeNamespace) {
    return Error::New("Role requires namespace scope");
  }
  if (!IsValidPathSegment(role_name)) {
    return Error::New("invalid role name");
  }
  return {};
}

// Works on unvalidated specs too: every scope other than "namespace" reads as cluster-wide.
std::string GrantSpec::String() const {
  std::string text = scope == kScopeNamespace ? namespace_name : std::string("cluster-wide");
  text += " \u00b7 ";
  text += role_kind;
  text += '/';
  text += role_name;
  return text;
}

}  // namespace tessary::service
