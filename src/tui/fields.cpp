// The fields of each workflow form, the value each shows, and saving it.
#include <algorithm>

#include "core/unicode_text.h"
#include "service/issue/output_path.h"
#include "service/records/account_names.h"
#include "service/records/duration.h"
#include "service/records/validate_name.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Drives a workflow form one field at a time: `step` indexes the list that Fields builds for the
// current action, Focus shows that field with Value and loads its suggestions, and Save writes the
// accepted text back. Where the cluster has to confirm a value, StepValidated saves and advances
// once the answer still matches the form. AdvanceField then focuses the next field or starts what
// follows the last one. The access forms share this path but read and save through functions of
// their own. Issuing tells the collecting of account names from a single username.
bool Issuing(const Model& m) { return m.action == Action::kIssue && m.issue_names.has_value(); }

// An empty path counts as the default. A stored one is compared with the default for the present
// username and cluster; if that cannot be computed, the path is taken as the user's own.
bool FollowsDefaultOutput(const Model& m) {
  if (m.options.output.empty()) {
    return true;
  }
  Expected<std::string> def = service::DefaultOutputPath(m.options.username, m.cluster_name);
  return def && *def == m.options.output;
}

}  // namespace

std::vector<Field> Model::Fields() const {
  const Field context{"context", Text("field.context"), Text("hint.context"), {}, true};
  const bool revoke = action == Action::kRevoke;
  const Field ns{"namespace",
                 Text("field.namespace"),
                 Text(revoke ? "hint.revoke_namespace" : "hint.namespace"),
                 {},
                 true};
  Field username{
      "username", Text("field.username"), Text(revoke ? "hint.revoke_username" : "hint.username"), {}, true};
  if (Issuing(*this)) {
    username.title = Text("batch.names_title");
    username.hint = Text("batch.names_hint");
  }
  switch (action) {
    case Action::kList:
      return {context};
    case Action::kRevoke:
      return {context, ns, username};
    case Action::kIssue: {
      const bool batch = issue_names && !issue_names->empty();
      return {context,
              ns,
              username,
              {"duration",
               Text("field.duration"),
               Text("hint.duration"),
               {"1h", "8h", "24h", "168h", "720h"},
               true},
              {"server", Text("field.server"), Text("hint.server"), {}, true},
              {"tls", Text("field.tls"), Text("hint.tls"), {"embed-ca", "insecure-skip-tls-verify"}, false},
              {"output",
               Text(batch ? "batch.directory" : "field.output"),
               Text(batch ? "batch.directory_hint" : "hint.output"),
               {},
               true}};
    }
    case Action::kGrant:
    case Action::kReplace:
      return GrantFields();
    case Action::kCheck:
      return CheckFields();
    case Action::kNone:
    case Action::kAccess:
      return {};
  }
  return {};
}

std::optional<Field> Model::FocusedField() const {
  const std::vector<Field> list = Fields();
  // `step` may equal the size, because AdvanceField counts past the last field before it looks.
  if (step < 0 || step >= static_cast<int>(list.size())) {
    return std::nullopt;
  }
  return list[static_cast<std::size_t>(step)];
}

std::string Model::Value(std::string_view key) const {
  if (IsAccessForm(action)) {
    return AccessFieldValue(key);
  }
  if (key == "context") {
    return context_name;
  }
  if (key == "namespace") {
    return options.namespace_name;
  }
  if (key == "username") {
    if (Issuing(*this)) {
      // Adding starts from an empty input; Save appends the new names to those kept in
      // `issue_names`.
      if (account_adding) {
        return "";
      }
      std::string joined;
      for (const std::string& n : *issue_names) {
        joined += (joined.empty() ? "" : ", ") + n;
      }
      return joined;
    }
    return options.username;
  }
  if (key == "duration") {
    return options.duration;
  }
  if (key == "server") {
    return options.server;
  }
  if (key == "tls") {
    return options.insecure ? "insecure-skip-tls-verify" : "embed-ca";
  }
  if (key == "output") {
    if (issue_names && !issue_names->empty()) {
      if (!batch_directory.empty()) {
        return batch_directory;
      }
      Expected<std::string> dir = service::DefaultOutputDirectory();
      return dir ? *dir : "";
    }
    if (!options.output.empty()) {
      return options.output;
    }
    Expected<std::string> def = service::DefaultOutputPath(options.username, cluster_name);
    return def ? *def : "";
  }
  return "";
}

Error Model::ValidateName(std::string_view text) const {
  if (Error err = service::ValidateName(text)) {
    return InputError("error.name", err);
  }
  return {};
}

