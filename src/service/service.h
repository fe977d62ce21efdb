#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/expected.h"
#include "kube/client.h"
#include "service/records/access_report.h"
#include "service/records/records.h"

namespace tessary::service {

struct AccessState;
struct AccessPlan;
struct CheckResult;
struct BatchIssueEntry;
struct Operation;

// How long an issuance that holds its token may still take to record it and
// write its file after the caller stopped it (or its deadline, if sooner): a
// front end that quits waits this long for running issuances.
inline constexpr std::chrono::seconds kIssueFinishLimit{30};

// The handle of the access service: one cluster, reached through the
// operator's kubeconfig. Built by Connect, never changed afterwards, holds no
// cache; every operation asks the API server again. Safe to use from several
// threads at once.
//
// Only the operations front ends call are members; the steps they are made
// of are internal:: free functions in each folder's internal header.
//
// Operations that can fail midway and still have something to show (issuance,
// plan application, revocation, checks, suggestions) fill an out-parameter
// and return the error; the rest return Expected<T>.
struct Service {
  kube::Client client;
  std::string server;        // API server URL as the connection uses it
  std::string ca;            // PEM bytes of the cluster CA; empty when none is configured
  std::string context;       // context in use
  std::string cluster_name;  // that context's cluster entry; empty when the context is not in the kubeconfig
  std::optional<OperatorInfo> operator_info;

  // --- connection helpers
  Expected<std::vector<std::string>> Suggestions(const tessary::Context& ctx, std::string_view kind,
                                                 std::string_view ns) const;
  Error RequireNamespace(const tessary::Context& ctx, std::string_view name) const;
  // Succeeds when ns/username is a managed account that is not being deleted
  // and, when `expectedUID` is set, still has that UID.
  Error RequireAccount(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                       std::string_view expectedUID) const;
  // Succeeds when the Role or ClusterRole that `spec` binds exists (its
  // namespace and kind as given; the scope is not consulted).
  Error RequireRole(const tessary::Context& ctx, const GrantSpec& spec) const;

  // --- issuance
  // `result` is filled as far as issuance got, also on error.
  Error Issue(const tessary::Context& ctx, const Options& options, Result& result) const;

  // --- listing and revocation
  Expected<std::vector<ManagedAccount>> List(const tessary::Context& ctx, std::string_view ns) const;
  // `deletedUID` is set once the ServiceAccount is gone, also when the
  // binding clean-up fails afterwards. An account that is already gone (and
  // no UID pinned) has the managed bindings still labelled with its name
  // removed; that succeeds with `deletedUID` empty when there were any.
  // Bindings labelled with the UID of an account of that name created again
  // meanwhile stay. `removedBindings` and `keptBindings` (optional) receive
  // the bindings removed and those left to the live account, as
  // "ClusterRoleBinding name" or "RoleBinding namespace/name".
  Error RevokeAccount(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                      std::string_view expectedUID, std::string& deletedUID,
                      std::vector<std::string>* removedBindings = nullptr,
                      std::vector<std::string>* keptBindings = nullptr) const;

  // --- access state
  Expected<AccessState> Access(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                               std::string_view expectedUID) const;

  // --- access plans
  Expected<AccessPlan> PlanAccess(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                                  std::string_view expectedUID, const std::vector<GrantSpec>& desired) const;
  // `report` is filled in every case (empty when the plan was refused before its preflight).
  Error ApplyAccess(const tessary::Context& ctx, const AccessPlan& plan, AccessReport& report) const;

  // --- permission checks and object suggestions
  // `result` holds the decision also when an error is returned ("UNAVAILABLE").
  Error CheckAccess(const tessary::Context& ctx, std::string_view ns, std::string_view username,
                    std::string_view expectedUID, const Operation& operation, CheckResult& result) const;
  // `out` holds what was found also when discovery failed partly.
  Error ObjectSuggestions(const tessary::Context& ctx, std::string_view fieldKey, const Operation& operation,
                          std::vector<std::string>& out) const;

  // --- batch issuance planning
  Expected<std::vector<BatchIssueEntry>> PlanBatchIssue(const tessary::Context& ctx,
                                                        const std::vector<Options>& requests) const;
  Expected<AccessState> PreviewIssueAccess(const tessary::Context& ctx, std::string_view ns,
                                           std::string_view username, std::string_view expectedUID) const;
};

// Connects to the cluster of `context` (empty: the current context) of the
// operator's kubeconfig at `kubeconfig` (empty: KUBECONFIG, else
// ~/.kube/config, else the in-cluster configuration).
Expected<Service> Connect(std::string_view kubeconfig, std::string_view context);

struct ContextList {
  std::vector<std::string> names;  // ascending byte order
  std::string current;             // may be empty or name no existing context
};
Expected<ContextList> Contexts(std::string_view kubeconfig);

Expected<OperatorInfo> LoadOperatorInfo(std::string_view kubeconfig, std::string_view context);

}  // namespace tessary::service
