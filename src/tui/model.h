#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/expected.h"
#include "i18n/catalog.h"
#include "service/access/access_plan.h"
#include "service/check/operation.h"
#include "service/operator_info.h"
#include "service/records/access_state.h"
#include "service/records/grant_spec.h"
#include "service/records/issue_result.h"
#include "service/records/managed_account.h"
#include "service/records/options.h"
#include "term/cmd.h"
#include "term/events.h"
#include "term/key.h"
#include "term/spinner.h"
#include "term/text_input.h"
#include "tui/body.h"
#include "tui/localized.h"
#include "tui/messages.h"
#include "tui/records.h"
#include "tui/screens.h"
#include "tui/theme.h"

namespace tessary::tui {

// The current time of the system clock.
[[nodiscard]] service::Time SystemNow();

// The whole state of the terminal UI. A value: Update works on a copy and
// returns it, commands capture copies of what they need, and View renders the
// screen from it alone. Field names follow the screens and workflows they
// serve; `operator_` is the operator's identity (the keyword is taken).
class Model {
 public:
  // --- the Elm contract
  // Asks for the terminal's background colour and loads the operator identity.
  [[nodiscard]] term::Cmd Init() const;
  // The next model and at most one command for one event or message.
  [[nodiscard]] std::pair<Model, term::Cmd> Update(const term::Msg& msg) const;
  // The whole screen.
  [[nodiscard]] std::string View() const;

  // --- fields, in declaration order
  Screen kubeconfig_parent = Screen::kHome;
  // Where Esc leaves the summary: the list or the access workspace when the
  // deletion started there; none when it was reached from the form.
  std::optional<Screen> summary_parent;
  std::vector<std::string> grant_targets;
  std::vector<std::string> namespace_checked;
  std::optional<std::vector<std::string>> issue_names;
  std::map<std::string, service::AccessState> issue_account_states;
  bool account_adding = false;
  int account_menu = 0;
  std::string batch_directory;
  std::vector<BatchIssueRow> batch_rows;
  int batch_menu = 0;
  bool batch_running = false;
  bool issue_editing = false;
  bool issue_access_error = false;
  bool grant_empty_confirm = false;
  std::shared_ptr<const service::Result> issue_result;
  std::string issue_revoke_command;
  Screen credential_parent = Screen::kList;
  service::ManagedAccount credential_account;
  int credential_menu = 0;
  bool validating_step = false;
  int step_validation_id = 0;
  std::string pending_namespace;
  bool picker_browsing = false;
  bool picker_all = false;
  std::string picker_query;
  std::string picker_value;
  LocalizedText message_locales;
  LocalizedText fetch_error_locales;
  LocalizedText check_result_locales;
  i18n::Locale locale = "en";
  bool show_help = false;
  std::string path;
  std::string context_name;
  Action action = Action::kNone;
  Screen screen = Screen::kHome;
  std::string cluster_name;
  std::shared_ptr<const service::OperatorInfo> operator_;
  bool operator_unavailable = false;
  service::Options options;
  int step = 0;
  int menu = 0;
  int selected = -1;
  int generation = 0;
  term::TextInput input;
  std::vector<std::string> suggestions;
  bool loading = false;
  bool busy = false;
  std::string fetch_error;
  std::string message;
  std::vector<service::ManagedAccount> accounts;
  int width = 100;
  int height = 30;
  int scroll = 0;
  bool dark = true;
  bool result_error = false;
  term::Spinner spinner;
  service::AccessState access_state;
  std::vector<service::GrantSpec> desired;
  service::GrantSpec grant_draft;
  std::shared_ptr<const service::GrantSpec> replace_spec;
  int grant_menu = 0;
  std::shared_ptr<const service::AccessPlan> access_plan;
  service::Operation operation;
  std::string check_result;
  std::string revoke_uid;
  // The current time for expiry hints and credential status; tests fix it.
  std::function<service::Time()> clock = SystemNow;
  // The access workspace's request counter: each load, plan, apply or check
  // carries it, and an answer to anything but the newest is dropped.
  int access_generation = 0;
  // The operator asked to stop the batch: the running account is cancelled,
  // and the program quits once its clean-up has reported back.
  bool batch_stopping = false;
  // Cancels the running batch account's issuance; shared by the copies of
  // the model and the command that issues.
  std::shared_ptr<BatchCancel> batch_cancel_run;

