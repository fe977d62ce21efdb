/*
 * Decides whether a user may perform an operation and words the refusal when not. Authorize walks
 * the bindings in a fixed order and stops at the first that allows; for each one, VisitBinding
 * matches the subjects, RulesOf resolves the role, and RuleAllows tests its rules. Rules can only
 * grant, so a request that nothing matches is denied. Missing roles don't stop the walk: their
 * errors are collected and surface in the reason only if the request ends up denied.
 */
#include "testcluster/rbac.h"

#include "core/format.h"
#include "testcluster/bootstrap_policy.h"
#include "testcluster/json_access.h"

namespace tessary::testcluster {
namespace {

bool Has(const std::vector<std::string>& values, const std::string& want) {
  return std::find(values.begin(), values.end(), want) != values.end();
}

bool ResourceMatches(const std::vector<std::string>& rule_resources, const std::string& combined,
                     const std::string& subresource) {
  for (const auto& r : rule_resources) {
    if (r == "*" || r == combined) {
      return true;
    }
    if (!subresource.empty() && r == "*/" + subresource) {
      return true;
    }
  }
  return false;
}

bool NonResourceURLMatches(const std::vector<std::string>& urls, const std::string& path) {
  for (const auto& u : urls) {
    if (u == "*" || u == path) {
      return true;
    }
    if (!u.empty() && u.back() == '*' && path.compare(0, u.size() - 1, u, 0, u.size() - 1) == 0) {
      return true;
    }
  }
  return false;
}

// Whether a binding subject names the user; ServiceAccount subjects without a
// namespace take the binding's.
bool AppliesTo(const nlohmann::json& subject, const UserInfo& user, const std::string& binding_ns) {
  const std::string kind = StringMember(subject, "kind");
  const std::string name = StringMember(subject, "name");
  if (kind == "User") {
    return name == user.name;
  }
  if (kind == "Group") {
    return user.InGroup(name);
  }
  if (kind == "ServiceAccount") {
    std::string ns = StringMember(subject, "namespace");
    if (ns.empty()) {
      ns = binding_ns;
    }
    // A cluster binding passes an empty `binding_ns`, so a ServiceAccount subject there must name
    // its own namespace or it matches nobody.
    return !ns.empty() && user.name == std::string(kServiceAccountPrefix) + ns + ":" + name;
  }
  return false;
}

std::string DescribeSubject(const nlohmann::json& subject, const std::string& binding_ns) {
  const std::string kind = StringMember(subject, "kind");
  const std::string name = StringMember(subject, "name");
  if (kind == "ServiceAccount") {
    const std::string ns = StringMember(subject, "namespace");
    return Sprintf("%s %q", kind, name + "/" + (ns.empty() ? binding_ns : ns));
  }
  return Sprintf("%s %q", kind, name);
}

// Looks up the rules a roleRef points to; records an error when the role is missing.
const nlohmann::json* RulesOf(const StoreView& view, const nlohmann::json& ref, const std::string& binding_ns,
                              std::vector<std::string>* errors) {
  const std::string kind = StringMember(ref, "kind");
  const std::string name = StringMember(ref, "name");
  const nlohmann::json* role = nullptr;
  if (kind == "ClusterRole") {
    role = view.Get(ClusterRoleType(), "", name);
    if (!role) {
      errors->push_back(Sprintf("clusterrole.rbac.authorization.k8s.io %q not found", name));
    }
  } else if (kind == "Role") {
    // A Role is looked up in the binding's own namespace, so a RoleBinding can't borrow a Role
    // from another one. It can refer to a ClusterRole, whose rules then apply only within that
    // namespace.
    role = view.Get(RoleType(), binding_ns, name);
    if (!role) {
      errors->push_back(Sprintf("role.rbac.authorization.k8s.io %q not found", name));
    }
  }
  if (!role) {
    return nullptr;
  }
  const auto it = role->find("rules");
  return it != role->end() && it->is_array() ? &*it : nullptr;
}

// Tries every subject of one binding; fills the decision when a rule allows.
bool VisitBinding(const StoreView& view, const nlohmann::json& binding, bool cluster, const Attributes& a,
                  Decision* decision, std::vector<std::string>* errors) {
  const std::string binding_ns = cluster ? "" : StringMember(binding["metadata"], "namespace");
  const auto subjects = binding.find("subjects");
  if (subjects == binding.end() || !subjects->is_array()) {
    return false;
  }
  for (const auto& subject : *subjects) {
    // The role is resolved only after a subject matches, so a dangling roleRef in a binding for
    // somebody else adds no error to this user's answer.
    if (!AppliesTo(subject, a.user, binding_ns)) {
      continue;
    }
    const nlohmann::json* rules =
        RulesOf(view, binding.value("roleRef", nlohmann::json::object()), binding_ns, errors);
    if (!rules) {
      // Every subject shares the one roleRef, so trying the others would fail the same way and
      // record the same error again.
      return false;
    }
    for (const auto& rule : *rules) {
      if (RuleAllows(rule, a)) {
        const auto& ref = binding["roleRef"];
        const std::string name = StringMember(binding["metadata"], "name");
        decision->allowed = true;
        decision->reason =
            Sprintf("RBAC: allowed by %s %q of %s %q to %s", cluster ? "ClusterRoleBinding" : "RoleBinding",
                    cluster ? name : Sprintf("%s/%s", name, binding_ns), StringMember(ref, "kind"),
                    StringMember(ref, "name"), DescribeSubject(subject, binding_ns));
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool RuleAllows(const nlohmann::json& rule, const Attributes& a) {
  const auto verbs = StringsMember(rule, "verbs");
  // The verb is tested first because it applies to both resource and non-resource requests.
  if (!Has(verbs, "*") && !Has(verbs, a.verb)) {
    return false;
  }
  if (!a.resource_request) {
    return NonResourceURLMatches(StringsMember(rule, "nonResourceURLs"), a.path);
  }
  const auto groups = StringsMember(rule, "apiGroups");
  // The core group is the empty string, so a rule must list "" or "*" to cover pods or secrets.
  if (!Has(groups, "*") && !Has(groups, a.group)) {
    return false;
  }
  const std::string combined = a.subresource.empty() ? a.resource : a.resource + "/" + a.subresource;
  if (!ResourceMatches(StringsMember(rule, "resources"), combined, a.subresource)) {
    return false;
  }
  const auto names = StringsMember(rule, "resourceNames");
  // Without resourceNames the rule covers every name. With them, a request that carries no name,
  // such as a list, matches only if the list contains an empty string.
  return names.empty() || Has(names, a.name);
}

Decision Authorize(const StoreView& view, const Attributes& a) {
  Decision decision;
  // Decided before any binding is read, so no stored object can lock this group out. The reason
  // stays empty.
  if (a.user.InGroup(kMastersGroup)) {
    decision.allowed = true;
    return decision;
  }
  std::vector<std::string> errors;
  for (const auto& builtin : BootstrapBindings()) {
    // Built-in bindings resolve their roles in BootstrapView() rather than in the caller's view,
    // so stored roles have no influence on them.
    if (VisitBinding(BootstrapView(), builtin, true, a, &decision, &errors)) {
      return decision;
    }
  }
  for (const nlohmann::json* binding : view.List(ClusterRoleBindingType(), "")) {
    if (VisitBinding(view, *binding, true, a, &decision, &errors)) {
      return decision;
    }
  }
  // Cluster-scoped requests have no namespace, so RoleBindings can't grant them.
  if (!a.ns.empty()) {
    for (const nlohmann::json* binding : view.List(RoleBindingType(), a.ns)) {
      if (VisitBinding(view, *binding, false, a, &decision, &errors)) {
        return decision;
      }
    }
  }
  // One error is appended bare; several are bracketed and comma-separated, as in "rbac: RBAC: [e1,
  // e2]". With none, the reason stays empty.
  if (errors.size() == 1) {
    decision.reason = "rbac: RBAC: " + errors[0];
  } else if (!errors.empty()) {
    decision.reason = "rbac: RBAC: [";
    for (std::size_t i = 0; i < errors.size(); ++i) {
      decision.reason += (i ? ", " : "") + errors[i];
    }
    decision.reason += "]";
  }
  return decision;
}

Status ForbiddenFor(const Attributes& a, const std::string& reason) {
  std::string cause;
  if (!a.resource_request) {
    cause = Sprintf("User %q cannot %s path %q", a.user.name, a.verb, a.path);
  } else {
    const std::string resource = a.subresource.empty() ? a.resource : a.resource + "/" + a.subresource;
    if (!a.ns.empty()) {
      cause = Sprintf("User %q cannot %s resource %q in API group %q in the namespace %q", a.user.name,
                      a.verb, resource, a.group, a.ns);
    } else {
      cause = Sprintf("User %q cannot %s resource %q in API group %q at the cluster scope", a.user.name,
                      a.verb, resource, a.group);
    }
  }
  if (!reason.empty()) {
    cause += ": " + reason;
  }
  // A non-resource request has no group or resource to report, so it passes an empty
  // GroupResource.
  return ForbiddenStatus(a.resource_request ? GroupResource{a.group, a.resource} : GroupResource{}, a.name,
                         cause);
}

}  // namespace tessary::testcluster
