/*
 * Decides whether a user may write an RBAC role or binding: every permission it would grant must
 * be one the user already holds. CheckEscalation finds the rules being granted, collects the
 * user's own through OwnerRules, splits the granted ones with Breakdown and tests each part with
 * Covers. Parts that no rule covers are merged by Describe into the text of the refusal. The
 * masters group and holders of the bind or escalate verb skip the comparison. Everything is read
 * from the view passed in, and nothing is kept between calls.
 */
#include "testcluster/escalation.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/format.h"
#include "testcluster/bootstrap_policy.h"
#include "testcluster/json_access.h"
#include "testcluster/rbac.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// One PolicyRule with its lists read out.
struct Rule {
  // RuleOf and Breakdown fill these by position, and all have the same type, so a changed order
  // would compile and swap the lists.
  std::vector<std::string> groups, resources, names, urls, verbs;
};

Rule RuleOf(const nlohmann::json& rule) {
  return {StringsMember(rule, "apiGroups"), StringsMember(rule, "resources"),
          StringsMember(rule, "resourceNames"), StringsMember(rule, "nonResourceURLs"),
          StringsMember(rule, "verbs")};
}

bool Has(const std::vector<std::string>& set, const std::string& value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// True for empty `values`, which lets a part with only URLs pass the group and resource tests in
// Covers.
bool HasAll(const std::vector<std::string>& set, const std::vector<std::string>& values) {
  return std::all_of(values.begin(), values.end(), [&](const std::string& v) { return Has(set, v); });
}

bool ResourcesCover(const std::vector<std::string>& owner, const std::vector<std::string>& wanted) {
  if (Has(owner, "*")) {
    return true;
  }
  for (const std::string& w : wanted) {
    const std::size_t slash = w.find('/');
    if (!Has(owner, w) && (slash == std::string::npos || !Has(owner, "*" + w.substr(slash)))) {
      return false;
    }
  }
  return true;
}

bool URLsCover(const std::vector<std::string>& owner, const std::vector<std::string>& wanted) {
  for (const std::string& w : wanted) {
    const bool covered = std::any_of(owner.begin(), owner.end(), [&](const std::string& o) {
      return o == w || (!o.empty() && o.back() == '*' && w.compare(0, o.size() - 1, o, 0, o.size() - 1) == 0);
    });
    if (!covered) {
      return false;
    }
  }
  return true;
}

// A single owner rule has to cover all of `wanted`; rights spread over several rules are not added
// up here, which is why callers pass the parts from Breakdown.
bool Covers(const Rule& owner, const Rule& wanted) {
  // No names means every object, so an owner rule limited to names cannot cover a wanted rule
  // without them, while an owner rule without names covers any.
  const bool names =
      wanted.names.empty() ? owner.names.empty() : owner.names.empty() || HasAll(owner.names, wanted.names);
  return (Has(owner.verbs, "*") || HasAll(owner.verbs, wanted.verbs)) &&
         (Has(owner.groups, "*") || HasAll(owner.groups, wanted.groups)) &&
         ResourcesCover(owner.resources, wanted.resources) && names && URLsCover(owner.urls, wanted.urls);
}

// A rule split into rules of one group, resource, verb and name each (or one URL and verb each).
std::vector<Rule> Breakdown(const Rule& rule) {
  // One group with two resources and two verbs gives four parts. A user who holds "get" and "list"
  // through separate rules can thus cover a rule asking for both. A rule without verbs grants
  // nothing and gives no parts.
  std::vector<Rule> parts;
  for (const std::string& group : rule.groups) {
    for (const std::string& resource : rule.resources) {
      for (const std::string& verb : rule.verbs) {
        // The loop over names does not run for an empty list, so without this part an unrestricted
        // rule would escape the comparison.
        if (rule.names.empty()) {
          parts.push_back({{group}, {resource}, {}, {}, {verb}});
        }
        for (const std::string& name : rule.names) {
          parts.push_back({{group}, {resource}, {name}, {}, {verb}});
        }
      }
    }
  }
  for (const std::string& url : rule.urls) {
    for (const std::string& verb : rule.verbs) {
      parts.push_back({{}, {}, {}, {url}, {verb}});
    }
  }
  return parts;
}

std::string QuotedList(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i ? " " : "") + Sprintf("%q", values[i]);
  }
  return out + "]";
}

