// Icons in front of catalog texts, and the names of keys' actions.
#include <map>
#include <string_view>

#include "tui/model.h"

namespace tessary::tui {
namespace {

// Catalog key to the icon shown before its text. The map is built once, on the first call, and is
// never deleted, so it stays usable while other statics are destroyed at exit. Its views point at
// string literals, which live as long as the program; a key or icon built at run time would
// dangle.
const std::map<std::string_view, std::string_view>& IconTable() {
  // A key listed twice still compiles, but the map keeps only one of the entries.
  static const auto* table = new std::map<std::string_view, std::string_view>{
      {"account.option_selected", "✓"},
      {"batch.status.success", "✓"},
      {"result.success", "✓"},
      {"home.title", "+"},
      {"issue.grants.new", "+"},
      {"result.issuance", "+"},
      {"nav.workflow", "›"},
      {"preview.request", "≡"},
      {"summary.title", "≡"},
      {"plan.title", "≡"},
      {"issue.grants.existing", "≡"},
      {"batch.review_title", "≡"},
      {"batch.result_title", "≡"},
      {"preview.grant", "◇"},
      {"access.title_prefix", "◇"},
      {"issue.grants.title", "◇"},
      {"batch.shared_title", "◇"},
      {"batch.shared_label", "◇"},
      {"check.title", "?"},
      {"check.current", "?"},
      {"credentials.unknown", "?"},
      {"help.title", "?"},
      {"summary.delete_title", "×"},
      {"access.account_actions", "×"},
      {"batch.status.failed", "×"},
      {"result.revoke", "×"},
      {"list.title", "○"},
      {"batch.accounts_title", "○"},
      {"list.empty", "−"},
      {"credentials.expired", "−"},
      {"credentials.title", "◆"},
      {"credentials.error", "!"},
      {"credentials.invalid", "!"},
      {"issue.grants.empty_title", "!"},
      {"batch.status.attention", "!"},
      {"result.failure", "!"},
      {"warning.admin", "!"},
      {"warning.tls", "!"},
      {"warning.revoke", "!"},
      {"warning.full_access", "!"},
      {"credentials.unexpired", "~"},
      {"batch.status.running", "~"},
      {"namespace.multi_title", "▤"},
      {"batch.files", "▤"},
      {"result.credential_file", "▤"},
      {"result.files", "▤"},
      {"batch.status.pending", "·"},
      {"result.cluster", "◉"},
      {"result.notes", "i"},
  };
  return *table;
}

// Action identifier, as HelpView pairs it with a key, to the catalog key of its label. The table
// is needed because the two don't always match: "confirm & apply" maps to "key.confirm_apply" and
// "credentials" to "credentials.title". Built once and kept, like the icon table.
const std::map<std::string_view, std::string_view>& KeyLabels() {
  static const auto* table = new std::map<std::string_view, std::string_view>{
      {"toggle", "key.toggle"},
      {"retry", "key.retry"},
      {"retry_batch", "key.retry_batch"},
      {"remove_account", "key.remove_account"},
      {"add_account", "key.add_account"},
      {"credentials", "credentials.title"},
      {"language", "key.language"},
      {"refresh", "key.refresh"},
      {"help", "key.help"},
      {"navigate", "key.navigate"},
      {"continue", "key.continue"},
      {"quit", "key.quit"},
      {"exit", "key.exit"},
      {"choose", "key.choose"},
      {"accept", "key.accept"},
      {"complete", "key.complete"},
      {"back", "key.back"},
      {"clear", "key.clear"},
      {"confirm & apply", "key.confirm_apply"},
      {"edit", "key.edit"},
      {"edit_grant", "key.edit_grant"},
      {"return_edit", "key.return_edit"},
      {"select", "key.select"},
      {"access", "key.access"},
      {"issue", "key.issue"},
      {"revoke", "key.revoke"},
      {"home", "key.home"},
      {"add", "key.add"},
      {"replace", "key.replace"},
      {"undo_remove", "key.undo_remove"},
      {"remove", "key.remove"},
      {"review", "key.review"},
      {"discard", "key.discard"},
      {"check", "key.check"},
      {"accounts", "key.accounts"},
      {"apply", "key.apply"},
      {"reload", "key.reload"},
      {"locate_file", "key.locate_file"},
      {"empty_continue", "issue.grants.empty_continue"},
  };
  return *table;
}

// substr cuts off at the end of the text, so a text shorter than the prefix simply fails to match
// and comes back whole. The result is a view into `text`, which must outlive it.
std::string_view Strip(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix ? text.substr(prefix.size()) : text;
}

}  // namespace

// A key without an icon returns the text untouched, including a mark it may already begin with.
std::string Model::WithIcon(std::string_view key, std::string rendered) const {
  auto it = IconTable().find(key);
  if (it == IconTable().end()) {
    return rendered;
  }
  // Some texts may already begin with a mark, which would double up: "✓ Done" with the icon "✓"
  // stays "✓ Done" instead of "✓ ✓ Done". The check mark is tried first, then the exclamation
  // mark, and each is removed at most once. `rest` points into `rendered`, so it is copied into
  // the result before that parameter goes away.
  std::string_view rest = Strip(Strip(rendered, "✓ "), "! ");
  return std::string(it->second) + " " + std::string(rest);
}

std::string Model::VisualText(std::string_view key) const { return WithIcon(key, Text(key)); }

// An identifier missing from the table is shown as it is, so a new action without an entry appears
// untranslated in every locale.
std::string Model::KeyLabel(std::string_view identifier) const {
  auto it = KeyLabels().find(identifier);
  return it == KeyLabels().end() ? std::string(identifier) : Text(it->second);
}

}  // namespace tessary::tui
