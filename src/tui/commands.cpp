// The commands of the UI: every cluster call runs here, away from the update
// loop, on values captured when the command was made, and reports back with
// exactly one message.
#include <algorithm>
#include <chrono>

#include "core/format.h"
#include "service/service.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

using std::chrono::seconds;

// The deadline of one cluster call, measured from the command's start.
struct Deadline {
  // WithTimeout returns the context and its cancel function as a pair; delegating to the private
  // constructor lets one call fill both members.
  Deadline(const Context& parent, seconds limit) : Deadline(Context::WithTimeout(parent, limit)) {}
  // Cancels on every way out of the scope, early returns included, so the context does not stay
  // live after the call.
  ~Deadline() { stop(); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  Context ctx;
  Context::CancelFunc stop;

 private:
  explicit Deadline(std::pair<Context, Context::CancelFunc> made)
      : ctx(std::move(made.first)), stop(std::move(made.second)) {}
};

// Connects to the session's cluster and runs `call(ctx, service, msg)` with
// a context bounded by `limit`; a failed connection is the answer's error.
template <typename Msg, typename Call>
Msg WithService(const std::string& path, const std::string& context, const Context& parent, seconds limit,
                Msg msg, Call&& call) {
  // Connect takes no context, so `limit` does not bound it; the time starts when the Deadline is
  // made below.
  Expected<service::Service> svc = service::Connect(path, context);
  if (!svc) {
    // `msg` comes back with what the caller put in it, so a generation set beforehand is kept on
    // failure too.
    msg.err = svc.error();
    return msg;
  }
  Deadline d(parent, limit);
  call(d.ctx, *svc, msg);
  return msg;
}

// Moves a result into `out`, or its error into `err`.
template <typename T>
void Store(Expected<T> result, T& out, Error& err) {
  // Success leaves `err` as it was and failure leaves `out` as it was, so both should start out
  // empty.
  if (result) {
    out = std::move(*result);
  } else {
    err = result.error();
  }
}

constexpr seconds kStepCheck{15};
constexpr seconds kSuggestions{30};
constexpr seconds kLoad{60};
constexpr seconds kWrite{120};

}  // namespace

term::Cmd Model::LoadOperator() const {
  return [path = path, context = context_name, gen = generation](const Context&) -> term::Msg {
    OperatorLoadedMsg msg{context, gen, nullptr, Error()};
    Expected<service::OperatorInfo> info = service::LoadOperatorInfo(path, context);
    if (info) {
      msg.info = std::make_shared<const service::OperatorInfo>(std::move(*info));
    } else {
      msg.err = info.error();
    }
    return msg;
  };
}

namespace {

// The cluster check of a form step, run after a successful connection.
Error ValidateExistingStep(const Context& ctx, const service::Service& svc, const Model& m,
                           const std::string& key, const std::string& value) {
  if (key == "username") {
    // The stored UID belongs to the account in `options`; for another name it is left empty,
    // because it would pin the check to the wrong account.
    const std::string uid = value == m.options.username ? m.revoke_uid : "";
    return svc.RequireAccount(ctx, m.options.namespace_name, value, uid);
  }
  if (key == "namespace" || key == "operation-namespace") {
    return svc.RequireNamespace(ctx, value);
  }
  if (key == "grant-kind") {
    // The value here is a kind, not a name, so the grant's namespaces are what gets checked; the
    // first failure ends the loop.
    for (const std::string& ns : m.GrantNamespaces()) {
      if (Error err = svc.RequireNamespace(ctx, ns)) {
        return err;
      }
    }
    return Error();
  }
  if (key == "role") {
    for (const std::string& ns : m.GrantNamespaces()) {
      if (Error err = svc.RequireRole(ctx, service::GrantSpec{"namespace", ns, "Role", value})) {
        return err;
      }
    }
    return Error();
  }
  if (key == "clusterrole") {
    // The draft does not hold the new value until it is saved, so a copy is completed with it for
    // the check.
    service::GrantSpec spec = m.grant_draft;
    spec.role_kind = "ClusterRole";
    spec.role_name = value;
    return svc.RequireRole(ctx, spec);
  }
  if (key == "role-namespace") {
    Expected<std::vector<std::string>> names = ParseNamespaces(value);
    if (!names) {
      return names.error();
    }
    for (const std::string& ns : *names) {
      // This namespace may not exist yet, so requiring it would fail a valid choice; the others in
      // the list are still checked.
      if (m.IssueAllowsPendingNamespace() && ns == m.pending_namespace) {
        continue;
      }
      if (Error err = svc.RequireNamespace(ctx, ns)) {
        return err;
      }
    }
  }
  // Keys without a branch, such as `context`, need no more than the connection that was made
  // before this call.
  return Error();
}

// The Role names present in every one of `namespaces`, in the first one's order.
Expected<std::vector<std::string>> CommonRoleSuggestions(const Context& ctx, const service::Service& svc,
                                                         const std::vector<std::string>& namespaces) {
  std::vector<std::string> common;
  for (std::size_t i = 0; i < namespaces.size(); ++i) {
    Expected<std::vector<std::string>> roles = svc.Suggestions(ctx, "role", namespaces[i]);
    if (!roles) {
      // One unreadable namespace fails the whole list; a partial intersection could offer a Role
      // that is missing there.
      return Errorf("%s: %w", namespaces[i], roles.error());
    }
    // The first list seeds the intersection, since erasing from an empty list would leave it
    // empty. {view, edit, ops} followed by {ops, view} gives {view, ops}.
    if (i == 0) {
      common = std::move(*roles);
      continue;
    }
    std::erase_if(common, [&](const std::string& r) {
      return std::find(roles->begin(), roles->end(), r) == roles->end();
    });
  }
  return common;
}

}  // namespace

