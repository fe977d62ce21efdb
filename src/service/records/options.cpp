/*
 * Checks an issuance request and expands it into the grants it asks for. An explicit grant list
 * wins over the mode fields in both steps, so the fields that were validated are the ones used.
 * The context namespace comes from the expanded list and not from the mode.
 */
#include "service/records/options.h"

#include "service/records/duration.h"
#include "service/records/validate_name.h"

namespace tessary::service {

namespace {

Error ValidateMode(const Options& options) {
  if (options.mode == kModeNone) {
    return {};
  }
  if (options.mode == kModeRole || options.mode == kModeNamespace) {
    if (Error err = ValidateName(options.role_namespace)) {
      return err;
    }
    if (options.role_name.empty()) {
      return Error::New("role is required");
    }
    return {};
  }
  if (options.mode == kModeCluster) {
    if (options.role_name.empty()) {
      return Error::New("ClusterRole is required");
    }
    return {};
  }
  return Error::New("access mode must be cluster, namespace, role, or none");
}

}  // namespace

Error Options::Validate() const {
  if (Error err = ValidateName(username)) {
    return err;
  }
  if (Error err = ValidateName(namespace_name)) {
    return err;
  }
  // Parsed only for its error; the value is dropped here.
  if (auto parsed = ParseDuration(duration); !parsed) {
    return parsed.error();
  }
  // A present but empty list passes, whatever the mode says.
  if (grants) {
    for (const GrantSpec& spec : *grants) {
      if (Error err = spec.Validate()) {
        return err;
      }
    }
  } else if (Error err = ValidateMode(*this)) {
    return err;
  }
  if (output.empty()) {
    return Error::New("output path is required");
  }
  return {};
}

std::vector<GrantSpec> Options::RequestedGrants() const {
  if (grants) {
    return *grants;
  }
  if (mode == kModeCluster) {
    return {GrantSpec{std::string(kScopeCluster), "", std::string(kKindClusterRole), role_name}};
  }
  // Binds a ClusterRole but limits it to one namespace; mode "role" differs only in the role kind.
  if (mode == kModeNamespace) {
    return {
        GrantSpec{std::string(kScopeNamespace), role_namespace, std::string(kKindClusterRole), role_name}};
  }
  if (mode == kModeRole) {
    return {GrantSpec{std::string(kScopeNamespace), role_namespace, std::string(kKindRole), role_name}};
  }
  // An unknown mode also ends here without an error, so only Validate tells it apart from "none".
  return {};
}

std::string Options::ContextNamespace() const {
  for (const GrantSpec& spec : RequestedGrants()) {
    if (spec.scope == kScopeNamespace) {
      return spec.namespace_name;
    }
  }
  return "default";
}

}  // namespace tessary::service
