// The permission check form of the access workspace: one API operation,
// checked against the account's current grants without performing it.
#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::openCheckForm() {
  action = Action::Check;
  // The form edits the operation the last result is shown with; a result
  // left beside an operation it was not given for would answer the wrong
  // question.
  checkResult.clear();
  checkResultLocales = LocalizedText();
  operation = service::Operation{"", "", "pods", "get", ""};
  if (const std::optional<AccessRow> row = selectedAccessRow()) {
    operation.namespace_name = row->spec.scope == "cluster" ? "" : row->spec.namespace_name;
  }
  step = 0;
  return focus();
}

std::vector<Field> Model::checkFields() const {
  return {
      {"operation-namespace", text("field.optional_namespace"), text("hint.optional_namespace"), {}, true},
      {"api-group", text("field.api_group"), text("hint.api_group"), {}, true},
      {"resource", text("field.resource"), text("hint.resource"), {}, true},
      {"verb",
       text("field.verb"),
       text("hint.verb"),
       {"get", "list", "watch", "create", "update", "patch", "delete", "deletecollection"},
       true},
      {"resource-name", text("field.resource_name"), text("hint.resource_name"), {}, true},
  };
}

std::string Model::checkFieldValue(std::string_view key) const {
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

Error Model::saveCheckField(std::string_view key, std::string_view t) {
  if (key == "verb") {
    if (t.empty()) {
      return inputError("error.operation");
    }
    operation.verb = std::string(t);
  } else if (key == "resource") {
    if (t.empty()) {
      return inputError("error.resource");
    }
    operation.resource = std::string(t);
  } else if (key == "api-group") {
    operation.group = std::string(t);
  } else if (key == "resource-name") {
    operation.name = std::string(t);
  } else if (key == "operation-namespace") {
    if (!t.empty()) {
      if (Error err = validateName(t)) {
        return err;
      }
    }
    operation.namespace_name = std::string(t);
  }
  return Error();
}

term::Cmd Model::finishCheckForm() {
  if (Error err = operation.Validate()) {
    --step;
    setMessage([err](const Model& m) { return m.validationDescription(err); });
    return {};
  }
  action = Action::Access;
  screen = Screen::Access;
  scroll = 0;
  busy = true;
  ++accessGeneration;
  return withSpinner(checkAccess());
}

}  // namespace tessary::tui