term::Cmd Model::ValidateStep(const std::string& key, const std::string& value) const {
  // A context being checked is not saved yet, so the command connects to the entered value; other
  // keys use the stored context. The model is copied whole, so later edits do not reach a running
  // check.
  return [key, value, path = path, context = key == "context" ? value : context_name, m = *this,
          id = step_validation_id](const Context& parent) -> term::Msg {
    // The id, key and value travel back with the answer, and StepValidated compares them with the
    // form before accepting it.
    StepValidatedMsg msg{id, key, value, "", nullptr, Error()};
    Expected<service::Service> svc = service::Connect(path, context);
    if (!svc) {
      msg.err = svc.error();
      return msg;
    }
    // Filled in before the check itself. StepValidated reads the cluster name and operator when
    // the key is `context`, where saving has just cleared the old ones.
    msg.cluster_name = svc->cluster_name;
    if (svc->operator_info) {
      msg.operator_ = std::make_shared<const service::OperatorInfo>(*svc->operator_info);
    }
    Deadline d(parent, kStepCheck);
    msg.err = ValidateExistingStep(d.ctx, *svc, m, key, value);
    return msg;
  };
}

term::Cmd Model::LoadAccounts() const {
  return [path = path, context = context_name](const Context& parent) -> term::Msg {
    return WithService(path, context, parent, kLoad, AccountsLoadedMsg{},
                       [](const Context& ctx, const service::Service& svc, AccountsLoadedMsg& msg) {
                         Store(svc.List(ctx, ""), msg.accounts, msg.err);
                       });
  };
}

term::Cmd Model::LoadAccess(const std::string& ns, const std::string& name, const std::string& uid) const {
  return [path = path, context = context_name, ns, name, uid,
          gen = access_generation](const Context& parent) -> term::Msg {
    AccessLoadedMsg msg;
    msg.generation = gen;
    // After the move the callback must write to `out`; the local `msg` no longer holds the answer.
    return WithService(path, context, parent, kLoad, std::move(msg),
                       [&](const Context& ctx, const service::Service& svc, AccessLoadedMsg& out) {
                         Store(svc.Access(ctx, ns, name, uid), out.state, out.err);
                       });
  };
}

term::Cmd Model::Apply() const {
  return [action = action, path = path, context = context_name, options = options, uid = revoke_uid,
          m = *this](const Context& parent) -> term::Msg {
    DoneMsg msg;
    Expected<service::Service> svc = service::Connect(path, context);
    if (!svc) {
      msg.err = svc.error();
      return msg;
    }
    if (action != Action::kRevoke) {
      // Issuance runs through the batch screens; nothing else applies here.
      msg.err = Error::New("nothing to apply for " + std::string(Name(action)));
      return msg;
    }
    Deadline d(parent, kWrite);
    std::string deleted;
    // The UID goes along with the name, since a name can be reused by a later account.
    if (Error err = svc->RevokeAccount(d.ctx, options.namespace_name, options.username, uid, deleted)) {
      msg.err = err;
      return msg;
    }
    msg.localized = m.Localized([&](const Model& x) {
      return x.Text("result.revoked", options.namespace_name, options.username, deleted);
    });
    return msg;
  };
}

