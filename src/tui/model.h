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
[[nodiscard]] service::Time systemNow();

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
  Screen kubeconfigParent = Screen::Home;
  // Where Esc leaves the summary: the list or the access workspace when the
  // deletion started there; none when it was reached from the form.
  std::optional<Screen> summaryParent;
  std::vector<std::string> grantTargets;
  std::vector<std::string> namespaceChecked;
  std::optional<std::vector<std::string>> issueNames;
  std::map<std::string, service::AccessState> issueAccountStates;
  bool accountAdding = false;
  int accountMenu = 0;
  std::string batchDirectory;
  std::vector<BatchIssueRow> batchRows;
  int batchMenu = 0;
  bool batchRunning = false;
  bool issueEditing = false;
  bool issueAccessError = false;
  bool grantEmptyConfirm = false;
  std::shared_ptr<const service::Result> issueResult;
  std::string issueRevokeCommand;
  Screen credentialParent = Screen::List;
  service::ManagedAccount credentialAccount;
  int credentialMenu = 0;
  bool validatingStep = false;
  int stepValidationID = 0;
  std::string pendingNamespace;
  bool pickerBrowsing = false;
  bool pickerAll = false;
  std::string pickerQuery;
  std::string pickerValue;
  LocalizedText messageLocales;
  LocalizedText fetchErrorLocales;
  LocalizedText checkResultLocales;
  i18n::Locale locale = "en";
  bool showHelp = false;
  std::string path;
  std::string contextName;
  Action action = Action::None;
  Screen screen = Screen::Home;
  std::string clusterName;
  std::shared_ptr<const service::OperatorInfo> operator_;
  bool operatorUnavailable = false;
  service::Options options;
  int step = 0;
  int menu = 0;
  int selected = -1;
  int generation = 0;
  term::TextInput input;
  std::vector<std::string> suggestions;
  bool loading = false;
  bool busy = false;
  std::string fetchError;
  std::string message;
  std::vector<service::ManagedAccount> accounts;
  int width = 100;
  int height = 30;
  int scroll = 0;
  bool dark = true;
  bool resultError = false;
  term::Spinner spinner;
  service::AccessState accessState;
  std::vector<service::GrantSpec> desired;
  service::GrantSpec grantDraft;
  std::shared_ptr<const service::GrantSpec> replaceSpec;
  int grantMenu = 0;
  std::shared_ptr<const service::AccessPlan> accessPlan;
  service::Operation operation;
  std::string checkResult;
  std::string revokeUID;
  // The current time for expiry hints and credential status; tests fix it.
  std::function<service::Time()> clock = systemNow;
  // The access workspace's request counter: each load, plan, apply or check
  // carries it, and an answer to anything but the newest is dropped.
  int accessGeneration = 0;
  // The operator asked to stop the batch: the running account is cancelled,
  // and the program quits once its clean-up has reported back.
  bool batchStopping = false;
  // Cancels the running batch account's issuance; shared by the copies of
  // the model and the command that issues.
  std::shared_ptr<BatchCancel> batchCancelRun;

  // --- language (texts that follow a language switch)
  [[nodiscard]] LocalizedText localized(const std::function<std::string(const Model&)>& render) const;
  void toggleLanguage();
  [[nodiscard]] Error inputError(std::string_view key, const Error& cause = Error()) const;
  [[nodiscard]] std::string text(std::string_view key) const;
  template <typename... Args>
  [[nodiscard]] std::string text(std::string_view key, const Args&... args) const {
    return i18n::Text(locale, key, args...);
  }
  [[nodiscard]] std::string visualText(std::string_view key) const;
  template <typename... Args>
  [[nodiscard]] std::string visualText(std::string_view key, const Args&... args) const {
    return withIcon(key, text(key, args...));
  }
  [[nodiscard]] std::string keyLabel(std::string_view identifier) const;
  [[nodiscard]] std::string errorDescription(const Error& err) const;
  // The message line, set in every locale from `render`.
  void setMessage(const std::function<std::string(const Model&)>& render);
  // The message line with the key's text and the error's description.
  void setErrorMessage(std::string_view key, const Error& err);
  // A message that was not translated: kept through language switches.
  void setPlainMessage(std::string text);
  void clearMessage();
  void clearFetchError();

  // --- layout
  void configureTheme();
  void resizeInput();
  [[nodiscard]] std::pair<int, int> contentSize() const;
  [[nodiscard]] Theme palette() const { return colors(dark); }

  // --- chrome
  [[nodiscard]] std::string headerLine(int width) const;
  [[nodiscard]] std::vector<std::string> operatorLines(int width) const;
  [[nodiscard]] std::pair<std::vector<std::string>, int> workflowStages() const;
  [[nodiscard]] std::vector<std::string> workflowLines(int width) const;
  [[nodiscard]] std::pair<int, int> workflowFieldProgress() const;
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> footerKeys() const;
  [[nodiscard]] std::string footer(int width) const;
  [[nodiscard]] std::string navigationTitle(const Field& f) const;
  [[nodiscard]] std::string actionTitle(Action a) const;

  // --- bodies
  // The body the frame scrolls through; long texts in it are laid out once
  // and only the lines of the window are drawn.
  [[nodiscard]] Body bodyView(int width, int height) const;
  [[nodiscard]] std::string homeView(int width, int height) const;
  [[nodiscard]] std::string formView(int width, int height) const;
  [[nodiscard]] std::string fieldView(int width, int height) const;
  [[nodiscard]] std::string previewView(int width) const;
  [[nodiscard]] std::string stepsView(int width) const;
  [[nodiscard]] std::string busyView(int width) const;
  [[nodiscard]] Body resultView(int width) const;
  [[nodiscard]] std::string helpView(int width) const;
  [[nodiscard]] std::string listView(int width, int height) const;
  [[nodiscard]] std::string credentialsView(int width, int height) const;
  [[nodiscard]] Body summaryView(int width) const;
  [[nodiscard]] std::string kubeconfigView(int width) const;
  [[nodiscard]] std::string detail(std::string_view label, std::string_view value, int width) const;
  [[nodiscard]] std::string actionRow(int width, const std::vector<InlineAction>& actions) const;
  [[nodiscard]] std::string bodyActions(int width) const;
  [[nodiscard]] std::vector<std::string> appendBodyActions(std::vector<std::string> lines, int width) const;

  // --- workflow fields
  [[nodiscard]] std::vector<Field> fields() const;
  [[nodiscard]] std::optional<Field> focusedField() const;
  [[nodiscard]] std::string value(std::string_view key) const;
  [[nodiscard]] Error save(std::string_view key, std::string_view text);
  [[nodiscard]] term::Cmd focus();
  [[nodiscard]] term::Cmd advanceField();
  [[nodiscard]] bool needsStepValidation(std::string_view key, std::string_view text) const;
  [[nodiscard]] term::Cmd stepValidated(const StepValidatedMsg& msg);
  [[nodiscard]] std::string validationDescription(const Error& err) const;
  [[nodiscard]] Error validateName(std::string_view text) const;

  // --- pickers
  [[nodiscard]] std::vector<std::string> candidates() const;
  void syncSelection();
  void movePicker(int delta);
  void chooseCandidate(int index);
  [[nodiscard]] std::string inputStatus(const Field& f) const;
  [[nodiscard]] std::string choiceLabel(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string choiceDescription(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string choiceSummary(std::string_view key, std::string_view value) const;
  [[nodiscard]] std::string indexedChoiceRow(std::string_view marker, std::string_view label,
                                             std::string_view suffix, int index, int total, int width,
                                             bool current) const;
  [[nodiscard]] std::string numberedFieldTitle(const std::string& title) const;
  [[nodiscard]] std::string kubeconfigSource() const;
  [[nodiscard]] bool choosingIssueAccounts() const;
  [[nodiscard]] std::string accountOptionStatus(const std::string& accountName) const;

  // --- the multi-namespace picker and the grant form
  [[nodiscard]] bool multiNamespaceField() const;
  void toggleNamespace();
  [[nodiscard]] Expected<std::string> namespaceValue() const;
  [[nodiscard]] std::string namespacePickerView(int width, int height) const;
  [[nodiscard]] bool issueAllowsPendingNamespace() const;
  [[nodiscard]] std::vector<std::string> grantNamespaces() const;
  [[nodiscard]] std::vector<service::GrantSpec> draftGrants() const;
  [[nodiscard]] std::vector<Field> grantFields() const;
  [[nodiscard]] std::string accessFieldValue(std::string_view key) const;
  [[nodiscard]] Error saveAccessField(std::string_view key, std::string_view text);
  // Opens the grant form for a new grant, or for replacing `replacing`.
  [[nodiscard]] term::Cmd openGrantForm(Action formAction, std::optional<service::GrantSpec> replacing);
  [[nodiscard]] term::Cmd finishAccessForm();

  // --- screens of later workflows
  [[nodiscard]] term::Cmd kubeconfigKey(const term::Key& key);
  [[nodiscard]] term::Cmd updateKubeconfigInput(const term::Msg& msg);
  [[nodiscard]] term::Cmd kubeconfigLoaded(const KubeconfigLoadedMsg& msg);
  [[nodiscard]] term::Cmd openKubeconfig(Screen parent, const Error& err);
  [[nodiscard]] term::Cmd credentialsKey(const term::Key& key);
  [[nodiscard]] term::Cmd issueAccountsKey(const term::Key& key);
  [[nodiscard]] term::Cmd batchKey(const term::Key& key);
  [[nodiscard]] term::Cmd batchMessage(const term::Msg& msg);
  [[nodiscard]] term::Cmd issueGrantsKey(const term::Key& key);
  void startIssue();
  [[nodiscard]] term::Cmd accessKey(const term::Key& key);
  [[nodiscard]] term::Cmd accessMessage(const term::Msg& msg);
  [[nodiscard]] bool accessDirty() const;
  [[nodiscard]] std::vector<AccessRow> accessRows() const;
  [[nodiscard]] std::optional<AccessRow> selectedAccessRow() const;
  [[nodiscard]] bool canLocateFile() const;
  // --- the access workspace: draft, keys, check form and views
  [[nodiscard]] std::vector<service::GrantSpec> currentManagedSpecs() const;
  void toggleGrant(const AccessRow& row);
  [[nodiscard]] term::Cmd workspaceKey(const std::string& name);
  [[nodiscard]] term::Cmd reloadAccess();
  [[nodiscard]] term::Cmd openCheckForm();
  [[nodiscard]] std::vector<Field> checkFields() const;
  [[nodiscard]] std::string checkFieldValue(std::string_view key) const;
  [[nodiscard]] Error saveCheckField(std::string_view key, std::string_view text);
  [[nodiscard]] term::Cmd finishCheckForm();
  [[nodiscard]] std::string checkText(const service::CheckResult& result, const Error& err) const;
  [[nodiscard]] std::string statusLabel(std::string_view status) const;
  [[nodiscard]] std::string sourceLabel(std::string_view source) const;
  [[nodiscard]] std::string grantDescription(const service::GrantSpec& spec) const;
  [[nodiscard]] std::string rowSource(const AccessRow& row) const;
  [[nodiscard]] std::string rowBinding(const AccessRow& row) const;
  [[nodiscard]] std::string accessTable(const std::vector<AccessRow>& rows, int selectedIndex, int width,
                                        int visibleRows) const;
  [[nodiscard]] std::string accessView(int width, int height) const;
  [[nodiscard]] Body accessReviewView(int width) const;
  [[nodiscard]] std::string planDescription(const service::AccessPlan& plan) const;
  [[nodiscard]] std::string reportDescription(const service::AccessReport& report) const;
  [[nodiscard]] std::string accessPreview(int width) const;
  [[nodiscard]] term::Cmd locateCredentialFile() const;

  // --- commands (each works on what it captured)
  [[nodiscard]] term::Cmd loadOperator() const;
  [[nodiscard]] term::Cmd validateStep(const std::string& key, const std::string& value) const;
  [[nodiscard]] term::Cmd loadAccounts() const;
  [[nodiscard]] term::Cmd loadAccess(const std::string& ns, const std::string& name,
                                     const std::string& uid) const;
  [[nodiscard]] term::Cmd apply() const;
  [[nodiscard]] term::Cmd loadSuggestions(const std::string& key) const;
  [[nodiscard]] term::Cmd loadIssueAccess() const;
  [[nodiscard]] term::Cmd withSpinner(term::Cmd cmd) const;
  [[nodiscard]] term::Cmd planAccess() const;
  [[nodiscard]] term::Cmd applyAccess() const;
  [[nodiscard]] term::Cmd checkAccess() const;

  // --- issuance: account list, shared grants, batch review, run and results
  [[nodiscard]] std::string issueAccountsView(int width, int height) const;
  [[nodiscard]] std::string issueGrantsView(int width, int height) const;
  [[nodiscard]] std::vector<std::string> issueGrantsLines(int width, int height) const;
  [[nodiscard]] std::string emptyGrantModal(int width) const;
  [[nodiscard]] std::string batchAccountLabel(const std::string& accountName) const;
  [[nodiscard]] std::string batchIdentity() const;
  [[nodiscard]] std::string sharedGrantText() const;
  [[nodiscard]] std::vector<std::string> existingGrantLines(const std::string& accountName, int width) const;
  [[nodiscard]] std::vector<service::Options> batchInputs() const;
  [[nodiscard]] term::Cmd planBatch(std::vector<int> indices, std::vector<service::Options> requests) const;
  [[nodiscard]] term::Cmd issueBatchAccount(int index, const service::Options& request) const;
  [[nodiscard]] term::Cmd nextBatchAccount();
  [[nodiscard]] term::Cmd stopBatch();
  [[nodiscard]] term::Cmd batchIssued(const BatchIssuedMsg& msg);
  [[nodiscard]] term::Cmd batchPlanned(const BatchPlannedMsg& msg);
  [[nodiscard]] std::string batchReviewView(int width, int height) const;
  [[nodiscard]] std::string batchResultView(int width, int height) const;
  [[nodiscard]] std::string batchProgress() const;
  // The request preview beside the form while accounts are being issued.
  [[nodiscard]] std::string batchPreviewColumn(int width) const;
  [[nodiscard]] std::string issueResultView(int width, const service::Result& result, bool failed,
                                            const std::string& failure,
                                            const std::string& revokeCommand) const;
  [[nodiscard]] std::string operationTable(const std::vector<service::IssueOperation>& ops, int width) const;
  [[nodiscard]] std::string resultFields(const std::vector<std::pair<std::string, std::string>>& pairs,
                                         int width) const;
  [[nodiscard]] std::string credentialPathLine(const std::string& file, bool highlight, int width) const;
  // What the operator is told on the terminal after a stopped batch: what
  // was issued before the stop. Empty unless a batch was stopped.
  [[nodiscard]] std::string batchExitReport() const;

  // --- the kubeconfig chooser
  [[nodiscard]] term::Cmd loadKubeconfig(const std::string& typed) const;
  void completeKubeconfigPath();

  // --- revealing a written file
  // The file the reveal action would show, or empty.
  [[nodiscard]] std::string revealTarget() const;
  // The batch row whose file would be revealed, or -1.
  [[nodiscard]] int revealRow() const;

 private:
  [[nodiscard]] std::string withIcon(std::string_view key, std::string text) const;
  // Update on this copy; returns the command.
  [[nodiscard]] term::Cmd update(const term::Msg& msg);
  [[nodiscard]] term::Cmd updateKey(const term::Key& key);
  [[nodiscard]] term::Cmd formKey(const term::Key& key, const std::string& name);
  [[nodiscard]] term::Cmd submitField();
  [[nodiscard]] term::Cmd formBack();
  [[nodiscard]] term::Cmd homeKey(const std::string& name);
  [[nodiscard]] term::Cmd listKey(const std::string& name);
  [[nodiscard]] term::Cmd summaryKey(const std::string& name);
  [[nodiscard]] term::Cmd resultKey(const std::string& name);
  [[nodiscard]] term::Cmd inputFallback(const term::Msg& msg);
  [[nodiscard]] term::Cmd onSuggestions(const SuggestionsMsg& msg);
  [[nodiscard]] term::Cmd onPaste(const term::Paste& paste);
  void scrollBody(bool down);
  void resetValidation();
  void resetIssueState();
};

// The initial model: home screen, the given kubeconfig path and locale, the
// dark theme applied and the input sized.
[[nodiscard]] Model NewWithLocale(std::string path, i18n::Locale locale);

// The request a workflow starts from: namespace "tessary-users", 24h,
// cluster-wide cluster-admin.
[[nodiscard]] service::Options initialOptions();

// The entries whose lower-cased text holds the lower-cased query's characters in
// order (not necessarily adjacent), in list order; an empty query keeps all.
[[nodiscard]] std::vector<std::string> filter(const std::vector<std::string>& list, std::string_view query);

// Target namespaces typed as a list: fields separated by blanks, "," or "，",
// each a valid name, repeats dropped; no name at all is an error.
[[nodiscard]] Expected<std::vector<std::string>> parseNamespaces(std::string_view text);

// Position `index` of `total` as a number from 1, right-aligned in as many
// digits as `total` has.
[[nodiscard]] std::string pickerIndexLabel(int index, int total);

// The name a key is dispatched by: its text, or its keystroke form when it
// types nothing or a blank ("space", "ctrl+c", "pgdown", "enter").
[[nodiscard]] std::string keyName(const term::Key& key);

}  // namespace tessary::tui
