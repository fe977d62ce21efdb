#include "service/records/grant_spec.h"

#include "core/unicode_text.h"
#include "service/records/validate_name.h"

namespace tessary::service {

namespace {

// A role name ends up as one segment of an API path, so it must not be able
// to address anything else.
bool IsValidPathSegment(std::string_view name) {
  return !name.empty() && TrimUnicodeSpace(name).size() == name.size() &&
         name.find_first_of("/%") == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

Error GrantSpec::Validate() const {
  if (Scope != kScopeCluster && Scope != kScopeNamespace) {
    return Error::New("grant scope must be cluster or namespace");
  }
  if (Scope == kScopeNamespace) {
    if (Error err = ValidateName(Namespace)) {
      return err;
    }
  } else if (!Namespace.empty()) {
    return Error::New("cluster scope cannot have a target namespace");
  }
  if (RoleKind != kKindClusterRole && RoleKind != kKindRole) {
    return Error::New("roleKind must be Role or ClusterRole");
  }
  if (RoleKind == kKindRole && Scope != kScopeNamespace) {
    return Error::New("Role requires namespace scope");
  }
  if (!IsValidPathSegment(RoleName)) {
    return Error::New("invalid role name");
  }
  return {};
}

std::string GrantSpec::String() const {
  std::string text = Scope == kScopeNamespace ? Namespace : std::string("cluster-wide");
  text += " \u00b7 ";
  text += RoleKind;
  text += '/';
  text += RoleName;
  return text;
}

}  // namespace tessary::service