  // --- language (texts that follow a language switch)
  [[nodiscard]] LocalizedText Localized(const std::function<std::string(const Model&)>& render) const;
  void ToggleLanguage();
  [[nodiscard]] Error InputError(std::string_view key, const Error& cause = Error()) const;
  [[nodiscard]] std::string Text(std::string_view key) const;
  template <typename... Args>
  [[nodiscard]] std::string Text(std::string_view key, const Args&... args) const {
    return i18n::Text(locale, key, args...);
  }
  [[nodiscard]] std::string VisualText(std::string_view key) const;
  template <typename... Args>
  [[nodiscard]] std::string VisualText(std::string_view key, const Args&... args) const {
    return WithIcon(key, Text(key, args...));
  }
  [[nodiscard]] std::string KeyLabel(std::string_view identifier) const;
  [[nodiscard]] std::string ErrorDescription(const Error& err) const;
  // The message line, set in every locale from `render`.
  void SetMessage(const std::function<std::string(const Model&)>& render);
  // The message line with the key's text and the error's description.
  void SetErrorMessage(std::string_view key, const Error& err);
  // A message that was not translated: kept through language switches.
  void SetPlainMessage(std::string text);
  void ClearMessage();
  void ClearFetchError();

  // --- layout
  void ConfigureTheme();
  void ResizeInput();
  [[nodiscard]] std::pair<int, int> ContentSize() const;
  [[nodiscard]] Theme Palette() const { return Colors(dark); }

  // --- chrome
  [[nodiscard]] std::string HeaderLine(int width) const;
  [[nodiscard]] std::vector<std::string> OperatorLines(int width) const;
  [[nodiscard]] std::pair<std::vector<std::string>, int> WorkflowStages() const;
  [[nodiscard]] std::vector<std::string> WorkflowLines(int width) const;
  [[nodiscard]] std::pair<int, int> WorkflowFieldProgress() const;
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> FooterKeys() const;
  [[nodiscard]] std::string Footer(int width) const;
  [[nodiscard]] std::string NavigationTitle(const Field& f) const;
  [[nodiscard]] std::string ActionTitle(Action a) const;

  // --- bodies
  // The body the frame scrolls through; long texts in it are laid out once
  // and only the lines of the window are drawn.
  [[nodiscard]] Body BodyView(int width, int height) const;
  [[nodiscard]] std::string HomeView(int width, int height) const;
  [[nodiscard]] std::string FormView(int width, int height) const;
  [[nodiscard]] std::string FieldView(int width, int height) const;
  [[nodiscard]] std::string PreviewView(int width) const;
  [[nodiscard]] std::string StepsView(int width) const;
  [[nodiscard]] std::string BusyView(int width) const;
  [[nodiscard]] Body ResultView(int width) const;
  [[nodiscard]] std::string HelpView(int width) const;
  [[nodiscard]] std::string ListView(int width, int height) const;
  [[nodiscard]] std::string CredentialsView(int width, int height) const;
  [[nodiscard]] Body SummaryView(int width) const;
  [[nodiscard]] std::string KubeconfigView(int width) const;
  [[nodiscard]] std::string Detail(std::string_view label, std::string_view value, int width) const;
  [[nodiscard]] std::string ActionRow(int width, const std::vector<InlineAction>& actions) const;
  [[nodiscard]] std::string BodyActions(int width) const;
  [[nodiscard]] std::vector<std::string> AppendBodyActions(std::vector<std::string> lines, int width) const;

