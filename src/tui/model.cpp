#include "tui/model.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "term/style.h"

namespace tessary::tui {

service::Options initialOptions() {
  service::Options o;
  o.namespace_name = "tessary-users";
  o.duration = "24h";
  o.mode = std::string(service::kModeCluster);
  o.role_name = "cluster-admin";
  return o;
}

service::Time systemNow() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

Model NewWithLocale(std::string path, i18n::Locale locale) {
  Model m;
  m.path = std::move(path);
  m.locale = std::move(locale);
  m.options = initialOptions();
  m.input.SetPrompt("› ");
  m.input.SetPlaceholder(m.text("input.placeholder"));
  m.input.SetCharLimit(term::TextInput::kDefaultCharLimit);
  m.configureTheme();
  m.resizeInput();
  return m;
}

term::Cmd Model::Init() const { return term::Batch(term::RequestBackgroundColor(), loadOperator()); }

std::pair<Model, term::Cmd> Model::Update(const term::Msg& msg) const {
  Model next = *this;
  term::Cmd cmd = next.update(msg);
  return {std::move(next), std::move(cmd)};
}

void Model::configureTheme() {
  const Theme t = palette();
  input.SetPromptStyle(term::Style().Foreground(t.accent));
  input.SetTextStyle(term::Style().Foreground(t.text));
  input.SetPlaceholderStyle(term::Style().Foreground(t.muted));
  input.SetCursorStyle(term::Style().Reverse().Foreground(t.accent));
  spinner.SetStyle(term::Style().Foreground(t.accent));
}

std::pair<int, int> Model::contentSize() const {
  const int w = std::clamp(width - 4, 1, 144);
  const int lines = static_cast<int>(operatorLines(w).size() + workflowLines(w).size());
  return {w, std::max(height - lines - 8, 1)};
}

void Model::resizeInput() {
  const auto [w, h] = contentSize();
  int cells = w - 10;
  if (w >= 112 && h >= 24) {
    cells -= 64;
  }
  input.SetWidth(std::max(cells, 1));
}

std::string keyName(const term::Key& key) {
  if (key.text.empty() || key.text == " ") {
    return key.String();
  }
  return key.text;
}

}  // namespace tessary::tui
