// Choosing another kubeconfig file for this session: its keys, path
// completion, loading the file off the update loop and its body. The choice
// lives in the model only; the environment and the files stay unchanged.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/format.h"
#include "core/unicode_text.h"
#include "service/service.h"
#include "term/key.h"
#include "term/truncate.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// The typed path with a leading "~" made the home directory.
Expected<std::string> expandKubeconfigPath(std::string_view typed) {
  const std::string t = std::string(TrimAsciiSpace(typed));
  const bool home = t == "~" || t.starts_with("~/") || t.starts_with("~\\");
  if (!home) {
    return t;
  }
  const char* dir = std::getenv("HOME");
  if (dir == nullptr || *dir == '\0') {
    return Error::New("expand ~: HOME is not set");
  }
  if (t == "~") {
    return std::string(dir);
  }
  std::string joined = (std::filesystem::path(dir) / t.substr(2)).lexically_normal().string();
  // The join keeps no trailing separator, as a cleaned path has none.
  while (joined.size() > 1 && joined.back() == '/') {
    joined.pop_back();
  }
  return joined;
}

// The longest common prefix of the texts, compared by whole code points.
std::string commonPrefix(const std::vector<std::string>& texts) {
  const std::string& first = texts.front();
  std::size_t end = 0;
  while (end < first.size()) {
    const auto lead = static_cast<unsigned char>(first[end]);
    const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string_view unit = std::string_view(first).substr(end, len);
    const bool shared = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return std::string_view(t).substr(std::min(end, t.size()), len) == unit;
    });
    if (!shared) {
      break;
    }
    end += unit.size();
  }
  return first.substr(0, end);
}

}  // namespace

term::Cmd Model::openKubeconfig(Screen parent, const Error& err) {
  screen = Screen::Kubeconfig;
  kubeconfigParent = parent;
  ++generation;
  resetValidation();
  loading = false;
  scroll = 0;
  if (err) {
    setErrorMessage("kubeconfig.error", err);
  } else {
    clearMessage();
  }
  input.SetPlaceholder("~/.kube/config");
  input.SetValue(path);
  input.CursorEnd();
  input.Focus();
  return {};
}

term::Cmd Model::kubeconfigKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "esc") {
    ++generation;
    loading = false;
    if (kubeconfigParent == Screen::Form) {
      return focus();
    }
    screen = Screen::Home;
    scroll = 0;
    clearMessage();
    return {};
  }
  if (name == "tab") {
    completeKubeconfigPath();
    return {};
  }
  if (name == "enter") {
    if (loading) {
      return {};
    }
    if (TrimAsciiSpace(input.Value()).empty()) {
      setMessage([](const Model& m) { return m.text("kubeconfig.path_required"); });
      return {};
    }
    loading = true;
    ++generation;
    clearMessage();
    return withSpinner(loadKubeconfig(input.Value()));
  }
  return updateKubeconfigInput(key);
}

term::Cmd Model::updateKubeconfigInput(const term::Msg& msg) {
  const std::string before = input.Value();
  term::Cmd cmd = input.Update(msg);
  if (input.Value() != before) {
    ++generation;
    loading = false;
    clearMessage();
  }
  return cmd;
}

term::Cmd Model::loadKubeconfig(const std::string& typed) const {
  return [typed, gen = generation](const Context&) -> term::Msg {
    KubeconfigLoadedMsg msg;
    msg.generation = gen;
    Expected<std::string> expanded = expandKubeconfigPath(typed);
    if (!expanded) {
      msg.err = expanded.error();
      return msg;
    }
    msg.path = *expanded;
    struct stat st {};
    if (::stat(msg.path.c_str(), &st) != 0) {
      msg.err = Error::New(Sprintf("stat %s: %s", msg.path, std::strerror(errno)));
      return msg;
    }
    if (!S_ISREG(st.st_mode)) {
      msg.err = Error::New(Sprintf("%s: not a regular file", msg.path));
      return msg;
    }
    Expected<service::ContextList> list = service::Contexts(msg.path);
    if (!list) {
      msg.err = list.error();
      return msg;
    }
    msg.names = list->names;
    std::sort(msg.names.begin(), msg.names.end());
    msg.current = list->current;
    return msg;
  };
}

