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
Expected<std::string> ExpandKubeconfigPath(std::string_view typed) {
  const std::string t = std::string(TrimAsciiSpace(typed));
  // Only "~" alone or followed by a separator is expanded. A form such as "~name" is returned as
  // typed, apart from the trimmed spaces.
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
  // substr(2) drops the tilde and its separator; joining with the separator kept would make the
  // right side absolute and discard the home directory. With HOME=/home/u, "~/a/../b" becomes
  // "/home/u/b".
  std::string joined = (std::filesystem::path(dir) / t.substr(2)).lexically_normal().string();
  // The join keeps no trailing separator, as a cleaned path has none.
  while (joined.size() > 1 && joined.back() == '/') {
    joined.pop_back();
  }
  return joined;
}

// The longest common prefix of the texts, compared by whole code points.
std::string CommonPrefix(const std::vector<std::string>& texts) {
  // The list must not be empty. CompleteKubeconfigPath returns earlier when it has no candidates.
  const std::string& first = texts.front();
  std::size_t end = 0;
  while (end < first.size()) {
    const auto lead = static_cast<unsigned char>(first[end]);
    // The lead byte gives the length of the code point: 0xC3 means two bytes. A stray continuation
    // byte counts as one, so the loop still advances.
    const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::string_view unit = std::string_view(first).substr(end, len);
    const bool shared = std::all_of(texts.begin(), texts.end(), [&](const std::string& t) {
      // A text shorter than end would make substr throw, so the start is capped at its size. It
      // then yields an empty view, which differs from the unit and ends the prefix.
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

term::Cmd Model::OpenKubeconfig(Screen parent, const Error& err) {
  screen = Screen::kKubeconfig;
  kubeconfig_parent = parent;
  // Raising generation makes KubeconfigLoaded ignore the result of any load started earlier.
  ++generation;
  ResetValidation();
  loading = false;
  scroll = 0;
  if (err) {
    SetErrorMessage("kubeconfig.error", err);
  } else {
    ClearMessage();
  }
  input.SetPlaceholder("~/.kube/config");
  input.SetValue(path);
  input.CursorEnd();
  input.Focus();
  return {};
}

term::Cmd Model::KubeconfigKey(const term::Key& key) {
  const std::string name = KeyName(key);
  if (name == "esc") {
    // Leaving also invalidates a running load, so a late result can't change the session's file.
    ++generation;
    loading = false;
    if (kubeconfig_parent == Screen::kForm) {
      return Focus();
    }
    screen = Screen::kHome;
    scroll = 0;
    ClearMessage();
    return {};
  }
  if (name == "tab") {
    CompleteKubeconfigPath();
    return {};
  }
  if (name == "enter") {
    if (loading) {
      return {};
    }
    if (TrimAsciiSpace(input.Value()).empty()) {
      SetMessage([](const Model& m) { return m.Text("kubeconfig.path_required"); });
      return {};
    }
    loading = true;
    // The number must be raised before LoadKubeconfig is called, because that call captures it for
    // the reply.
    ++generation;
    ClearMessage();
    return WithSpinner(LoadKubeconfig(input.Value()));
  }
  return UpdateKubeconfigInput(key);
}

term::Cmd Model::UpdateKubeconfigInput(const term::Msg& msg) {
  const std::string before = input.Value();
  term::Cmd cmd = input.Update(msg);
  // Only a changed text cancels a running load; moving the cursor leaves it going.
  if (input.Value() != before) {
    ++generation;
    loading = false;
    ClearMessage();
  }
  return cmd;
}

term::Cmd Model::LoadKubeconfig(const std::string& typed) const {
  // The command captures the typed text and the generation by value and never touches the model.
  // Everything it finds, errors included, travels back in the message.
  return [typed, gen = generation](const Context&) -> term::Msg {
    KubeconfigLoadedMsg msg;
    msg.generation = gen;
    Expected<std::string> expanded = ExpandKubeconfigPath(typed);
    if (!expanded) {
      msg.err = expanded.error();
      return msg;
    }
    msg.path = *expanded;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted, while directories and
    // devices are refused by the next check.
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

term::Cmd Model::KubeconfigLoaded(const KubeconfigLoadedMsg& msg) {
  // A result is dropped when the user has left this screen, edited the path or started another
  // load since.
  if (screen != Screen::kKubeconfig || msg.generation != generation) {
    return {};
  }
  loading = false;
  if (msg.err) {
    SetErrorMessage("kubeconfig.error", msg.err);
    return {};
  }
  if (msg.names.empty()) {
    SetMessage([](const Model& m) { return m.Text("kubeconfig.empty"); });
    return {};
  }
  // From here on the file is accepted. Until this point a failed or empty load leaves the previous
  // path, context and options in place.
  path = msg.path;
  context_name.clear();
  cluster_name.clear();
  // The operator state belonged to the previous file and context, so it is cleared here and loaded
  // again at the end.
  operator_.reset();
  operator_unavailable = false;
  options = InitialOptions();
  if (action == Action::kIssue) {
    StartIssue();
  }
  step = 0;
  (void)Focus();
  loading = false;
  suggestions = msg.names;
  input.SetValue(msg.current);
  input.CursorEnd();
  SyncSelection();
  return LoadOperator();
}

void Model::CompleteKubeconfigPath() {
  Expected<std::string> expanded = ExpandKubeconfigPath(input.Value());
  if (!expanded) {
    SetErrorMessage("kubeconfig.error", expanded.error());
    return;
  }
  const std::size_t slash = expanded->rfind('/');
  // Splits at the last slash: "/home/u/.ku" gives the directory "/home/u/" and the prefix ".ku".
  // Without a slash the current directory is searched.
  const std::string dirPart = slash == std::string::npos ? std::string() : expanded->substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? *expanded : expanded->substr(slash + 1);
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;
  std::filesystem::directory_iterator it(
      dirPart.empty() ? std::filesystem::path(".") : std::filesystem::path(dirPart), ec);
  if (ec) {
    const Error err = Error::New(Sprintf("open %s: %s", dirPart.empty() ? "." : dirPart, ec.message()));
    SetErrorMessage("kubeconfig.error", err);
    return;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) {
      break;
    }
    const std::string entry = it->path().filename().string();
    // An empty prefix matches every entry, so a path ending in a slash lists the whole directory.
    if (entry.starts_with(prefix)) {
      std::error_code dirErr;
      // If the type can't be read, is_directory returns false and the entry is offered as a file.
      entries.emplace_back(entry, it->is_directory(dirErr));
    }
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> candidates;
  candidates.reserve(entries.size());
  for (const auto& [entry, isDir] : entries) {
    // The slash after a directory lets the next Tab go on inside it.
    candidates.push_back(dirPart + entry + (isDir ? "/" : ""));
  }
  if (candidates.empty()) {
    SetMessage([](const Model& m) { return m.Text("kubeconfig.no_match"); });
    return;
  }
  // With "config" and "config-dev" the input becomes "config", and both are listed below it. A
  // single match is filled in whole.
  input.SetValue(CommonPrefix(candidates));
  input.CursorEnd();
  ++generation;
  loading = false;
  if (candidates.size() == 1) {
    ClearMessage();
    return;
  }
  std::string list;
  for (const std::string& c : candidates) {
    list += (list.empty() ? "" : "\n") + c;
  }
  SetMessage([list](const Model& m) { return m.Text("kubeconfig.matches", list); });
}

std::string Model::KubeconfigView(int width) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  lines.push_back(Heading(Wrapped(Text("kubeconfig.title"), w), t.accent));
  lines.emplace_back();
  // The input scrolls within the box rather than being cut at its edge.
  term::TextInput sized = input;
  sized.SetWidth(std::max(w - 3, 1));
  std::string field = sized.View();
  field.erase(std::remove(field.begin(), field.end(), '\0'), field.end());
  lines.push_back(term::Truncate(field, w, ""));
  lines.emplace_back();
  lines.push_back(Wrapped(Text("kubeconfig.keys"), w));
  if (loading) {
    lines.push_back(Wrapped(Text("picker.status_loading"), w));
  }
  if (!message.empty()) {
    lines.emplace_back();
    lines.push_back(Label(Wrapped(message, w), t.warning));
  }
  lines.emplace_back();
  lines.push_back(Wrapped(Text("kubeconfig.hint"), w));
  lines.emplace_back();
  lines.push_back(Wrapped(Text("kubeconfig.source", KubeconfigSource()), w));
  return Box(JoinLines(lines), width, true, t);
}

}  // namespace tessary::tui