  // --- workflow fields
  [[nodiscard]] std::vector<Field> Fields() const;
  [[nodiscard]] std::optional<Field> FocusedField() const;
  [[nodiscard]] std::string Value(std::string_view key) const;
  [[nodiscard]] Error Save(std::string_view key, std::string_view text);
  [[nodiscard]] term::Cmd Focus();
  [[nodiscard]] term::Cmd AdvanceField();
  [[nodiscard]] bool NeedsStepValidation(std::string_view key, std::string_view text) const;
  [[nodiscard]] term::Cmd StepValidated(const StepValidatedMsg& msg);
  [[nodiscard]] std::string ValidationDescription(const Error& err) const;
  [[nodiscard]] Error ValidateName(std::string_view text) const;

  // --- pickers
  [[nodiscard]] std::vector<std::string> Candidates() const;
  void SyncSelection();
  void MovePicker(int delta);
  void ChooseCandidate(int index);
  [[nodiscard]] std::string InputStatus(const Field& f) const;
  [[nodiscard]] std::string ChoiceLabel(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string ChoiceDescription(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string ChoiceSummary(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string IndexedChoiceRow(std::string_view marker, std::string_view label,
                                             std::string_view suffix, int index, int total, int width,
                                             bool current) const;
  [[nodiscard]] std::string NumberedFieldTitle(const std::string& title) const;
  [[nodiscard]] std::string KubeconfigSource() const;
  [[nodiscard]] bool ChoosingIssueAccounts() const;
  [[nodiscard]] std::string AccountOptionStatus(const std::string& accountName) const;

  // --- the multi-namespace picker and the grant form
  [[nodiscard]] bool MultiNamespaceField() const;
  void ToggleNamespace();
  [[nodiscard]] Expected<std::string> NamespaceValue() const;
  [[nodiscard]] std::string NamespacePickerView(int width, int height) const;
  [[nodiscard]] bool IssueAllowsPendingNamespace() const;
  [[nodiscard]] std::vector<std::string> GrantNamespaces() const;
  [[nodiscard]] std::vector<service::GrantSpec> DraftGrants() const;
  [[nodiscard]] std::vector<Field> GrantFields() const;
  [[nodiscard]] std::string AccessFieldValue(std::string_view key) const;
  [[nodiscard]] Error SaveAccessField(std::string_view key, std::string_view text);
  // Opens the grant form for a new grant, or for replacing `replacing`.
  [[nodiscard]] term::Cmd OpenGrantForm(Action formAction, std::optional<service::GrantSpec> replacing);
  [[nodiscard]] term::Cmd FinishAccessForm();

  // --- screens of later workflows
  [[nodiscard]] term::Cmd KubeconfigKey(const term::Key& key);
  [[nodiscard]] term::Cmd UpdateKubeconfigInput(const term::Msg& msg);
  [[nodiscard]] term::Cmd KubeconfigLoaded(const KubeconfigLoadedMsg& msg);
  [[nodiscard]] term::Cmd OpenKubeconfig(Screen parent, const Error& err);
  [[nodiscard]] term::Cmd CredentialsKey(const term::Key& key);
  [[nodiscard]] term::Cmd IssueAccountsKey(const term::Key& key);
  [[nodiscard]] term::Cmd BatchKey(const term::Key& key);
  [[nodiscard]] term::Cmd BatchMessage(const term::Msg& msg);
  [[nodiscard]] term::Cmd IssueGrantsKey(const term::Key& key);
  void StartIssue();
  [[nodiscard]] term::Cmd AccessKey(const term::Key& key);
  [[nodiscard]] term::Cmd AccessMessage(const term::Msg& msg);
  [[nodiscard]] bool AccessDirty() const;
  [[nodiscard]] std::vector<AccessRow> AccessRows() const;
  [[nodiscard]] std::optional<AccessRow> SelectedAccessRow() const;
  [[nodiscard]] bool CanLocateFile() const;
  // --- the access workspace: draft, keys, check form and views
  [[nodiscard]] std::vector<service::GrantSpec> CurrentManagedSpecs() const;
  void ToggleGrant(const AccessRow& row);
  [[nodiscard]] term::Cmd WorkspaceKey(const std::string& name);
  [[nodiscard]] term::Cmd ReloadAccess();
  [[nodiscard]] term::Cmd OpenCheckForm();
  [[nodiscard]] std::vector<Field> CheckFields() const;
  [[nodiscard]] std::string CheckFieldValue(std::string_view key) const;
  [[nodiscard]] Error SaveCheckField(std::string_view key, std::string_view text);
  [[nodiscard]] term::Cmd FinishCheckForm();
  [[nodiscard]] std::string CheckText(const service::CheckResult& result, const Error& err) const;
  [[nodiscard]] std::string StatusLabel(std::string_view status) const;
  [[nodiscard]] std::string SourceLabel(std::string_view source) const;
  [[nodiscard]] std::string GrantDescription(const service::GrantSpec& spec) const;
  [[nodiscard]] std::string RowSource(const AccessRow& row) const;
  [[nodiscard]] std::string RowBinding(const AccessRow& row) const;
  [[nodiscard]] std::string AccessTable(const std::vector<AccessRow>& rows, int selectedIndex, int width,
                                        int visibleRows) const;
  [[nodiscard]] std::string AccessView(int width, int height) const;
  [[nodiscard]] Body AccessReviewView(int width) const;
  [[nodiscard]] std::string PlanDescription(const service::AccessPlan& plan) const;
  [[nodiscard]] std::string ReportDescription(const service::AccessReport& report) const;
  [[nodiscard]] std::string AccessPreview(int width) const;
  [[nodiscard]] term::Cmd LocateCredentialFile() const;

  // --- commands (each works on what it captured)
  [[nodiscard]] term::Cmd LoadOperator() const;
  [[nodiscard]] term::Cmd ValidateStep(const std::string& key, const std::string& value) const;
  [[nodiscard]] term::Cmd LoadAccounts() const;
  [[nodiscard]] term::Cmd LoadAccess(const std::string& ns, const std::string& name,
                                     const std::string& uid) const;
  [[nodiscard]] term::Cmd Apply() const;
  [[nodiscard]] term::Cmd LoadSuggestions(const std::string& key) const;
  [[nodiscard]] term::Cmd LoadIssueAccess() const;
  [[nodiscard]] term::Cmd WithSpinner(term::Cmd cmd) const;
  [[nodiscard]] term::Cmd PlanAccess() const;
  [[nodiscard]] term::Cmd ApplyAccess() const;
  [[nodiscard]] term::Cmd CheckAccess() const;

  // --- issuance: account list, shared grants, batch review, run and results
  [[nodiscard]] std::string IssueAccountsView(int width, int height) const;
  [[nodiscard]] std::string IssueGrantsView(int width, int height) const;
  [[nodiscard]] std::vector<std::string> IssueGrantsLines(int width, int height) const;
  [[nodiscard]] std::string EmptyGrantModal(int width) const;
  [[nodiscard]] std::string BatchAccountLabel(const std::string& accountName) const;
  [[nodiscard]] std::string BatchIdentity() const;
  [[nodiscard]] std::string SharedGrantText() const;
  [[nodiscard]] std::vector<std::string> ExistingGrantLines(const std::string& accountName, int width) const;
  [[nodiscard]] std::vector<service::Options> BatchInputs() const;
  [[nodiscard]] term::Cmd PlanBatch(std::vector<int> indices, std::vector<service::Options> requests) const;
  [[nodiscard]] term::Cmd IssueBatchAccount(int index, const service::Options& request) const;
  [[nodiscard]] term::Cmd NextBatchAccount();
  [[nodiscard]] term::Cmd StopBatch();
  [[nodiscard]] term::Cmd BatchIssued(const BatchIssuedMsg& msg);
  [[nodiscard]] term::Cmd BatchPlanned(const BatchPlannedMsg& msg);
  [[nodiscard]] std::string BatchReviewView(int width, int height) const;
  [[nodiscard]] std::string BatchResultView(int width, int height) const;
  [[nodiscard]] std::string BatchProgress() const;
  // The request preview beside the form while accounts are being issued.
  [[nodiscard]] std::string BatchPreviewColumn(int width) const;
  [[nodiscard]] std::string IssueResultView(int width, const service::Result& result, bool failed,
                                            const std::string& failure,
                                            const std::string& revokeCommand) const;
  [[nodiscard]] std::string OperationTable(const std::vector<service::IssueOperation>& ops, int width) const;
  [[nodiscard]] std::string ResultFields(const std::vector<std::pair<std::string, std::string>>& pairs,
                                         int width) const;
  [[nodiscard]] std::string CredentialPathLine(const std::string& file, bool highlight, int width) const;
  // What the operator is told on the terminal after a stopped batch: what
  // was issued before the stop. Empty unless a batch was stopped.
  [[nodiscard]] std::string BatchExitReport() const;

  // --- the kubeconfig chooser
  [[nodiscard]] term::Cmd LoadKubeconfig(const std::string& typed) const;
  void CompleteKubeconfigPath();

  // --- revealing a written file
  // The file the reveal action would show, or empty.
  [[nodiscard]] std::string RevealTarget() const;
  // The batch row whose file would be revealed, or -1.
  [[nodiscard]] int RevealRow() const;

 private:
  [[nodiscard]] std::string WithIcon(std::string_view key, std::string text) const;
  // Handles one event or message on this copy (what Update does); returns
  // the command.
  [[nodiscard]] term::Cmd Handle(const term::Msg& msg);
  [[nodiscard]] term::Cmd UpdateKey(const term::Key& key);
  [[nodiscard]] term::Cmd FormKey(const term::Key& key, const std::string& name);
  [[nodiscard]] term::Cmd SubmitField();
  [[nodiscard]] term::Cmd FormBack();
  [[nodiscard]] term::Cmd HomeKey(const std::string& name);
  [[nodiscard]] term::Cmd ListKey(const std::string& name);
  [[nodiscard]] term::Cmd SummaryKey(const std::string& name);
  [[nodiscard]] term::Cmd ResultKey(const std::string& name);
  [[nodiscard]] term::Cmd InputFallback(const term::Msg& msg);
  [[nodiscard]] term::Cmd OnSuggestions(const SuggestionsMsg& msg);
  [[nodiscard]] term::Cmd OnPaste(const term::Paste& paste);
  void ScrollBody(bool down);
  void ResetValidation();
  void ResetIssueState();
};

// The initial model: home screen, the given kubeconfig path and locale, the
// dark theme applied and the input sized.
[[nodiscard]] Model NewWithLocale(std::string path, i18n::Locale locale);

// The request a workflow starts from: namespace "tessary-users", 24h,
// cluster-wide cluster-admin.
[[nodiscard]] service::Options InitialOptions();

// The entries whose lower-cased text holds the lower-cased query's characters in
// order (not necessarily adjacent), in list order; an empty query keeps all.
[[nodiscard]] std::vector<std::string> Filter(const std::vector<std::string>& list, std::string_view query);

// Target namespaces typed as a list: fields separated by blanks, "," or "，",
// each a valid name, repeats dropped; no name at all is an error.
[[nodiscard]] Expected<std::vector<std::string>> ParseNamespaces(std::string_view text);

// Position `index` of `total` as a number from 1, right-aligned in as many
// digits as `total` has.
[[nodiscard]] std::string PickerIndexLabel(int index, int total);

// The name a key is dispatched by: its text, or its keystroke form when it
// types nothing or a blank ("space", "ctrl+c", "pgdown", "enter").
[[nodiscard]] std::string KeyName(const term::Key& key);

}  // namespace tessary::tui