term::Cmd Model::kubeconfigLoaded(const KubeconfigLoadedMsg& msg) {
  if (screen != Screen::Kubeconfig || msg.generation != generation) {
    return {};
  }
  loading = false;
  if (msg.err) {
    setErrorMessage("kubeconfig.error", msg.err);
    return {};
  }
  if (msg.names.empty()) {
    setMessage([](const Model& m) { return m.text("kubeconfig.empty"); });
    return {};
  }
  path = msg.path;
  contextName.clear();
  clusterName.clear();
  operator_.reset();
  operatorUnavailable = false;
  options = initialOptions();
  if (action == Action::Issue) {
    startIssue();
  }
  step = 0;
  (void)focus();
  loading = false;
  suggestions = msg.names;
  input.SetValue(msg.current);
  input.CursorEnd();
  syncSelection();
  return loadOperator();
}

void Model::completeKubeconfigPath() {
  Expected<std::string> expanded = expandKubeconfigPath(input.Value());
  if (!expanded) {
    setErrorMessage("kubeconfig.error", expanded.error());
    return;
  }
  const std::size_t slash = expanded->rfind('/');
  const std::string dirPart = slash == std::string::npos ? std::string() : expanded->substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? *expanded : expanded->substr(slash + 1);
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;
  std::filesystem::directory_iterator it(
      dirPart.empty() ? std::filesystem::path(".") : std::filesystem::path(dirPart), ec);
  if (ec) {
    const Error err = Error::New(Sprintf("open %s: %s", dirPart.empty() ? "." : dirPart, ec.message()));
    setErrorMessage("kubeconfig.error", err);
    return;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) {
      break;
    }
    const std::string entry = it->path().filename().string();
    if (entry.starts_with(prefix)) {
      std::error_code dirErr;
      entries.emplace_back(entry, it->is_directory(dirErr));
    }
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> candidates;
  for (const auto& [entry, isDir] : entries) {
    candidates.push_back(dirPart + entry + (isDir ? "/" : ""));
  }
  if (candidates.empty()) {
    setMessage([](const Model& m) { return m.text("kubeconfig.no_match"); });
    return;
  }
  input.SetValue(commonPrefix(candidates));
  input.CursorEnd();
  ++generation;
  loading = false;
  if (candidates.size() == 1) {
    clearMessage();
    return;
  }
  std::string list;
  for (const std::string& c : candidates) {
    list += (list.empty() ? "" : "\n") + c;
  }
  setMessage([list](const Model& m) { return m.text("kubeconfig.matches", list); });
}

std::string Model::kubeconfigView(int width) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  lines.push_back(heading(wrapped(text("kubeconfig.title"), w), t.accent));
  lines.push_back("");
  // The input scrolls within the box rather than being cut at its edge.
  term::TextInput sized = input;
  sized.SetWidth(std::max(w - 3, 1));
  std::string field = sized.View();
  field.erase(std::remove(field.begin(), field.end(), '\0'), field.end());
  lines.push_back(term::Truncate(field, w, ""));
  lines.push_back("");
  lines.push_back(wrapped(text("kubeconfig.keys"), w));
  if (loading) {
    lines.push_back(wrapped(text("picker.status_loading"), w));
  }
  if (!message.empty()) {
    lines.push_back("");
    lines.push_back(label(wrapped(message, w), t.warning));
  }
  lines.push_back("");
  lines.push_back(wrapped(text("kubeconfig.hint"), w));
  lines.push_back("");
  lines.push_back(wrapped(text("kubeconfig.source", kubeconfigSource()), w));
  return box(joinLines(lines), width, true, t);
}

}  // namespace tessary::tui
