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

bool issuing(const Model& m) { return m.action == Action::Issue && m.issueNames.has_value(); }

bool followsDefaultOutput(const Model& m) {
  if (m.options.output.empty()) {
    return true;
  }
  Expected<std::string> def = service::DefaultOutputPath(m.options.username, m.clusterName);
  return def && *def == m.options.output;
}

}  // namespace

std::vector<Field> Model::fields() const {
  const Field context{"context", text("field.context"), text("hint.context"), {}, true};
  const bool revoke = action == Action::Revoke;
  const Field ns{"namespace",
                 text("field.namespace"),
                 text(revoke ? "hint.revoke_namespace" : "hint.namespace"),
                 {},
                 true};
  Field username{
      "username", text("field.username"), text(revoke ? "hint.revoke_username" : "hint.username"), {}, true};
  if (issuing(*this)) {
    username.title = text("batch.names_title");
    username.hint = text("batch.names_hint");
  }
  switch (action) {
    case Action::List:
      return {context};
    case Action::Revoke:
      return {context, ns, username};
    case Action::Issue: {
      const bool batch = issueNames && !issueNames->empty();
      return {context,
              ns,
              username,
              {"duration",
               text("field.duration"),
               text("hint.duration"),
               {"1h", "8h", "24h", "168h", "720h"},
               true},
              {"server", text("field.server"), text("hint.server"), {}, true},
              {"tls", text("field.tls"), text("hint.tls"), {"embed-ca", "insecure-skip-tls-verify"}, false},
              {"output",
               text(batch ? "batch.directory" : "field.output"),
               text(batch ? "batch.directory_hint" : "hint.output"),
               {},
               true}};
    }
    case Action::Grant:
    case Action::Replace:
      return grantFields();
    case Action::Check:
      return checkFields();
    case Action::None:
    case Action::Access:
      return {};
  }
  return {};
}

std::optional<Field> Model::focusedField() const {
  const std::vector<Field> list = fields();
  if (step < 0 || step >= static_cast<int>(list.size())) {
    return std::nullopt;
  }
  return list[static_cast<std::size_t>(step)];
}

