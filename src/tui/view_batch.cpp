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

std::string Clean(std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); }

std::string BaseName(const std::string& file) { return std::filesystem::path(file).filename().string(); }

// The trailing slash marks the result as a directory, so out/alice.yaml gives "out/". The root's
// own slash is not doubled: /alice.yaml gives "/". A bare file name has no parent and gives an
// empty string.
std::string DirectoryOf(const std::string& file) {
  const std::string dir = std::filesystem::path(file).parent_path().string();
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

// Matches the status text exactly, so a status that no row carries counts as zero.
int CountStatus(const std::vector<BatchIssueRow>& rows, std::string_view status) {
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [&](const BatchIssueRow& r) { return r.status == status; }));
}

}  // namespace

// Failed and attention rows are added into one number, while pending rows show only in the total.
// With five rows, two successful, one failed, one needing attention and one pending, the text gets
// 2, 5 and 2.
std::string Model::BatchProgress() const {
  return Text("batch.progress", CountStatus(batch_rows, "success"), static_cast<int>(batch_rows.size()),
              CountStatus(batch_rows, "failed") + CountStatus(batch_rows, "attention"));
}

std::string Model::BatchReviewView(int width, int height) const {
  const Theme t = Palette();
  // The frame takes six cells: one border column and two cells of padding on each side. The floor
  // of 1 keeps the wrap width positive on a tiny terminal.
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  if (!message.empty()) {
    lines.push_back(Label(Wrapped(message, w), t.warning));
    lines.emplace_back();
  }
  // Counts only the rows still pending, so the number drops below the row count once some have
  // been handled.
  lines.push_back(
      Heading(Wrapped(VisualText("batch.review_title", CountStatus(batch_rows, "pending")), w), t.text));
  const std::string context = context_name.empty() ? Text("context.current") : context_name;
  lines.push_back(Wrapped(Clean(context + " · " + options.namespace_name + " · " + options.duration), w));
  lines.push_back(Wrapped(
      Clean((options.server.empty() ? std::string("—") : options.server) +
            " · TLS: " + ChoiceLabel("tls", options.insecure ? "insecure-skip-tls-verify" : "embed-ca")),
      w));
  lines.emplace_back();
  lines.push_back(Heading(Wrapped(VisualText("batch.shared_label"), w), t.accent));
  lines.push_back(Wrapped(SharedGrantText(), w));
  lines.emplace_back();
  lines.push_back(Heading(Wrapped(VisualText("batch.files"), w), t.accent));
  const int count = static_cast<int>(batch_rows.size());
  if (count > 0) {
    // The directory comes from the first row and is drawn once; the rows below carry only the file
    // name.
    lines.push_back(Label(Wrapped(Clean(DirectoryOf(batch_rows.front().entry.options.output)), w), t.muted));
    const int cursor = std::clamp(batch_menu, 0, count - 1);
    const int visible = std::max(height - 17, 1);
    // Scrolls just far enough to keep the cursor on the last visible row. At height 24 there are 7
    // rows, so with batch_menu at 9 the window starts at 3 and ends at 9.
    const int first = std::max(batch_menu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const BatchIssueRow& r = batch_rows[static_cast<std::size_t>(i)];
      // A pending row says whether the account exists already or will be new. Another status is
      // looked up under batch.status. followed by its name, so adding a status calls for a
      // matching text.
      const std::string status = r.status == "pending" ? Text(r.entry.existing ? "batch.reuse" : "batch.new")
                                                       : VisualText("batch.status." + r.status);
      const std::string row = (i == cursor ? "› " : "  ") + Clean(r.entry.options.username) + " [" + status +
                              "]  " + Clean(BaseName(r.entry.options.output));
      lines.push_back(i == cursor ? Label(Wrapped(row, w), t.accent) : Wrapped(row, w));
    }
    const BatchIssueRow& selectedRow = batch_rows[static_cast<std::size_t>(cursor)];
    lines.emplace_back();
    lines.push_back(
        Heading(Wrapped(Text("batch.existing_for", Clean(selectedRow.entry.options.username)), w), t.muted));
    // What the account holds already is listed apart from the shared grants above, and an empty
    // list is said in words instead of leaving a bare heading.
    if (selectedRow.entry.access.grants.empty()) {
      lines.push_back(Wrapped(Text("batch.existing_empty"), w));
    } else {
      for (const service::Grant& g : selectedRow.entry.access.grants) {
        lines.push_back(Wrapped(GrantDescription(g.spec), w));
      }
    }
  }
  // Unset grants are treated as an empty list, for which any_of returns false.
  const std::vector<service::GrantSpec> grants = options.grants.value_or(std::vector<service::GrantSpec>());
  // Scope and role must both match: cluster-admin granted in another scope does not raise this
  // warning.
  const bool admin = std::any_of(grants.begin(), grants.end(), [](const service::GrantSpec& g) {
    return g.scope == "cluster" && g.role_name == "cluster-admin";
  });
  // One blank line goes ahead of the warnings, whether one or both follow.
  if (admin || options.insecure) {
    lines.emplace_back();
  }
  if (admin) {
    lines.push_back(Label(Wrapped(Text("warning.admin"), w), t.warning));
  }
  if (options.insecure) {
    lines.push_back(Label(Wrapped(Text("warning.tls"), w), t.warning));
  }
  lines.emplace_back();
  lines.push_back(Wrapped(Text("batch.stop_hint"), w));
  // The actions are appended as raw text, and one trailing newline is removed so that it does not
  // become an empty row above the lower border.
  std::string body = JoinLines(lines) + BodyActions(w);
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

std::string Model::BatchResultView(int width, int height) const {
  const Theme t = Palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  if (batch_running) {
    const std::string frame(spinner.Frame());
    // The spinner frame and the space after it are taken off the wrap width before the text is
    // wrapped, so the first line still fits.
    lines.push_back(Heading(
        frame + " " + Wrapped(Text("batch.running"), std::max(w - term::StringWidth(frame) - 1, 1)), t.text));
  } else {
    lines.push_back(Heading(Wrapped(VisualText("batch.result_title"), w), t.text));
  }
  lines.push_back(Wrapped(BatchProgress(), w));
  lines.emplace_back();
  const int count = static_cast<int>(batch_rows.size());
  if (count > 0) {
    lines.push_back(Label(Wrapped(Clean(DirectoryOf(batch_rows.front().entry.options.output)), w), t.muted));
    const int cursor = std::clamp(batch_menu, 0, count - 1);
    const int revealed = RevealRow();
    const int visible = std::max(height - 14, 1);
    const int first = std::max(batch_menu - visible + 1, 0);
    for (int i = first; i < count && i < first + visible; ++i) {
      const BatchIssueRow& r = batch_rows[static_cast<std::size_t>(i)];
      const std::string row = (i == cursor ? "› " : "  ") + VisualText("batch.status." + r.status) + "  " +
                              Clean(r.entry.options.username) + "  " +
                              Clean(BaseName(r.entry.options.output));
      // The highlight follows RevealRow and not the cursor, which is marked by "›" alone. If the
      // revealed index lies outside the window, no row is highlighted.
      if (i == revealed) {
        lines.push_back(
            term::Style().Bold().Foreground(t.accent).Background(t.accent_soft).Render(Wrapped(row, w)));
      } else {
        lines.push_back(Wrapped(row, w));
      }
    }
    const BatchIssueRow& selectedRow = batch_rows[static_cast<std::size_t>(cursor)];
    // Prefers the path reported by the result; while that is empty, the planned output path is
    // shown with the flag set to false.
    if (!selectedRow.result.output.empty()) {
      lines.push_back(CredentialPathLine(selectedRow.result.output, true, w));
    } else {
      lines.push_back(CredentialPathLine(selectedRow.entry.options.output, false, w));
    }
    if (!message.empty()) {
      lines.push_back(Label(Wrapped(message, w), t.warning));
    }
    // Newlines are stripped from both ends so that exactly one blank line precedes the actions.
    // Text made only of newlines ends up empty, find_first_not_of returns npos, and nothing is
    // added.
    std::string actions = BodyActions(w);
    while (!actions.empty() && actions.back() == '\n') {
      actions.pop_back();
    }
    if (const std::size_t start = actions.find_first_not_of('\n'); start != std::string::npos) {
      lines.emplace_back();
      lines.push_back(actions.substr(start));
    }
    const std::string& status = selectedRow.status;
    if (status == "attention") {
      lines.emplace_back();
      lines.push_back(Label(Wrapped(Text("batch.attention_hint"), w), t.warning));
    }
    // Only these three statuses have an outcome to show; a pending row ends with its path and the
    // actions.
    if (status == "success" || status == "failed" || status == "attention") {
      lines.emplace_back();
      // The result view gets at least ten cells. The error is described only when one is set, and
      // the revoke command uses this row's own namespace and user name, so it fits the selected
      // account.
      lines.push_back(
          IssueResultView(std::max(w, 10), selectedRow.result, static_cast<bool>(selectedRow.err),
                          selectedRow.err ? ErrorDescription(selectedRow.err) : std::string(),
                          service::RevokeCommand(path, context_name, selectedRow.entry.options.namespace_name,
                                                 selectedRow.entry.options.username)));
    }
  } else if (!message.empty()) {
    lines.push_back(Label(Wrapped(message, w), t.warning));
  }
  return Box(JoinLines(lines), width, false, t);
}

namespace {

// A field counts as reached from its own step onward: with the key at index 3, steps 0 to 2 give
// false. Outside the form every listed field counts as reached, while a key not in Fields gives
// false on any screen.
bool PreviewReached(const Model& m, std::string_view key) {
  const std::vector<Field> list = m.Fields();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].key == key) {
      return m.screen != Screen::kForm || m.step >= static_cast<int>(i);
    }
  }
  return false;
}

}  // namespace

