// The batch review and the batch results.
#include <algorithm>
#include <filesystem>

#include "service/issue/revoke_command.h"
#include "term/border.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

std::string clean(std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); }

std::string baseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

std::string directoryOf(const std::string& file) {
  const std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

int countStatus(const std::vector<BatchIssueRow>& rows, std::string_view status) {
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [&](const BatchIssueRow& r) { return r.Status == status; }));
}

}  // namespace

std::string Model::batchProgress() const {
  return text("batch.progress", countStatus(batchRows, "success"), static_cast<int>(batchRows.size()),
              countStatus(batchRows, "failed") + countStatus(batchRows, "attention"));
}

std::string Model::batchReviewView(int width, int height) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  if (!message.empty()) {
    lines.push_back(label(wrapped(message, w), t.warning));
    lines.push_back("");
  }
  lines.push_back(
      heading(wrapped(visualText("batch.review_title", countStatus(batchRows, "pending")), w), t.text));
  const std::string context = contextName.empty() ? text("context.current") : contextName;
  lines.push_back(wrapped(clean(context + " · " + options.namespace_name + " · " + options.duration), w));
  lines.push_back(wrapped(
      clean((options.server.empty() ? std::string("—") : options.server) +
            " · TLS: " + choiceLabel("tls", options.insecure ? "insecure-skip-tls-verify" : "embed-ca")),
      w));
  lines.push_back("");
  lines.push_back(heading(wrapped(visualText("batch.shared_label"), w), t.accent));
  lines.push_back(wrapped(sharedGrantText(), w));
  lines.push_back("");
  lines.push_back(heading(wrapped(visualText("batch.files"), w), t.accent));
  const int count = static_cast<int>(batchRows.size());
  if (count > 0) {
    lines.push_back(label(wrapped(clean(directoryOf(batchRows.front().Entry.options.output)), w), t.muted));
    const int cursor = std::clamp(batchMenu, 0, count - 1);
    const int visible = std::max(height - 17, 1);
    const int first = std::max(batchMenu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const BatchIssueRow& r = batchRows[static_cast<std::size_t>(i)];
      const std::string status = r.Status == "pending" ? text(r.Entry.existing ? "batch.reuse" : "batch.new")
                                                       : visualText("batch.status." + r.Status);
      const std::string row = (i == cursor ? "› " : "  ") + clean(r.Entry.options.username) + " [" + status +
                              "]  " + clean(baseName(r.Entry.options.output));
      lines.push_back(i == cursor ? label(wrapped(row, w), t.accent) : wrapped(row, w));
    }
    const BatchIssueRow& selectedRow = batchRows[static_cast<std::size_t>(cursor)];
    lines.push_back("");
    lines.push_back(
        heading(wrapped(text("batch.existing_for", clean(selectedRow.Entry.options.username)), w), t.muted));
    if (selectedRow.Entry.access.grants.empty()) {
      lines.push_back(wrapped(text("batch.existing_empty"), w));
    } else {
      for (const service::Grant& g : selectedRow.Entry.access.grants) {
        lines.push_back(wrapped(grantDescription(g.spec), w));
      }
    }
  }
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  const bool admin = std::any_of(grants.begin(), grants.end(), [](const service::GrantSpec& g) {
    return g.scope == "cluster" && g.role_name == "cluster-admin";
  });
  if (admin || options.insecure) {
    lines.push_back("");
  }
  if (admin) {
    lines.push_back(label(wrapped(text("warning.admin"), w), t.warning));
  }
  if (options.insecure) {
    lines.push_back(label(wrapped(text("warning.tls"), w), t.warning));
  }
  lines.push_back("");
  lines.push_back(wrapped(text("batch.stop_hint"), w));
  std::string body = joinLines(lines) + bodyActions(w);
  if (!body.empty() && body.back() == '\n') {
    body.pop_back();
  }
  return term::Style()
      .Width(std::max(width, 1))
      .Padding(0, 2)
      .BorderStyle(term::RoundedBorder())
      .BorderForeground(t.accent)
      .Render(body);
}