// The rule as the API server prints it: {APIGroups:["" ], Resources:[...], Verbs:[...]}.
std::string CompactString(const Rule& rule) {
  std::vector<std::string> parts;
  const auto add = [&](const char* label, const std::vector<std::string>& values) {
    // Empty lists are left out, but a list holding the empty core group name is not empty and
    // prints as APIGroups:[""].
    if (!values.empty()) {
      parts.push_back(std::string(label) + ":" + QuotedList(values));
    }
  };
  add("APIGroups", rule.groups);
  add("Resources", rule.resources);
  add("NonResourceURLs", rule.urls);
  add("ResourceNames", rule.names);
  add("Verbs", rule.verbs);
  std::string out = "{";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i ? ", " : "") + parts[i];
  }
  return out + "}";
}

// The missing rules merged per group, resource and name, printed sorted and without repeats.
std::string Describe(const std::vector<Rule>& missing) {
  std::vector<Rule> compacted;
  // Maps group, resource and name to a position in `compacted`; a position stays valid when
  // push_back moves the elements, a pointer would not.
  std::map<std::tuple<std::string, std::string, std::string>, std::size_t> simple;
  for (const Rule& r : missing) {
    if (!r.urls.empty() || r.groups.size() != 1 || r.resources.size() != 1 || r.names.size() > 1) {
      compacted.push_back(r);
      continue;
    }
    // The "=" keeps a part without names apart from one whose name is the empty string.
    const auto key = std::make_tuple(r.groups[0], r.resources[0], r.names.empty() ? "" : "=" + r.names[0]);
    // The size is the index this part gets if it is new. For a known key emplace changes nothing
    // and returns the earlier index, so "get" and then "list" on pods end up as one entry with
    // both verbs.
    const auto [it, added] = simple.emplace(key, compacted.size());
    if (added) {
      compacted.push_back(r);
    } else {
      auto& verbs = compacted[it->second].verbs;
      verbs.insert(verbs.end(), r.verbs.begin(), r.verbs.end());
    }
  }
  std::set<std::string> lines;
  for (const Rule& r : compacted) {
    lines.insert(CompactString(r));
  }
  std::string out;
  for (const std::string& line : lines) {
    out += (out.empty() ? "" : "\n") + line;
  }
  return out;
}

// The rules of the role a binding refers to; null when the role does not
// exist, with the error its storage gives.
const nlohmann::json* RoleRules(const StoreView& view, const nlohmann::json& ref, const std::string& ns,
                                Status* missing) {
  const std::string kind = StringMember(ref, "kind");
  const std::string name = StringMember(ref, "name");
  // A Role is looked up in the binding's namespace, a ClusterRole without one.
  const nlohmann::json* role = kind == "ClusterRole" ? view.Get(ClusterRoleType(), "", name)
                               : kind == "Role"      ? view.Get(RoleType(), ns, name)
                                                     : nullptr;
  if (role == nullptr) {
    *missing = kind == "ClusterRole" || kind == "Role"
                   ? NotFoundStatus((kind == "Role" ? RoleType() : ClusterRoleType()).Resource(), name)
                   : StatusForCode(500, Sprintf("unsupported role reference kind: %q", kind));
    return nullptr;
  }
  // A role that exists without rules gives this empty list, so null is left to mean that the role
  // was not found. It is static because the caller receives a pointer to it.
  static const nlohmann::json kNone = nlohmann::json::array();
  const auto it = role->find("rules");
  return it != role->end() && it->is_array() ? &*it : &kNone;
}

// Every rule the user holds in `ns` (cluster-wide only when empty), through
// any binding; `errors` gets the message of each binding whose role is missing.
std::vector<Rule> OwnerRules(const StoreView& view, const UserInfo& user, const std::string& ns,
                             std::vector<std::string>* errors) {
  std::vector<Rule> rules;
  // `from` is where the role is looked up: built-in bindings refer to roles in BootstrapView,
  // stored ones to roles in `view`.
  const auto collect = [&](const StoreView& from, const nlohmann::json& binding,
                           const std::string& binding_ns) {
    bool applies = false;
    for (const nlohmann::json& s : binding.value("subjects", nlohmann::json::array())) {
      const std::string kind = StringMember(s, "kind");
      const std::string name = StringMember(s, "name");
      std::string sns = StringMember(s, "namespace");
      // A subject without a namespace takes the binding's; for a cluster-wide binding it stays
      // empty.
      if (sns.empty()) {
        sns = binding_ns;
      }
      applies =
          applies || (kind == "User" && name == user.name) || (kind == "Group" && user.InGroup(name)) ||
          (kind == "ServiceAccount" && user.name == Sprintf("%s%s:%s", kServiceAccountPrefix, sns, name));
    }
    if (!applies) {
      return;
    }
    Status missing;
    const nlohmann::json* found =
        RoleRules(from, binding.value("roleRef", nlohmann::json::object()), binding_ns, &missing);
    // A missing role adds no rules but does not stop the search, as other bindings may still grant
    // enough.
    if (found == nullptr) {
      errors->push_back(missing.message);
      return;
    }
    for (const nlohmann::json& r : *found) {
      rules.push_back(RuleOf(r));
    }
  };
  for (const nlohmann::json& b : BootstrapBindings()) {
    collect(BootstrapView(), b, "");
  }
  for (const nlohmann::json* b : view.List(ClusterRoleBindingType(), "")) {
    collect(view, *b, "");
  }
  // RoleBindings count only for a write in their own namespace; rights held there do not help with
  // a cluster-wide object.
  if (!ns.empty()) {
    for (const nlohmann::json* b : view.List(RoleBindingType(), ns)) {
      collect(view, *b, ns);
    }
  }
  return rules;
}

