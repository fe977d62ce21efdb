/*
 * Creates the model with its defaults and drives it: Init asks for the background colour and loads
 * the operator, then Update turns each message into a new model and a command. ContentSize derives
 * the body area from the terminal size, and ResizeInput fits the input into it. In NewWithLocale
 * the locale must be set before the placeholder text is looked up.
 */
#include "tui/model.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "term/style.h"

namespace tessary::tui {

service::Options InitialOptions() {
  service::Options o;
  o.namespace_name = "tessary-users";
  o.duration = "24h";
  o.mode = std::string(service::kModeCluster);
  o.role_name = "cluster-admin";
  return o;
}

service::Time SystemNow() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

Model NewWithLocale(std::string path, i18n::Locale locale) {
  Model m;
  m.path = std::move(path);
  m.locale = std::move(locale);
  m.options = InitialOptions();
  m.input.SetPrompt("› ");
  m.input.SetPlaceholder(m.Text("input.placeholder"));
  m.input.SetCharLimit(term::TextInput::kDefaultCharLimit);
  m.ConfigureTheme();
  m.ResizeInput();
  return m;
}

term::Cmd Model::Init() const { return term::Batch(term::RequestBackgroundColor(), LoadOperator()); }

// Handle works on a copy, so the caller's model stays unchanged and the returned one has to
// replace it.
std::pair<Model, term::Cmd> Model::Update(const term::Msg& msg) const {
  Model next = *this;
  term::Cmd cmd = next.Handle(msg);
  return {std::move(next), std::move(cmd)};
}

void Model::ConfigureTheme() {
  const Theme t = Palette();
  input.SetPromptStyle(term::Style().Foreground(t.accent));
  input.SetTextStyle(term::Style().Foreground(t.text));
  input.SetPlaceholderStyle(term::Style().Foreground(t.muted));
  input.SetCursorStyle(term::Style().Reverse().Foreground(t.accent));
  spinner.SetStyle(term::Style().Foreground(t.accent));
}

std::pair<int, int> Model::ContentSize() const {
  const int w = std::clamp(width - 4, 1, 144);
  const int lines = static_cast<int>(OperatorLines(w).size() + WorkflowLines(w).size());
  // The header lines are counted at the clamped width, and eight more rows are held back; a tiny
  // terminal still gets one row.
  return {w, std::max(height - lines - 8, 1)};
}

void Model::ResizeInput() {
  const auto [w, h] = ContentSize();
  int cells = w - 10;
  // A large area gives up 64 more cells: 120 by 30 leaves 46 for the input, while a width of 100
  // leaves 90.
  if (w >= 112 && h >= 24) {
    cells -= 64;
  }
  input.SetWidth(std::max(cells, 1));
}

// Typed text names itself; a space or a key without text takes its name from String().
std::string KeyName(const term::Key& key) {
  if (key.text.empty() || key.text == " ") {
    return key.String();
  }
  return key.text;
}

}  // namespace tessary::tui
