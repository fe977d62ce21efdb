#include "service/records/options.h"

#include "service/records/duration.h"
#include "service/records/validate_name.h"

namespace tessary::service {

namespace {

Error ValidateMode(const Options& options) {
  if (options.Mode == kModeNone) {
    return {};
  }
  if (options.Mode == kModeRole || options.Mode == kModeNamespace) {
    if (Error err = ValidateName(options.RoleNamespace)) {
      return err;
    }
    if (options.RoleName.empty()) {
      return Error::New("role is required");
    }
    return {};
  }
  if (options.Mode == kModeCluster) {
    if (options.RoleName.empty()) {
      return Error::New("ClusterRole is required");
    }
    return {};
  }
  return Error::New("access mode must be cluster, namespace, role, or none");
}

}  // namespace

Error Options::Validate() const {
  if (Error err = ValidateName(Username)) {
    return err;
  }
  if (Error err = ValidateName(Namespace)) {
    return err;
  }
  if (auto duration = ParseDuration(Duration); !duration) {
    return duration.error();
  }
  if (Grants) {
    for (const GrantSpec& spec : *Grants) {
      if (Error err = spec.Validate()) {
        return err;
      }
    }
  } else if (Error err = ValidateMode(*this)) {
    return err;
  }
  if (Output.empty()) {
    return Error::New("output path is required");
  }
  return {};
}

std::vector<GrantSpec> Options::RequestedGrants() const {
  if (Grants) {
    return *Grants;
  }
  if (Mode == kModeCluster) {
    return {GrantSpec{std::string(kScopeCluster), "", std::string(kKindClusterRole), RoleName}};
  }
  if (Mode == kModeNamespace) {
    return {GrantSpec{std::string(kScopeNamespace), RoleNamespace, std::string(kKindClusterRole), RoleName}};
  }
  if (Mode == kModeRole) {
    return {GrantSpec{std::string(kScopeNamespace), RoleNamespace, std::string(kKindRole), RoleName}};
  }
  return {};
}

std::string Options::contextNamespace() const {
  for (const GrantSpec& spec : RequestedGrants()) {
    if (spec.Scope == kScopeNamespace) {
      return spec.Namespace;
    }
  }
  return "default";
}

}  // namespace tessary::service