// Puts the question to the ordinary authorizer, so bind and escalate are granted through RBAC
// rules like other verbs.
bool Allowed(const StoreView& view, const UserInfo& user, const std::string& verb,
             const std::string& resource, const std::string& ns, const std::string& name) {
  Attributes a;
  a.user = user;
  a.verb = verb;
  a.group = kRBACGroup;
  a.version = "v1";
  a.resource = resource;
  a.ns = ns;
  a.name = name;
  return Authorize(view, a).allowed;
}

}  // namespace

Error CheckEscalation(const StoreView& view, const UserInfo& user, const ResourceType& type,
                      const std::string& ns, const std::string& name, const nlohmann::json& object) {
  // Types are told apart by address, so `type` must be the object these accessors return; a copy
  // would count as neither a role nor a binding.
  const bool binding = &type == &RoleBindingType() || &type == &ClusterRoleBindingType();
  const bool role = &type == &RoleType() || &type == &ClusterRoleType();
  if ((!binding && !role) || user.InGroup(kMastersGroup)) {
    return {};
  }
  const nlohmann::json* rules = nullptr;
  if (binding) {
    const nlohmann::json ref = object.value("roleRef", nlohmann::json::object());
    const std::string roleResource = StringMember(ref, "kind") == "Role" ? "roles" : "clusterroles";
    // The bind verb is checked on the role referred to, not on the binding being written.
    if (Allowed(view, user, "bind", roleResource, ns, StringMember(ref, "name"))) {
      return {};
    }
    Status missing;
    rules = RoleRules(view, ref, ns, &missing);
    // Without the role's rules there is nothing to compare, so the lookup error becomes the
    // answer.
    if (rules == nullptr) {
      return StatusError(missing);
    }
  } else {
    if (Allowed(view, user, "escalate", type.plural, ns, name)) {
      return {};
    }
    static const nlohmann::json kNone = nlohmann::json::array();
    const auto it = object.find("rules");
    // For a role the rules come from the object being written; one without a rule list grants
    // nothing and passes.
    rules = it != object.end() && it->is_array() ? &*it : &kNone;
  }
  std::vector<std::string> errors;
  const std::vector<Rule> owner = OwnerRules(view, user, ns, &errors);
  std::vector<Rule> missing;
  for (const nlohmann::json& r : *rules) {
    for (Rule& part : Breakdown(RuleOf(r))) {
      // Different parts may be covered by different owner rules, but each needs one that covers it
      // whole.
      if (std::none_of(owner.begin(), owner.end(), [&](const Rule& o) { return Covers(o, part); })) {
        missing.push_back(std::move(part));
      }
    }
  }
  // Lookup errors alone do not refuse the write; they are reported only when something is missing.
  if (missing.empty()) {
    return {};
  }
  std::string cause =
      Sprintf("user %q (groups=%s) is attempting to grant RBAC permissions not currently held:\n", user.name,
              QuotedList(user.groups)) +
      Describe(missing);
  if (!errors.empty()) {
    // The resolver's errors come as one aggregate: a single message as is,
    // several distinct ones in brackets; the list of that one is bracketed again.
    std::vector<std::string> distinct;
    // Repeats are dropped while the order of first appearance stays, since several bindings can
    // name the same missing role.
    for (const std::string& e : errors) {
      if (std::find(distinct.begin(), distinct.end(), e) == distinct.end()) {
        distinct.push_back(e);
      }
    }
    std::string aggregate;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      aggregate += (i ? ", " : "") + distinct[i];
    }
    // One message m gives "[m]"; two messages a and b give "[[a, b]]".
    cause += "; resolution errors: [" + (distinct.size() == 1 ? aggregate : "[" + aggregate + "]") + "]";
  }
  return StatusError(ForbiddenStatus(
      type.Resource(), StringMember(object.value("metadata", nlohmann::json::object()), "name"), cause));
}

}  // namespace tessary::testcluster
