// The permission check form of the access workspace: one API operation,
// checked against the account's current grants without performing it.
#include "tui/model.h"

namespace tessary::tui {

// Fills, saves and submits the five-field form that edits `operation`, the state its methods
// share. Opening resets it to `get` on `pods`, in the selected row's namespace, or in none when
// that row is cluster-wide, and focuses the first field. Fields, values and saving are tied
// together by the key strings, so a key must be spelled alike in all three. Finishing validates
// the whole operation and hands over to CheckAccess, which takes its own copy.
term::Cmd Model::OpenCheckForm() {
  action = Action::kCheck;
  // The form edits the operation the last result is shown with; a result
  // left beside an operation it was not given for would answer the wrong
  // question.
  check_result.clear();
  check_result_locales = LocalizedText();
  operation = service::Operation{"", "", "pods", "get", ""};
  if (const std::optional<AccessRow> row = SelectedAccessRow()) {
    operation.namespace_name = row->spec.scope == "cluster" ? "" : row->spec.namespace_name;
  }
  step = 0;
  return Focus();
}

std::vector<Field> Model::CheckFields() const {
  return {
      {"operation-namespace", Text("field.optional_namespace"), Text("hint.optional_namespace"), {}, true},
      {"api-group", Text("field.api_group"), Text("hint.api_group"), {}, true},
      {"resource", Text("field.resource"), Text("hint.resource"), {}, true},
      {"verb",
       Text("field.verb"),
       Text("hint.verb"),
       {"get", "list", "watch", "create", "update", "patch", "delete", "deletecollection"},
       true},
      {"resource-name", Text("field.resource_name"), Text("hint.resource_name"), {}, true},
  };
}

std::string Model::CheckFieldValue(std::string_view key) const {
  if (key == "operation-namespace") {
    return operation.namespace_name;
  }
  if (key == "api-group") {
    return operation.group;
  }
  if (key == "resource") {
    return operation.resource;
  }
  if (key == "verb") {
    return operation.verb;
  }
  if (key == "resource-name") {
    return operation.name;
  }
  return "";
}

// Empty text is refused for the verb and the resource. An unknown key changes nothing and gives no
// error.
Error Model::SaveCheckField(std::string_view key, std::string_view t) {
  if (key == "verb") {
    if (t.empty()) {
      return InputError("error.operation");
    }
    operation.verb = std::string(t);
  } else if (key == "resource") {
    if (t.empty()) {
      return InputError("error.resource");
    }
    operation.resource = std::string(t);
  } else if (key == "api-group") {
    operation.group = std::string(t);
  } else if (key == "resource-name") {
    operation.name = std::string(t);
  } else if (key == "operation-namespace") {
    // The namespace is optional, so the name rule applies just to text that was entered.
    if (!t.empty()) {
      if (Error err = ValidateName(t)) {
        return err;
      }
    }
    operation.namespace_name = std::string(t);
  }
  return {};
}

term::Cmd Model::FinishCheckForm() {
  if (Error err = operation.Validate()) {
    // AdvanceField has already counted past the last field; going from 5 back to 4 returns to
    // `resource-name`.
    --step;
    SetMessage([err](const Model& m) { return m.ValidationDescription(err); });
    return {};
  }
  action = Action::kAccess;
  screen = Screen::kAccess;
  scroll = 0;
  busy = true;
  // Raised before CheckAccess copies it, so the answer carries the new number and differs from
  // replies to older requests.
  ++access_generation;
  return WithSpinner(CheckAccess());
}

}  // namespace tessary::tui