std::string Model::value(std::string_view key) const {
  if (isAccessForm(action)) {
    return accessFieldValue(key);
  }
  if (key == "context") {
    return contextName;
  }
  if (key == "namespace") {
    return options.namespace_name;
  }
  if (key == "username") {
    if (issuing(*this)) {
      if (accountAdding) {
        return "";
      }
      std::string joined;
      for (const std::string& n : *issueNames) {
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
    if (issueNames && !issueNames->empty()) {
      if (!batchDirectory.empty()) {
        return batchDirectory;
      }
      Expected<std::string> dir = service::DefaultOutputDirectory();
      return dir ? *dir : "";
    }
    if (!options.output.empty()) {
      return options.output;
    }
    Expected<std::string> def = service::DefaultOutputPath(options.username, clusterName);
    return def ? *def : "";
  }
  return "";
}

Error Model::validateName(std::string_view text) const {
  if (Error err = service::ValidateName(text)) {
    return inputError("error.name", err);
  }
  return Error();
}

std::string Model::validationDescription(const Error& err) const {
  const std::string description = errorDescription(err);
  return locale == "en" ? description : text("error.validation", description);
}

void Model::resetIssueState() {
  if (options.grants) {
    options.grants->clear();
    accessState = service::AccessState();
    issueAccountStates.clear();
  }
}

Error Model::save(std::string_view key, std::string_view text) {
  const std::string t = std::string(TrimAsciiSpace(text));
  if (isAccessForm(action)) {
    return saveAccessField(key, t);
  }
  const bool defaultOutput = followsDefaultOutput(*this);
  if (key == "tls") {
    if (t != "embed-ca" && t != "insecure-skip-tls-verify") {
      return inputError("error.tls");
    }
    options.insecure = t == "insecure-skip-tls-verify";
  } else if (key == "output") {
    if (t.empty()) {
      return inputError("error.output");
    }
    options.output = t;
    if (issueNames && !issueNames->empty()) {
      batchDirectory = t;
    }
  } else if (key == "server") {
    options.server = t;
  } else if (key == "context") {
    if (t != contextName) {
      clusterName.clear();
      operator_.reset();
      operatorUnavailable = false;
      options.server.clear();
      options.role_namespace.clear();
      resetIssueState();
      pendingNamespace.clear();
    }
    contextName = t;
  } else if (key == "duration") {
    Expected<std::chrono::seconds> d = service::ParseDuration(t);
    if (!d) {
      return inputError("error.duration", d.error());
    }
    options.duration = t;
  } else if (key == "username") {
    if (issuing(*this)) {
      // Collecting the issuance's account names: every name is checked, new
      // ones are added after those already chosen.
      Expected<std::vector<std::string>> names = service::ParseAccountNames(t);
      if (!names) {
        return inputError("batch.names_error", names.error());
      }
      if (names->empty() && issueNames->empty()) {
        return inputError("batch.names_error");
      }
      for (const std::string& n : *names) {
        if (std::find(issueNames->begin(), issueNames->end(), n) == issueNames->end()) {
          issueNames->push_back(n);
        }
      }
      // The first listed name is the request's account: the output path
      // and the check of the whole request follow it.
      options.username = issueNames->empty() ? std::string() : issueNames->front();
      accountAdding = false;
      return Error();
    }
    if (Error err = validateName(t)) {
      return err;
    }
    if (t != options.username) {
      revokeUID.clear();
      if (options.grants) {
        options.grants->clear();
        accessState = service::AccessState();
      }
    }
    options.username = t;
  } else if (key == "namespace") {
    if (Error err = validateName(t)) {
      return err;
    }
    if (t != options.namespace_name) {
      revokeUID.clear();
      options.role_namespace.clear();
      resetIssueState();
      pendingNamespace.clear();
    }
    options.namespace_name = t;
  }
  if (defaultOutput && (key == "context" || key == "username")) {
    options.output.clear();
  }
  return Error();
}

bool Model::needsStepValidation(std::string_view key, std::string_view text) const {
  if (key == "context" || key == "role" || key == "clusterrole") {
    return true;
  }
  if (key == "grant-kind") {
    return (action == Action::Grant || action == Action::Replace) && text == "Role";
  }
  if (key == "role-namespace") {
    // Only the namespace this issuance creates needs no check, and only for
    // a ClusterRole.
    Expected<std::vector<std::string>> names = parseNamespaces(text);
    return !(names && issueAllowsPendingNamespace() &&
             std::all_of(names->begin(), names->end(),
                         [&](const std::string& n) { return n == pendingNamespace; }));
  }
  if (key == "username") {
    return action == Action::Revoke;
  }
  if (key == "namespace") {
    return action != Action::Issue;
  }
  if (key == "operation-namespace") {
    return !text.empty();
  }
  return false;
}

term::Cmd Model::focus() {
  resetValidation();
  screen = Screen::Form;
  scroll = 0;
  clearMessage();
  clearFetchError();
  selected = -1;
  loading = false;
  ++generation;
  const std::optional<Field> f = focusedField();
  resizeInput();
  input.SetPlaceholder(text("input.placeholder"));
  if (!f) {
    return {};
  }
  input.SetValue(value(f->key));
  if (f->key == "output" && input.Value().empty()) {
    Expected<std::string> where = issueNames && !issueNames->empty()
                                      ? service::DefaultOutputDirectory()
                                      : service::DefaultOutputPath(options.username, clusterName);
    if (!where) {
      setPlainMessage(where.error().Message());
    }
  }
  if (multiNamespaceField()) {
    namespaceChecked = grantNamespaces();
    input.Reset();
  }
  input.CursorEnd();
  input.Focus();
  suggestions = f->choices;
  pickerBrowsing = false;
  syncSelection();
  static const std::vector<std::string_view> kLoaded = {
      "context",        "namespace",           "username",  "clusterrole", "role",         "server",
      "role-namespace", "operation-namespace", "api-group", "resource",    "resource-name"};
  if (std::find(kLoaded.begin(), kLoaded.end(), f->key) != kLoaded.end()) {
    loading = true;
    return withSpinner(loadSuggestions(f->key));
  }
  return {};
}

term::Cmd Model::advanceField() {
  const std::optional<Field> f = focusedField();
  if (issuing(*this) && options.grants && f && f->key == "username") {
    step = 3;
    busy = true;
    return withSpinner(loadIssueAccess());
  }
  ++step;
  if (step < static_cast<int>(fields().size())) {
    return focus();
  }
  loading = false;
  if (action == Action::List) {
    screen = Screen::List;
    busy = true;
    clearMessage();
    return withSpinner(loadAccounts());
  }
  if (action == Action::Issue) {
    if (Error err = options.Validate()) {
      --step;
      setMessage([err](const Model& m) { return m.validationDescription(err); });
      return {};
    }
    if (issueNames && !issueNames->empty()) {
      --step;
      screen = Screen::BatchCheck;
      busy = true;
      return withSpinner(planBatch({}, batchInputs()));
    }
    return {};
  }
  if (isAccessForm(action)) {
    return finishAccessForm();
  }
  screen = Screen::Summary;
  scroll = 0;
  clearMessage();
  return {};
}

term::Cmd Model::stepValidated(const StepValidatedMsg& msg) {
  const std::optional<Field> f = focusedField();
  std::string current = input.Value();
  current.erase(0, current.find_first_not_of(" \t\r\n"));
  current.erase(current.find_last_not_of(" \t\r\n") + 1);
  if (!validatingStep || msg.id != stepValidationID || screen != Screen::Form || !f || msg.key != f->key ||
      msg.value != current) {
    return {};
  }
  validatingStep = false;
  if (msg.err) {
    const std::string v = msg.value;
    const Error err = msg.err;
    setMessage(
        [v, err](const Model& m) { return m.text("step.validation_failed", v, m.errorDescription(err)); });
    return {};
  }
  Model saved = *this;
  if (Error err = saved.save(msg.key, msg.value)) {
    setMessage([err](const Model& m) { return m.validationDescription(err); });
    return {};
  }
  *this = std::move(saved);
  if (msg.key == "context") {
    clusterName = msg.clusterName;
    operator_ = msg.operator_;
    operatorUnavailable = false;
    resizeInput();
  }
  return advanceField();
}

}  // namespace tessary::tui
