// Choosing another kubeconfig file for this session: its keys and its body.
#include "term/key.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {

term::Cmd Model::openKubeconfig(Screen parent, const Error& err) {
  kubeconfigParent = parent;
  screen = Screen::Kubeconfig;
  ++generation;
  loading = false;
  scroll = 0;
  input.SetPlaceholder("~/.kube/config");
  input.SetValue(path);
  input.CursorEnd();
  if (err) {
    setErrorMessage("kubeconfig.error", err);
  } else {
    clearMessage();
  }
  return {};
}

term::Cmd Model::kubeconfigKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (name == "enter") {
    std::string chosen = input.Value();
    chosen.erase(0, chosen.find_first_not_of(" \t"));
    chosen.erase(chosen.find_last_not_of(" \t") + 1);
    if (chosen.empty()) {
      setMessage([](const Model& m) { return m.text("kubeconfig.path_required"); });
      return {};
    }
    path = chosen;
    contextName.clear();
    operator_.reset();
    operatorUnavailable = false;
    step = 0;
    if (kubeconfigParent == Screen::Form || action != Action::None) {
      // focus() moves the generation on; the operator command must capture
      // the new one or its answer is dropped as stale.
      term::Cmd focused = focus();
      term::Cmd operatorInfo = loadOperator();
      return term::Batch(std::move(focused), std::move(operatorInfo));
    }
    screen = Screen::Home;
    return loadOperator();
  }
  if (name == "esc") {
    if (kubeconfigParent == Screen::Form) {
      return focus();
    }
    screen = Screen::Home;
    clearMessage();
    scroll = 0;
    return {};
  }
  return updateKubeconfigInput(key);
}

term::Cmd Model::updateKubeconfigInput(const term::Msg& msg) { return input.Update(msg); }

term::Cmd Model::kubeconfigLoaded(const kubeconfigLoadedMsg& msg) {
  if (msg.generation != generation) {
    return {};
  }
  if (msg.err) {
    setErrorMessage("kubeconfig.error", msg.err);
  }
  return {};
}

std::string Model::kubeconfigView(int w) const {
  const theme t = palette();
  std::string out = heading(wrapped(text("kubeconfig.title"), w), t.text) + "\n" +
                    label(wrapped(text("kubeconfig.hint"), w), t.muted) + "\n\n" + input.View();
  if (!message.empty()) {
    out += "\n\n" + label(wrapped(message, w), t.danger);
  }
  return out;
}

}  // namespace tessary::tui