std::string Model::BatchPreviewColumn(int w) const {
  const Theme t = Palette();
  std::vector<std::string> lines = {Heading(Wrapped(VisualText("preview.request"), w), t.muted), "",
                                    Heading(Wrapped(ActionTitle(action), w), t.text), ""};
  // Drops the label together with an empty value, so no heading stands alone.
  const auto pair = [&](std::string_view key, const std::string& value) {
    if (value.empty()) {
      return;
    }
    lines.push_back(Label(Wrapped(Text(key), w), t.muted));
    lines.push_back(Wrapped(value, w));
    lines.emplace_back();
  };
  // What is typed but not yet accepted shows as if it were.
  Model scratch = *this;
  // Outside the form there is no field to merge, and the preview shows the saved values only.
  const std::optional<Field> f = screen == Screen::kForm ? FocusedField() : std::nullopt;
  if (f) {
    // Trims both ends. For blank input the first erase already clears the string; the second then
    // gets npos + 1, which wraps to 0, and is harmless.
    std::string typed = input.Value();
    typed.erase(0, typed.find_first_not_of(" \t\r\n"));
    typed.erase(typed.find_last_not_of(" \t\r\n") + 1);
    // An empty custom field ends the preview here. The context is exempt because leaving it empty
    // means the current context.
    if (f->custom && typed.empty() && f->key != "context") {
      lines.push_back(Wrapped(Text("preview.awaiting", f->title), w));
      return JoinLines(lines);
    }
    // Save both checks the value and stores it in the copy, so the lines below must read scratch
    // to include it. A rejected value shows its error in place of the rest.
    if (Error err = scratch.Save(f->key, typed)) {
      lines.push_back(Label(Wrapped(ValidationDescription(err), w), t.warning));
      return JoinLines(lines);
    }
  }
  pair("nav.context", scratch.context_name.empty() ? Text("context.current") : Clean(scratch.context_name));
  std::string names;
  for (const std::string& n : scratch.issue_names.value_or(std::vector<std::string>())) {
    names += (names.empty() ? "" : ", ") + n;
  }
  pair("batch.accounts_label", Clean(names));
  pair("field.namespace", Clean(scratch.options.namespace_name));
  // The grants and the duration stay hidden until the form gets to the duration field, so values
  // not yet asked for do not look chosen.
  if (PreviewReached(scratch, "duration")) {
    pair("batch.shared_label", scratch.SharedGrantText());
    pair("summary.duration", Clean(scratch.options.duration));
  }
  if (PreviewReached(scratch, "output")) {
    std::string files;
    // The paths are derived from the copy and so follow the typed value. Each is cleaned before
    // the newline is added, which keeps the separators out of Clean.
    for (const service::Options& o : scratch.BatchInputs()) {
      files += (files.empty() ? "" : "\n") + Clean(o.output);
    }
    pair("batch.files", files);
  }
  lines.push_back(Wrapped(Text("batch.shared_hint"), w));
  return JoinLines(lines);
}

}  // namespace tessary::tui