std::string Model::ValidationDescription(const Error& err) const {
  const std::string description = ErrorDescription(err);
  return locale == "en" ? description : Text("error.validation", description);
}

void Model::ResetIssueState() {
  // Grants and the states read for them belong to one context and namespace, so they go together
  // when either changes. Without grants nothing is reset.
  if (options.grants) {
    options.grants->clear();
    access_state = service::AccessState();
    issue_account_states.clear();
  }
}

Error Model::Save(std::string_view key, std::string_view text) {
  const std::string t = std::string(TrimAsciiSpace(text));
  if (IsAccessForm(action)) {
    return SaveAccessField(key, t);
  }
  // Taken before any edit: once the username or context has changed, the old default would no
  // longer match the newly computed one and would be kept as if typed.
  const bool defaultOutput = FollowsDefaultOutput(*this);
  if (key == "tls") {
    if (t != "embed-ca" && t != "insecure-skip-tls-verify") {
      return InputError("error.tls");
    }
    options.insecure = t == "insecure-skip-tls-verify";
  } else if (key == "output") {
    if (t.empty()) {
      return InputError("error.output");
    }
    options.output = t;
    if (issue_names && !issue_names->empty()) {
      batch_directory = t;
    }
  } else if (key == "server") {
    options.server = t;
  } else if (key == "context") {
    // A different context makes the cluster name, operator, server and grants stale. Saving the
    // same one again keeps them, so going back through the form does not lose them.
    if (t != context_name) {
      cluster_name.clear();
      operator_.reset();
      operator_unavailable = false;
      options.server.clear();
      options.role_namespace.clear();
      ResetIssueState();
      pending_namespace.clear();
    }
    context_name = t;
  } else if (key == "duration") {
    Expected<std::chrono::seconds> d = service::ParseDuration(t);
    if (!d) {
      return InputError("error.duration", d.error());
    }
    options.duration = t;
  } else if (key == "username") {
    if (Issuing(*this)) {
      // Collecting the issuance's account names: every name is checked, new
      // ones are added after those already chosen.
      Expected<std::vector<std::string>> names = service::ParseAccountNames(t);
      if (!names) {
        return InputError("batch.names_error", names.error());
      }
      // Empty input is accepted once names are chosen, so the user can pass the field again
      // without adding any.
      if (names->empty() && issue_names->empty()) {
        return InputError("batch.names_error");
      }
      for (const std::string& n : *names) {
        // With {a, b} chosen, the entered names {b, c} give {a, b, c}.
        if (std::find(issue_names->begin(), issue_names->end(), n) == issue_names->end()) {
          issue_names->push_back(n);
        }
      }
      // The first listed name is the request's account: the output path
      // and the check of the whole request follow it.
      options.username = issue_names->empty() ? std::string() : issue_names->front();
      account_adding = false;
      return {};
    }
    if (Error err = ValidateName(t)) {
      return err;
    }
    if (t != options.username) {
      revoke_uid.clear();
      if (options.grants) {
        options.grants->clear();
        access_state = service::AccessState();
      }
    }
    options.username = t;
  } else if (key == "namespace") {
    if (Error err = ValidateName(t)) {
      return err;
    }
    if (t != options.namespace_name) {
      revoke_uid.clear();
      options.role_namespace.clear();
      ResetIssueState();
      pending_namespace.clear();
    }
    options.namespace_name = t;
  }
  // Clearing lets Value compute the default afresh from the new name or cluster. A path that
  // differed from the default stays.
  if (defaultOutput && (key == "context" || key == "username")) {
    options.output.clear();
  }
  return {};
}

bool Model::NeedsStepValidation(std::string_view key, std::string_view text) const {
  if (key == "context" || key == "role" || key == "clusterrole") {
    return true;
  }
  // A ClusterRole is not tied to a namespace, so choosing that kind needs no look at the target
  // namespaces; a Role does.
  if (key == "grant-kind") {
    return (action == Action::kGrant || action == Action::kReplace) && text == "Role";
  }
  if (key == "role-namespace") {
    // Only the namespace this issuance creates needs no check, and only for
    // a ClusterRole.
    Expected<std::vector<std::string>> names = ParseNamespaces(text);
    return !(names && IssueAllowsPendingNamespace() &&
             std::all_of(names->begin(), names->end(),
                         [&](const std::string& n) { return n == pending_namespace; }));
  }
  if (key == "username") {
    return action == Action::kRevoke;
  }
  if (key == "namespace") {
    // An issuance may name a namespace that does not exist yet, so a missing one is no error
    // there.
    return action != Action::kIssue;
  }
  if (key == "operation-namespace") {
    return !text.empty();
  }
  return false;
}

