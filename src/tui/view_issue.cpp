// One account's issuance result: title, credential, the operations on the
// cluster and on files, notes and the command that deletes the account.
#include <algorithm>
#include <filesystem>

#include "term/layout.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/width.h"
#include "tui/account_views.h"
#include "tui/blocks.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

// Turns a finished issuance into one boxed text view. IssueResultView sorts the operations by
// kind, then stacks sections separated by empty lines and leaves out those with nothing to show.
// OperationTable and ResultFields lay their rows out in columns or, when narrow, stacked; both
// strip the newlines after the last row, so the caller alone sets the spacing between sections.
// Operation kinds, targets and field values go through Clean before they are wrapped and coloured,
// so styling is added only after sanitizing.
std::string Clean(std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); }

void DropTrailingNewlines(std::string& s) {
  while (!s.empty() && s.back() == '\n') {
    s.pop_back();
  }
}

// Compares the raw action code, not its translated label, so the colour does not depend on the
// language. A code not listed here gets the plain text colour.
term::Color ActionColour(std::string_view action, const Theme& t) {
  if (action == "failed") {
    return t.danger;
  }
  if (action == "issued" || action == "created") {
    return t.success;
  }
  if (action == "reused") {
    return t.muted;
  }
  if (action == "updated") {
    return t.accent;
  }
  if (action == "deleted") {
    return t.warning;
  }
  return t.text;
}

}  // namespace

std::string Model::OperationTable(const std::vector<service::IssueOperation>& ops, int w) const {
  const Theme t = Palette();
  std::string out;
  if (ops.empty()) {
    return out;
  }
  // From 70 columns on the rows form a table. Action (9), gap (2), kind (20) and gap (2) take 33
  // columns, so at w = 70 the target gets 37.
  if (w >= 70) {
    const int targetWidth = w - 33;
    // The first row alone decides the heading, so a list should not mix kubeconfig with other
    // kinds; IssueResultView splits them beforehand.
    const std::string targetHead =
        ops.front().kind == "kubeconfig" ? Text("nav.output") : Text("result.target");
    out += Label(Wrapped(Text("result.action"), 9) + "  " + Wrapped(Text("result.kind"), 20) + "  " +
                     Wrapped(targetHead, targetWidth),
                 t.muted) +
           "\n" + Label(Rule(w), t.border) + "\n";
    for (const service::IssueOperation& op : ops) {
      // Each cell wraps on its own. Joining at the top keeps action and kind beside the first line
      // of a target that spans several.
      out += term::JoinHorizontal(
                 term::kTop,
                 {Label(Wrapped(Text("issue.action." + op.action), 9), ActionColour(op.action, t)), "  ",
                  Wrapped(Clean(op.kind), 20), "  ", Wrapped(Clean(op.Target()), targetWidth)}) +
             "\n";
    }
  } else {
    for (const service::IssueOperation& op : ops) {
      out += Label(Text("issue.action." + op.action), ActionColour(op.action, t)) + "  " + Clean(op.kind) +
             "\n" + Wrapped(Clean(op.Target()), w) + "\n\n";
    }
  }
  DropTrailingNewlines(out);
  return out;
}

std::string Model::ResultFields(const std::vector<std::pair<std::string, std::string>>& pairs, int w) const {
  const Theme t = Palette();
  std::string out;
  if (w >= 60) {
    int widest = 0;
    for (const auto& [name, value] : pairs) {
      widest = std::max(widest, term::StringWidth(name));
    }
    // The name column fits the widest name plus two cells but takes at most half the width. At w =
    // 80 a widest name of 12 gives 14 and leaves 66 for values; one of 50 is held to 40 and wraps.
    const int column = std::min(w / 2, widest + 2);
    for (const auto& [name, value] : pairs) {
      out += term::JoinHorizontal(term::kTop,
                                  {Label(Wrapped(name, column), t.muted),
                                   Wrapped(value.empty() ? "—" : Clean(value), std::max(w - column, 1))}) +
             "\n";
    }
  } else {
    for (const auto& [name, value] : pairs) {
      out +=
          Label(Wrapped(name, w), t.muted) + "\n" + Wrapped(value.empty() ? "—" : Clean(value), w) + "\n\n";
    }
  }
  DropTrailingNewlines(out);
  return out;
}

