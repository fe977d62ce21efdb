#include "service/records/access_report.h"

#include "core/escape.h"

namespace tessary::service {

// The grant's names come from the cluster and are escaped, so a label stays one line.
std::string AccessChange::String() const { return action + " " + EscapeControls(grant.String()); }

std::string AccessReport::String() const {
  std::vector<std::string> lines;
  for (const std::string& label : completed) {
    lines.push_back("DONE " + EscapeControls(label));
  }
  if (!failed.empty()) {
    lines.push_back("FAILED " + EscapeControls(failed));
  }
  for (const std::string& label : pending) {
    lines.push_back("PENDING " + EscapeControls(label));
  }
  if (lines.empty()) {
    return "No changes.";
  }
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) {
      text += '\n';
    }
    text += line;
  }
  return text;
}

}  // namespace tessary::service