term::Cmd Model::Focus() {
  ResetValidation();
  screen = Screen::kForm;
  scroll = 0;
  ClearMessage();
  ClearFetchError();
  selected = -1;
  loading = false;
  // Raised before LoadSuggestions copies it, so replies for the former field carry an older
  // number.
  ++generation;
  const std::optional<Field> f = FocusedField();
  ResizeInput();
  input.SetPlaceholder(Text("input.placeholder"));
  if (!f) {
    return {};
  }
  input.SetValue(Value(f->key));
  // An empty output means that no default could be computed, so the same lookup is repeated for
  // its error text.
  if (f->key == "output" && input.Value().empty()) {
    Expected<std::string> where = issue_names && !issue_names->empty()
                                      ? service::DefaultOutputDirectory()
                                      : service::DefaultOutputPath(options.username, cluster_name);
    if (!where) {
      SetPlainMessage(where.error().Message());
    }
  }
  if (MultiNamespaceField()) {
    namespace_checked = GrantNamespaces();
    input.Reset();
  }
  input.CursorEnd();
  input.Focus();
  suggestions = f->choices;
  picker_browsing = false;
  SyncSelection();
  static const std::vector<std::string_view> kLoaded = {
      "context",        "namespace",           "username",  "clusterrole", "role",         "server",
      "role-namespace", "operation-namespace", "api-group", "resource",    "resource-name"};
  // The remaining fields, such as `duration` and `output`, have fixed choices or free text and
  // start no command.
  if (std::find(kLoaded.begin(), kLoaded.end(), f->key) != kLoaded.end()) {
    loading = true;
    return WithSpinner(LoadSuggestions(f->key));
  }
  return {};
}

term::Cmd Model::AdvanceField() {
  const std::optional<Field> f = FocusedField();
  if (Issuing(*this) && options.grants && f && f->key == "username") {
    // Step 3 is `duration`, after context 0, namespace 1 and username 2. It is not focused here,
    // because the access of the chosen names is loaded first.
    step = 3;
    busy = true;
    return WithSpinner(LoadIssueAccess());
  }
  ++step;
  if (step < static_cast<int>(Fields().size())) {
    return Focus();
  }
  loading = false;
  if (action == Action::kList) {
    screen = Screen::kList;
    busy = true;
    ClearMessage();
    return WithSpinner(LoadAccounts());
  }
  if (action == Action::kIssue) {
    // The request is checked as a whole once its fields are done; a refusal steps back from 7 to
    // 6, the output field, and keeps the form open.
    if (Error err = options.Validate()) {
      --step;
      SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
      return {};
    }
    // Stepping back first leaves `step` on a real field while the batch is checked, so returning
    // to the form has one to focus.
    if (issue_names && !issue_names->empty()) {
      --step;
      screen = Screen::kBatchCheck;
      busy = true;
      return WithSpinner(PlanBatch({}, BatchInputs()));
    }
    return {};
  }
  if (IsAccessForm(action)) {
    return FinishAccessForm();
  }
  screen = Screen::kSummary;
  scroll = 0;
  ClearMessage();
  return {};
}

term::Cmd Model::StepValidated(const StepValidatedMsg& msg) {
  const std::optional<Field> f = FocusedField();
  std::string current = input.Value();
  // Trimmed so that blanks around the text do not count as a change. For text of blanks alone both
  // searches give npos, and the erasures still leave an empty string.
  current.erase(0, current.find_first_not_of(" \t\r\n"));
  current.erase(current.find_last_not_of(" \t\r\n") + 1);
  // A late answer is dropped when the user has moved on, typed something else or started another
  // check; saving it would put an old value into the form.
  if (!validating_step || msg.id != step_validation_id || screen != Screen::kForm || !f ||
      msg.key != f->key || msg.value != current) {
    return {};
  }
  validating_step = false;
  if (msg.err) {
    const std::string v = msg.value;
    const Error err = msg.err;
    SetMessage(
        [v, err](const Model& m) { return m.Text("step.validation_failed", v, m.ErrorDescription(err)); });
    return {};
  }
  // Saving works on a copy, so an error part way leaves the model as it was, apart from the
  // message.
  Model saved = *this;
  if (Error err = saved.Save(msg.key, msg.value)) {
    SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
    return {};
  }
  *this = std::move(saved);
  // Must follow Save, which clears the cluster name and operator when the context changes; the
  // answer brings the new ones.
  if (msg.key == "context") {
    cluster_name = msg.cluster_name;
    operator_ = msg.operator_;
    operator_unavailable = false;
    ResizeInput();
  }
  return AdvanceField();
}

}  // namespace tessary::tui
