/*
 * Renders access changes and the outcome of applying a plan as plain text, one step per line, with
 * done steps first, then the failed one, then those not attempted.
 */
#include "service/access_report.h"

namespace tessary::service {

std::string AccessChange::String() const { return Action + " " + Grant.String(); }

std::string AccessReport::String() const {
  std::vector<std::string> lines;
  for (const std::string& label : Completed) {
    lines.push_back("DONE " + label);
  }
  if (!Failed.empty()) {
    lines.push_back("FAILED " + Failed);
  }
  for (const std::string& label : Pending) {
    lines.push_back("PENDING " + label);
  }
  if (lines.empty()) {
    return "No changes.";
  }
  // The newline goes before every line but the first, so the text has no trailing one.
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
