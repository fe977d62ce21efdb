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

std::string clean(std::string_view s) { return term::Sanitize(s, term::SanitizeKeep::kNothing); }

void dropTrailingNewlines(std::string& s) {
  while (!s.empty() && s.back() == '\n') {
    s.pop_back();
  }
}

term::Color actionColour(std::string_view action, const Theme& t) {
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

std::string Model::operationTable(const std::vector<service::IssueOperation>& ops, int w) const {
  const Theme t = palette();
  std::string out;
  if (ops.empty()) {
    return out;
  }
  if (w >= 70) {
    const int targetWidth = w - 33;
    const std::string targetHead =
        ops.front().kind == "kubeconfig" ? text("nav.output") : text("result.target");
    out += label(wrapped(text("result.action"), 9) + "  " + wrapped(text("result.kind"), 20) + "  " +
                     wrapped(targetHead, targetWidth),
                 t.muted) +
           "\n" + label(rule(w), t.border) + "\n";
    for (const service::IssueOperation& op : ops) {
      out += term::JoinHorizontal(
                 term::kTop,
                 {label(wrapped(text("issue.action." + op.action), 9), actionColour(op.action, t)), "  ",
                  wrapped(clean(op.kind), 20), "  ", wrapped(clean(op.Target()), targetWidth)}) +
             "\n";
    }
  } else {
    for (const service::IssueOperation& op : ops) {
      out += label(text("issue.action." + op.action), actionColour(op.action, t)) + "  " + clean(op.kind) +
             "\n" + wrapped(clean(op.Target()), w) + "\n\n";
    }
  }
  dropTrailingNewlines(out);
  return out;
}

std::string Model::resultFields(const std::vector<std::pair<std::string, std::string>>& pairs, int w) const {
  const Theme t = palette();
  std::string out;
  if (w >= 60) {
    int widest = 0;
    for (const auto& [name, value] : pairs) {
      widest = std::max(widest, term::StringWidth(name));
    }
    const int column = std::min(w / 2, widest + 2);
    for (const auto& [name, value] : pairs) {
      out += term::JoinHorizontal(term::kTop,
                                  {label(wrapped(name, column), t.muted),
                                   wrapped(value.empty() ? "—" : clean(value), std::max(w - column, 1))}) +
             "\n";
    }
  } else {
    for (const auto& [name, value] : pairs) {
      out +=
          label(wrapped(name, w), t.muted) + "\n" + wrapped(value.empty() ? "—" : clean(value), w) + "\n\n";
    }
  }
  dropTrailingNewlines(out);
  return out;
}

std::string Model::credentialPathLine(const std::string& file, bool highlight, int w) const {
  if (file.empty()) {
    return "";
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  const std::string shown = ec ? file : absolute.lexically_normal().string();
  const Theme t = palette();
  const std::string text = wrapped(clean(shown), std::max(w, 1));
  if (!highlight) {
    return label(text, t.muted);
  }
  return term::Style().Bold().Foreground(t.accent).Background(t.accentSoft).Render(text);
}

std::string Model::issueResultView(int width, const service::Result& result, bool failed,
                                   const std::string& failure, const std::string& revokeCommand) const {
  const Theme t = palette();
  const int w = std::max(width - 6, 1);
  std::vector<std::string> lines;
  lines.push_back(failed ? heading(wrapped(text("result.failure"), w), t.danger)
                         : heading(wrapped(text("result.success"), w), t.success));
  if (failed && !failure.empty()) {
    lines.push_back("");
    lines.push_back(label(wrapped(failure, w), t.warning));
  }
  if (result.access_report) {
    lines.push_back("");
    lines.push_back(wrapped(result.access_report->String(), w));
  }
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
  if (!c.id.empty() || tokenRequest) {
    lines.push_back("");
    lines.push_back(heading(wrapped(visualText("result.issuance"), w), t.accent));
    for (const service::IssueOperation& op : result.operations) {
      if (op.kind == "TokenRequest") {
        lines.push_back(label(wrapped(text("issue.token_request", clean(op.Target())), w), t.muted));
      }
    }
  }
  if (!c.id.empty()) {
    const std::string audit = c.AuditID();
    lines.push_back(
        resultFields({{text("credentials.name"), c.kubeconfig_user},
                      {text("credentials.subject"), c.subject},
                      {text("credentials.created"), credentialExpiry(*this, c.issued_at)},
                      {text("credentials.expires"), credentialExpiry(*this, c.expires_at)},
                      {text("credentials.audit"), audit.empty() ? text("credentials.local") : audit}},
                     w));
  }
  if (!cluster.empty()) {
    lines.push_back("");
    lines.push_back(heading(wrapped(visualText("result.cluster"), w), t.accent));
    lines.push_back(operationTable(cluster, w));
  }
  if (!files.empty()) {
    lines.push_back("");
    lines.push_back(heading(wrapped(visualText("result.files"), w), t.accent));
    lines.push_back(operationTable(files, w));
  }
  std::vector<std::string> notes;
  for (const service::IssueOperation& op : result.operations) {
    if (op.kind == "TokenRequest" || op.detail.empty() || op.detail == "reserved" || op.detail == "written") {
      continue;
    }
    const std::string note = text("issue.detail." + op.detail);
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
      notes.push_back(note);
    }
  }
  if (!notes.empty()) {
    lines.push_back("");
    lines.push_back(heading(wrapped(visualText("result.notes"), w), t.muted));
    for (const std::string& n : notes) {
      lines.push_back(label(wrapped("• " + n, w), t.muted));
    }
  }
  if (!failed && !revokeCommand.empty()) {
    lines.push_back("");
    lines.push_back(heading(wrapped(visualText("result.revoke"), w), t.muted));
    lines.push_back(wrapped(clean(revokeCommand), w));
  }
  return box(joinLines(lines), width, !failed, t);
}

}  // namespace tessary::tui