term::Cmd Model::LoadSuggestions(const std::string& key) const {
  // Both fields ask for a namespace, so they share the `namespace` suggestions; `kind` is what
  // gets listed, `key` the field it is for.
  const std::string kind = key == "role-namespace" || key == "operation-namespace" ? "namespace" : key;
  const std::string ns = key == "role" ? grant_draft.namespace_name : options.namespace_name;
  const bool mayPropose = IssueAllowsPendingNamespace() && key == "role-namespace";
  return [key, kind, ns, mayPropose, targets = GrantNamespaces(), operation = operation,
          accountNamespace = options.namespace_name, path = path, context = context_name,
          gen = generation](const Context& parent) -> term::Msg {
    SuggestionsMsg msg;
    msg.generation = gen;
    // Contexts are listed without Connect, so one that cannot be reached does not keep the user
    // from choosing another. Here `server` carries the name of the current context.
    if (kind == "context") {
      Expected<service::ContextList> list = service::Contexts(path);
      if (list) {
        msg.values = list->names;
        msg.server = list->current;
      } else {
        msg.err = list.error();
      }
      return msg;
    }
    Expected<service::Service> svc = service::Connect(path, context);
    if (!svc) {
      msg.err = svc.error();
      return msg;
    }
    msg.server = svc->server;
    Deadline d(parent, kSuggestions);
    // A Role grant to several namespaces may offer just the names they have in common; with one
    // target the plain lookup below is enough.
    if (key == "role" && targets.size() > 1) {
      Expected<std::vector<std::string>> common = CommonRoleSuggestions(d.ctx, *svc, targets);
      if (common) {
        msg.values = std::move(*common);
      } else {
        msg.err = common.error();
      }
    } else if (key == "api-group" || key == "resource" || key == "resource-name") {
      msg.err = svc->ObjectSuggestions(d.ctx, key, operation, msg.values);
    } else {
      Expected<std::vector<std::string>> values = svc->Suggestions(d.ctx, kind, ns);
      if (values) {
        msg.values = std::move(*values);
      } else {
        msg.err = values.error();
      }
    }
    // Adds the account's own namespace when the cluster does not list it: {default, ops} with
    // `team-a` becomes {default, ops, team-a}. `proposed_namespace` marks it as one that was not
    // listed. After an error nothing is proposed, since absence from the list proves nothing then.
    if (mayPropose && !msg.err && !accountNamespace.empty() &&
        std::find(msg.values.begin(), msg.values.end(), accountNamespace) == msg.values.end()) {
      msg.values.push_back(accountNamespace);
      msg.proposed_namespace = accountNamespace;
    }
    return msg;
  };
}

term::Cmd Model::LoadIssueAccess() const {
  const std::vector<std::string> names = issue_names.value_or(std::vector<std::string>());
  return [names, path = path, context = context_name,
          ns = options.namespace_name](const Context& parent) -> term::Msg {
    return WithService(path, context, parent, kSuggestions, IssueAccessLoadedMsg{},
                       [&](const Context& ctx, const service::Service& svc, IssueAccessLoadedMsg& msg) {
                         for (const std::string& name : names) {
                           Expected<service::AccessState> state = svc.PreviewIssueAccess(ctx, ns, name, "");
                           // Stops at the first account that fails; states read before it stay in
                           // the message beside the error.
                           if (!state) {
                             msg.err = Errorf("%s: %w", name, state.error());
                             return;
                           }
                           // The first name's state also serves as the single `state`; it is
                           // copied before the move below empties it.
                           if (msg.states.empty()) {
                             msg.state = *state;
                           }
                           msg.states[name] = std::move(*state);
                         }
                       });
  };
}

// --- the access workspace: plan, apply and check, each pinned to the UID
// of the account as it was loaded.

term::Cmd Model::PlanAccess() const {
  return [path = path, context = context_name, account = access_state.account, desired = desired,
          gen = access_generation](const Context& parent) -> term::Msg {
    AccessPlannedMsg msg;
    msg.generation = gen;
    return WithService(
        path, context, parent, kLoad, std::move(msg),
        [&](const Context& ctx, const service::Service& svc, AccessPlannedMsg& out) {
          Store(svc.PlanAccess(ctx, account.namespace_name, account.username, account.uid, desired), out.plan,
                out.err);
        });
  };
}

term::Cmd Model::ApplyAccess() const {
  // The plan is copied into the command, so a plan made meanwhile does not change what is being
  // applied.
  const service::AccessPlan plan = access_plan ? *access_plan : service::AccessPlan();
  return [path = path, context = context_name, plan,
          gen = access_generation](const Context& parent) -> term::Msg {
    AccessAppliedMsg msg;
    msg.generation = gen;
    return WithService(path, context, parent, kWrite, std::move(msg),
                       [&](const Context& ctx, const service::Service& svc, AccessAppliedMsg& out) {
                         // The report is returned beside the error, so whatever was recorded in it
                         // is in the message when the write fails as well.
                         out.err = svc.ApplyAccess(ctx, plan, out.report);
                       });
  };
}

// The operation is captured by value, so reopening the form, which resets it, does not alter a
// check in progress.
term::Cmd Model::CheckAccess() const {
  return [path = path, context = context_name, account = access_state.account, operation = operation,
          gen = access_generation](const Context& parent) -> term::Msg {
    AccessCheckedMsg msg;
    msg.generation = gen;
    return WithService(path, context, parent, kLoad, std::move(msg),
                       [&](const Context& ctx, const service::Service& svc, AccessCheckedMsg& out) {
                         out.err = svc.CheckAccess(ctx, account.namespace_name, account.username, account.uid,
                                                   operation, out.result);
                       });
  };
}

}  // namespace tessary::tui
