// The candidates of the focused field: filtered by what was typed, walked
// with the arrow keys without losing the typed query, completed with Tab.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int positionOf(const std::vector<std::string>& list, std::string_view text) {
  auto it = std::find(list.begin(), list.end(), text);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

std::vector<std::string> filter(const std::vector<std::string>& list, std::string_view query) {
  const std::string q = lower(query);
  std::vector<std::string> out;
  for (const std::string& entry : list) {
    const std::string e = lower(entry);
    std::size_t at = 0;
    bool match = true;
    for (char c : q) {
      at = e.find(c, at);
      if (at == std::string::npos) {
        match = false;
        break;
      }
      ++at;
    }
    if (match) {
      out.push_back(entry);
    }
  }
  return out;
}

std::vector<std::string> Model::candidates() const {
  const std::optional<field> f = focusedField();
  if (!f || !f->custom) {
    return suggestions;
  }
  const std::string& text = input.Value();
  if (pickerBrowsing && text == pickerValue) {
    return pickerAll ? suggestions : filter(suggestions, pickerQuery);
  }
  if (text == value(f->key)) {
    return suggestions;
  }
  return filter(suggestions, text);
}

void Model::syncSelection() { selected = positionOf(candidates(), input.Value()); }

void Model::movePicker(int delta) {
  const std::vector<std::string> list = candidates();
  if (list.empty()) {
    selected = -1;
    return;
  }
  const int i = positionOf(list, input.Value());
  const int last = static_cast<int>(list.size()) - 1;
  chooseCandidate(i < 0 ? (delta < 0 ? last : 0) : std::clamp(i + delta, 0, last));
}

void Model::chooseCandidate(int index) {
  resetValidation();
  const std::vector<std::string> list = candidates();
  if (index < 0 || index >= static_cast<int>(list.size())) {
    return;
  }
  if (!pickerBrowsing || input.Value() != pickerValue) {
    pickerQuery = input.Value();
    const std::optional<field> f = focusedField();
    pickerAll = f && pickerQuery == value(f->key);
  }
  pickerBrowsing = true;
  pickerValue = list[static_cast<std::size_t>(index)];
  input.SetValue(pickerValue);
  input.CursorEnd();
  selected = index;
}

// The multi-namespace picker belongs to the grant forms of the access
// workspace; no form of this build has one.
bool Model::multiNamespaceField() const { return false; }

void Model::toggleNamespace() {}

Expected<std::string> Model::namespaceValue() const { return input.Value(); }

}  // namespace tessary::tui