std::string Model::batchResultView(int width, int height) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  if (batchRunning) {
    const std::string frame(spinner.Frame());
    lines.push_back(heading(
        frame + " " + wrapped(text("batch.running"), std::max(w - term::StringWidth(frame) - 1, 1)), t.text));
  } else {
    lines.push_back(heading(wrapped(visualText("batch.result_title"), w), t.text));
  }
  lines.push_back(wrapped(batchProgress(), w));
  lines.push_back("");
  const int count = static_cast<int>(batchRows.size());
  if (count > 0) {
    lines.push_back(label(wrapped(clean(directoryOf(batchRows.front().Entry.options.output)), w), t.muted));
    const int cursor = std::clamp(batchMenu, 0, count - 1);
    const int revealed = revealRow();
    const int visible = std::max(height - 14, 1);
    const int first = std::max(batchMenu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const BatchIssueRow& r = batchRows[static_cast<std::size_t>(i)];
      const std::string row = (i == cursor ? "› " : "  ") + visualText("batch.status." + r.Status) + "  " +
                              clean(r.Entry.options.username) + "  " +
                              clean(baseName(r.Entry.options.output));
      if (i == revealed) {
        lines.push_back(
            term::Style().Bold().Foreground(t.accent).Background(t.accentSoft).Render(wrapped(row, w)));
      } else {
        lines.push_back(wrapped(row, w));
      }
    }
    const BatchIssueRow& selectedRow = batchRows[static_cast<std::size_t>(cursor)];
    if (!selectedRow.Result.output.empty()) {
      lines.push_back(credentialPathLine(selectedRow.Result.output, true, w));
    } else {
      lines.push_back(credentialPathLine(selectedRow.Entry.options.output, false, w));
    }
    if (!message.empty()) {
      lines.push_back(label(wrapped(message, w), t.warning));
    }
    std::string actions = bodyActions(w);
    while (!actions.empty() && actions.back() == '\n') {
      actions.pop_back();
    }
    if (const std::size_t start = actions.find_first_not_of('\n'); start != std::string::npos) {
      lines.push_back("");
      lines.push_back(actions.substr(start));
    }
    const std::string& status = selectedRow.Status;
    if (status == "attention") {
      lines.push_back("");
      lines.push_back(label(wrapped(text("batch.attention_hint"), w), t.warning));
    }
    if (status == "success" || status == "failed" || status == "attention") {
      lines.push_back("");
      lines.push_back(
          issueResultView(std::max(w, 10), selectedRow.Result, static_cast<bool>(selectedRow.Err),
                          selectedRow.Err ? errorDescription(selectedRow.Err) : std::string(),
                          service::RevokeCommand(path, contextName, selectedRow.Entry.options.namespace_name,
                                                 selectedRow.Entry.options.username)));
    }
  } else if (!message.empty()) {
    lines.push_back(label(wrapped(message, w), t.warning));
  }
  return box(joinLines(lines), width, false, t);
}

namespace {

bool previewReached(const Model& m, std::string_view key) {
  const std::vector<Field> list = m.fields();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].key == key) {
      return m.screen != Screen::Form || m.step >= static_cast<int>(i);
    }
  }
  return false;
}

}  // namespace

std::string Model::batchPreviewColumn(int w) const {
  const Theme t = palette();
  std::vector<std::string> lines = {heading(wrapped(visualText("preview.request"), w), t.muted), "",
                                    heading(wrapped(actionTitle(action), w), t.text), ""};
  const auto pair = [&](std::string_view key, const std::string& value) {
    if (value.empty()) {
      return;
    }
    lines.push_back(label(wrapped(text(key), w), t.muted));
    lines.push_back(wrapped(value, w));
    lines.push_back("");
  };
  // What is typed but not yet accepted shows as if it were.
  Model scratch = *this;
  const std::optional<Field> f = screen == Screen::Form ? focusedField() : std::nullopt;
  if (f) {
    std::string typed = input.Value();
    typed.erase(0, typed.find_first_not_of(" \t\r\n"));
    typed.erase(typed.find_last_not_of(" \t\r\n") + 1);
    if (f->custom && typed.empty() && f->key != "context") {
      lines.push_back(wrapped(text("preview.awaiting", f->title), w));
      return joinLines(lines);
    }
    if (Error err = scratch.save(f->key, typed)) {
      lines.push_back(label(wrapped(validationDescription(err), w), t.warning));
      return joinLines(lines);
    }
  }
  pair("nav.context", scratch.contextName.empty() ? text("context.current") : clean(scratch.contextName));
  std::string names;
  for (const std::string& n : scratch.issueNames.value_or(std::vector<std::string>())) {
    names += (names.empty() ? "" : ", ") + n;
  }
  pair("batch.accounts_label", clean(names));
  pair("field.namespace", clean(scratch.options.namespace_name));
  if (previewReached(scratch, "duration")) {
    pair("batch.shared_label", scratch.sharedGrantText());
    pair("summary.duration", clean(scratch.options.duration));
  }
  if (previewReached(scratch, "output")) {
    std::string files;
    for (const service::Options& o : scratch.batchInputs()) {
      files += (files.empty() ? "" : "\n") + clean(o.output);
    }
    pair("batch.files", files);
  }
  lines.push_back(wrapped(text("batch.shared_hint"), w));
  return joinLines(lines);
}

}  // namespace tessary::tui