std::string Model::CredentialPathLine(const std::string& file, bool highlight, int w) const {
  if (file.empty()) {
    return "";
  }
  // The error_code overload keeps a failed lookup of the current directory from throwing while the
  // screen is drawn; the path then appears as given. lexically_normal works on the text alone:
  // /a/../b becomes /b without resolving symbolic links.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  const std::string shown = ec ? file : absolute.lexically_normal().string();
  const Theme t = Palette();
  const std::string text = Wrapped(Clean(shown), std::max(w, 1));
  if (!highlight) {
    return Label(text, t.muted);
  }
  return term::Style().Bold().Foreground(t.accent).Background(t.accent_soft).Render(text);
}

// A failed run still lists its credential and operations, so the operator can see what had been
// done before the failure.
std::string Model::IssueResultView(int width, const service::Result& result, bool failed,
                                   const std::string& failure, const std::string& revokeCommand) const {
  const Theme t = Palette();
  // Content is wrapped six columns narrower than the width handed to Box; the lower bound keeps it
  // positive for widths of 6 or less.
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  lines.push_back(failed ? Heading(Wrapped(Text("result.failure"), w), t.danger)
                         : Heading(Wrapped(Text("result.success"), w), t.success));
  if (failed && !failure.empty()) {
    lines.emplace_back();
    lines.push_back(Label(Wrapped(failure, w), t.warning));
  }
  if (result.access_report) {
    lines.emplace_back();
    lines.push_back(Wrapped(result.access_report->String(), w));
  }
  // Copies keep the order of the result. TokenRequest goes into neither table, as it gets a line
  // of its own in the issuance section.
  std::vector<service::IssueOperation> cluster, files;
  bool tokenRequest = false;
  for (const service::IssueOperation& op : result.operations) {
    if (op.kind == "TokenRequest") {
      tokenRequest = true;
    } else if (op.kind == "kubeconfig") {
      files.push_back(op);
    } else {
      cluster.push_back(op);
    }
  }
  const service::Credential& c = result.credential;
  // A token request is shown even when no credential id came back; the field table further down
  // needs the id.
  if (!c.id.empty() || tokenRequest) {
    lines.emplace_back();
    lines.push_back(Heading(Wrapped(VisualText("result.issuance"), w), t.accent));
    for (const service::IssueOperation& op : result.operations) {
      if (op.kind == "TokenRequest") {
        lines.push_back(Label(Wrapped(Text("issue.token_request", Clean(op.Target())), w), t.muted));
      }
    }
  }
  if (!c.id.empty()) {
    // An empty audit ID gets a text of its own here, as ResultFields would otherwise show a dash.
    const std::string audit = c.AuditID();
    lines.push_back(
        ResultFields({{Text("credentials.name"), c.kubeconfig_user},
                      {Text("credentials.subject"), c.subject},
                      {Text("credentials.created"), CredentialExpiry(*this, c.issued_at)},
                      {Text("credentials.expires"), CredentialExpiry(*this, c.expires_at)},
                      {Text("credentials.audit"), audit.empty() ? Text("credentials.local") : audit}},
                     w));
  }
  if (!cluster.empty()) {
    lines.emplace_back();
    lines.push_back(Heading(Wrapped(VisualText("result.cluster"), w), t.accent));
    lines.push_back(OperationTable(cluster, w));
  }
  if (!files.empty()) {
    lines.emplace_back();
    lines.push_back(Heading(Wrapped(VisualText("result.files"), w), t.accent));
    lines.push_back(OperationTable(files, w));
  }
  std::vector<std::string> notes;
  for (const service::IssueOperation& op : result.operations) {
    if (op.kind == "TokenRequest" || op.detail.empty() || op.detail == "reserved" || op.detail == "written") {
      continue;
    }
    const std::string note = Text("issue.detail." + op.detail);
    // Compares the translated texts, so repeated details, or two codes with the same wording, give
    // one note at the place of the first.
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
      notes.push_back(note);
    }
  }
  if (!notes.empty()) {
    lines.emplace_back();
    lines.push_back(Heading(Wrapped(VisualText("result.notes"), w), t.muted));
    for (const std::string& n : notes) {
      lines.push_back(Label(Wrapped("• " + n, w), t.muted));
    }
  }
  if (!failed && !revokeCommand.empty()) {
    lines.emplace_back();
    lines.push_back(Heading(Wrapped(VisualText("result.revoke"), w), t.muted));
    lines.push_back(Wrapped(Clean(revokeCommand), w));
  }
  return Box(JoinLines(lines), width, !failed, t);
}

}  // namespace tessary::tui
