// The account list and the credential history: layouts by width and height,
// expiry hints at a fixed time, load errors and retry, keys, languages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "displaytime/displaytime.h"
#include "i18n/catalog.h"
#include "term/style.h"
#include "term/width.h"
#include "tui/account_views.h"
#include "tui/blocks.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Lines;
using testutil::Named;
using testutil::Plain;
using testutil::Press;
using testutil::Quits;
using testutil::Trimmed;

// Times in these tests are offsets from this fixed noon. ListModel installs it as the model's
// clock and the direct calls to ListTable pass it as an argument, so expiry texts, hints and
// counts come out the same on whatever day the tests run.
const service::Time kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 12h;
const service::Time kCreated = kNow - 24h * 40;

// The subject is fixed and does not follow the account a credential is put in. An empty user is a
// case of its own: the history then lists the credential by its ID.
service::Credential Cred(std::string id, service::Time issued, service::Time expires, std::string user = "",
                         std::string_view source = service::kIDSourceLocal) {
  service::Credential c;
  c.id = std::move(id);
  c.id_source = std::string(source);
  c.subject = "system:serviceaccount:team-a:alice";
  c.kubeconfig_user = std::move(user);
  c.issued_at = issued;
  c.expires_at = expires;
  return c;
}

// Leaves credentials, expiry and the error at their defaults, so a plain Account has nothing
// recorded; tests add just the part they are about. The uid is built from the name, so alice is
// expected on screen as uid-alice.
service::ManagedAccount Account(std::string ns, std::string name, std::vector<std::string> bindings = {}) {
  service::ManagedAccount a;
  a.namespace_name = std::move(ns);
  a.username = std::move(name);
  a.uid = "uid-" + a.username;
  a.created = kCreated;
  a.bindings = std::move(bindings);
  return a;
}

// alice: one credential expiring in exactly seven days and an expired one;
// bob: no history, a latest expiry in 30 days; carol: nothing recorded.
std::vector<service::ManagedAccount> ThreeAccounts() {
  service::ManagedAccount alice = Account("team-a", "alice", {"ClusterRole/view (cluster)", "Role/x (web)"});
  alice.credentials = {Cred("c2", kNow - 1h, kNow + 24h * 7, "alice-2"), Cred("c1", kNow - 48h, kNow - 24h)};
  alice.expiry = kNow + 24h * 7;
  service::ManagedAccount bob = Account("team-b", "bob");
  bob.expiry = kNow + 24h * 30;
  return {alice, bob, Account("team-b", "carol")};
}

// Puts the accounts straight into the model instead of running a load, so busy and the error
// message have to be set by the tests that need them. The clock is replaced before the model is
// returned, so keys fed later and views drawn later work from kNow.
Model ListModel(std::vector<service::ManagedAccount> accounts, int width = 130, int height = 36,
                const std::string& locale = "en") {
  Model m = Feed(NewWithLocale("", locale), term::WindowSize{width, height});
  m.clock = [] { return kNow; };
  m.action = Action::kList;
  m.screen = Screen::kList;
  m.accounts = std::move(accounts);
  return m;
}

// Goes through the list's own v key instead of setting the screen by hand, so the selected
// account, the parent screen and the cursor are set up as the program does it. The list holds a
// single account, which is therefore the one under the cursor.
Model HistoryModel(service::ManagedAccount account, int width = 130, int height = 36,
                   const std::string& locale = "en") {
  Model m = ListModel({account}, width, height, locale);
  m = Feed(m, Named("v"));
  return m;
}

std::string Fmt(service::Time t) { return displaytime::Format(t); }

// Counts terminal cells, not bytes: "›" takes three bytes but one cell, and a Chinese character
// takes two cells. The text must not be wider than the width, because the difference is cast to an
// unsigned size and a negative one would become a huge count.
std::string Pad(std::string text, int width) {
  text.append(static_cast<std::size_t>(width - term::StringWidth(text)), ' ');
  return text;
}

// The lines as drawn, styling included.
std::vector<std::string> RawLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // The rest after the last newline is kept even when it is empty, so text without a newline gives
  // one line. For a table the indexes are then 0 for the header, 1 for the rule and 2 for the
  // first account.
  out.push_back(text.substr(start));
  return out;
}

// The search resumes one byte after each hit, so overlapping matches would count separately. That
// makes no difference for "user-", the text counted here.
int Count(const std::string& text, std::string_view needle) {
  int n = 0;
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(ExpiryTest, SoonIsWithinSevenDaysBoundaryIncluded) {
  struct Case {
    service::Time t;
    bool soon;
  };
  // The window is open at now and closed at seven days. An expiry equal to kNow already counts as
  // past, one second beyond the seven days is too far off, and the zero time, which means no
  // recorded expiry, must not give a hint.
  const std::vector<Case> cases = {
      {kNow + 24h * 7, true},
      {kNow + 24h * 7 + 1s, false},
      {kNow + 1s, true},
      {kNow, false},
      {kNow - 1h, false},
      {service::Time{}, false},
      {kNow + 24h * 7 - 1ns, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpirySoon(c.t, kNow), c.soon) << service::FormatRFC3339(c.t);
  }
}

TEST(ExpiryTest, NextExpiryFallsBackToTheLatestRecordedOne) {
  std::vector<service::ManagedAccount> a = ThreeAccounts();
  // The earliest of the unexpired ones, not the first listed.
  a[0].credentials.push_back(Cred("c0", kNow - 2h, kNow + 2h));
  // The credentials now expire at +7 days, −24 hours and +2 hours, in that order. Getting +2 hours
  // shows that the past one is skipped and that the order in the list does not matter.
  EXPECT_EQ(NextListExpiry(a[0], kNow), kNow + 2h);
  // Only expired credentials: the account's latest recorded expiry.
  service::ManagedAccount expired = a[0];
  expired.credentials = {Cred("c1", kNow - 48h, kNow - 24h)};
  // The copy still carries alice's expiry of seven days ahead, so it is moved into the past to
  // agree with its only credential.
  expired.expiry = kNow - 24h;
  EXPECT_EQ(NextListExpiry(expired, kNow), kNow - 24h);
  // bob has no credentials, so his text comes from the account's own expiry; carol has neither,
  // which leaves the dash.
  EXPECT_EQ(ListExpiryText(a[1], kNow), Fmt(kNow + 24h * 30));
  EXPECT_EQ(ListExpiryText(a[2], kNow), "—");
}

TEST(ListTableTest, ThreeColumnsBelow120AndFiveFrom120) {
  const Model m = ListModel(ThreeAccounts());
  // W = 119: ACCOUNT min(29, 20), NAMESPACE min(39, 24), ACCESS 119 − 44 − 4.
  std::vector<std::string> narrow = Lines(ListTable(m, 119, 30, kNow));
  // Header, rule and one line for each of the three accounts.
  ASSERT_EQ(narrow.size(), 5u);
  // The columns and their two-cell gaps must add up to the table width: 20 + 2 + 24 + 2 + 71 =
  // 119.
  EXPECT_EQ(narrow[0], Pad("ACCOUNT", 20) + "  " + Pad("NAMESPACE", 24) + "  " + Pad("ACCESS", 71));
  EXPECT_EQ(narrow[1], Rule(119));
  EXPECT_EQ(narrow[2], Pad("alice", 20) + "  " + Pad("team-a", 24) + "  " +
                           Pad("ClusterRole/view (cluster), Role/x (web)", 71));
  EXPECT_EQ(narrow[3], Pad("bob", 20) + "  " + Pad("team-b", 24) + "  " + Pad("No managed binding", 71));

  std::vector<std::string> wide = Lines(ListTable(m, 120, 30, kNow));
  ASSERT_EQ(wide.size(), 5u);
  // One more cell of width brings in both time columns. The fixed ones shrink to 16 and 20, the
  // times take 25 each, and ACCESS gets what is left: 120 − 86 − 8 for the four gaps = 26.
  EXPECT_EQ(wide[0], Pad("ACCOUNT", 16) + "  " + Pad("NAMESPACE", 20) + "  " + Pad("ACCOUNT CREATED", 25) +
                         "  " + Pad("NEXT EXPIRY", 25) + "  " + Pad("ACCESS", 26));
  // The access text is 40 cells long and its column 26, so 25 characters stay and the ellipsis
  // takes the last cell. It fills the column exactly and needs no padding.
  EXPECT_EQ(wide[2], Pad("alice", 16) + "  " + Pad("team-a", 20) + "  " + Pad(Fmt(kCreated), 25) + "  " +
                         Pad(Fmt(kNow + 24h * 7), 25) + "  " + "ClusterRole/view (cluster…");
  // Compares the first 92 bytes, which is everything before the gap in front of ACCESS. Cutting by
  // bytes works because these cells hold plain ASCII, where a byte is a cell.
  EXPECT_EQ(wide[3].substr(0, 16 + 2 + 20 + 2 + 25 + 2 + 25), Pad("bob", 16) + "  " + Pad("team-b", 20) +
                                                                  "  " + Pad(Fmt(kCreated), 25) + "  " +
                                                                  Pad(Fmt(kNow + 24h * 30), 25));
  EXPECT_THAT(wide[4], HasSubstr("  —  "));

  // The body width decides: 126 holds W = 120, 125 holds W = 119.
  EXPECT_THAT(Plain(m.ListView(126, 30)), HasSubstr("NEXT EXPIRY"));
  EXPECT_THAT(Plain(m.ListView(125, 30)), Not(HasSubstr("NEXT EXPIRY")));
  // Rows have to fill the width to the last cell on both sides of the layout change and also far
  // from it, or the right border of the surrounding box would be out of line.
  for (int w : {119, 120, 40, 200}) {
    for (const std::string& line : Lines(ListTable(m, w, 30, kNow))) {
      EXPECT_EQ(term::StringWidth(line), w) << w << ": " << line;
    }
  }
}

TEST(ListTableTest, VisibleRowsFollowTheBodyHeightAndTheCursor) {
  std::vector<service::ManagedAccount> many;
  for (int i = 0; i < 6; ++i) {
    many.push_back(Account("ns", "user-" + std::to_string(i)));
  }
  struct Case {
    int accounts, height, menu;
    std::vector<std::string> shown;
  };
  // Height 20 leaves room for three rows and 19 for two; height 10 still gives two, so the count
  // has a floor. Once the cursor passes the first window it sits on the last visible row: with
  // three rows and the cursor on 4, the window is 2 to 4. When every account fits, the window
  // stays at the top wherever the cursor is.
  const std::vector<Case> cases = {
      {6, 20, 0, {"user-0", "user-1", "user-2"}},
      {6, 19, 0, {"user-0", "user-1"}},
      {6, 10, 0, {"user-0", "user-1"}},
      {1, 19, 0, {"user-0"}},
      {6, 20, 4, {"user-2", "user-3", "user-4"}},
      {6, 19, 5, {"user-4", "user-5"}},
      {6, 40, 5, {"user-0", "user-1", "user-2", "user-3", "user-4", "user-5"}},
  };
  for (const Case& c : cases) {
    Model m = ListModel(std::vector<service::ManagedAccount>(many.begin(), many.begin() + c.accounts));
    m.menu = c.menu;
    const std::vector<std::string> lines = Trimmed(ListTable(m, 100, c.height, kNow));
    std::vector<std::string> shown;
    // Starts at 2 to pass over the header and the rule. The name is then read up to the first
    // space, so the test accounts must not have spaces in their names.
    for (std::size_t i = 2; i < lines.size(); ++i) {
      shown.push_back(lines[i].substr(0, lines[i].find(' ')));
    }
    EXPECT_EQ(shown, c.shown) << c.accounts << " accounts, height " << c.height << ", menu " << c.menu;
  }
}

TEST(ListTableTest, SoonExpiryInAccentAndSelectedRowShaded) {
  // The expected escape sequences are built from this theme, so it has to be the one a new model
  // draws with.
  const Theme t = Colors(true);
  Model m = ListModel(ThreeAccounts());
  // The cursor is moved off alice so that the accent and the shading fall on different rows and
  // can be told apart.
  m.menu = 1;
  const std::vector<std::string> rows = RawLines(ListTable(m, 120, 30, kNow));
  const std::string accent = term::Style().Foreground(t.accent).Opening();
  const std::string shade = term::Style().Background(t.accent_soft).Opening();
  // alice's next expiry is exactly seven days away; bob's thirty.
  EXPECT_THAT(rows[2], HasSubstr(accent + Fmt(kNow + 24h * 7)));
  EXPECT_THAT(rows[2], Not(HasSubstr(shade)));
  EXPECT_THAT(rows[3], Not(HasSubstr(accent)));
  EXPECT_THAT(rows[3], HasSubstr(shade));
  // The narrow table has no expiry column and so no hint.
  EXPECT_THAT(RawLines(ListTable(m, 119, 30, kNow))[2], Not(HasSubstr(accent)));
  // An expired credential gives no hint.
  service::ManagedAccount expired = Account("ns", "old");
  // With no credentials attached, the expiry cell is filled from the account itself, so the hint
  // has to be withheld for that fallback value too.
  expired.expiry = kNow - 1s;
  m = ListModel({expired});
  EXPECT_THAT(RawLines(ListTable(m, 120, 30, kNow))[2], Not(HasSubstr(accent)));
}

TEST(ListViewTest, TitleCountTableAndSelectedDetails) {
  Model m = ListModel(ThreeAccounts());
  const std::vector<std::string> lines = Trimmed(m.ListView(126, 30));
  const std::string title = "│  ○ Managed accounts";
  // Index 2 is the title row, after the border and a blank row. Inside the box there are 120
  // cells: the title takes 18 and the count with its three leading spaces 13, and the gap between
  // them takes up the rest.
  EXPECT_EQ(lines[2], title + std::string(120 - 18 - 13, ' ') + "   3 accounts  │");
  const std::string view = Plain(m.ListView(126, 30));
  EXPECT_THAT(view, HasSubstr("SELECTED ACCOUNT"));
  EXPECT_THAT(view, HasSubstr("UID                 uid-alice"));
  // alice's second credential expired a day before kNow, so it counts as recorded but not as
  // unexpired, and the next expiry comes from the other one.
  EXPECT_THAT(
      view, HasSubstr("Credentials         2 recorded / 1 unexpired · Next expiry: " + Fmt(kNow + 24h * 7)));
  EXPECT_THAT(view, HasSubstr("Account created at  " + Fmt(kCreated)));
  EXPECT_THAT(view, HasSubstr("Access              ClusterRole/view (cluster), Role/x (web)"));
  EXPECT_THAT(view, HasSubstr("[ Enter ] Manage access   [ v ] Credentials   [ i ] Issue credentials"));

  // bob: no history, so the latest recorded expiry; carol: nothing at all.
  m.menu = 1;
  // The label takes two lines of its 20-cell column.
  EXPECT_THAT(Plain(m.ListView(126, 30)), HasSubstr("Latest credential   " + Fmt(kNow + 24h * 30)));
  // The details show a dash for an account without bindings, where the table row writes "No
  // managed binding".
  EXPECT_THAT(Plain(m.ListView(126, 30)), HasSubstr("Access              —"));
  m.menu = 2;
  EXPECT_THAT(Plain(m.ListView(126, 30)), HasSubstr("Unknown (no recorded expiry)"));
  // An unreadable history says so; the rest of the account still shows.
  std::vector<service::ManagedAccount> broken = ThreeAccounts();
  // The history is emptied along with setting the error, so the notice stands where the credential
  // count would be.
  broken[0].credentials.clear();
  broken[0].credential_error = "unsupported credential history for team-a/alice";
  const std::string view2 = Plain(ListModel(broken).ListView(126, 30));
  EXPECT_THAT(view2, HasSubstr("Credentials         ! Credential history unavailable"));
  EXPECT_THAT(view2, HasSubstr("uid-alice"));
  // Narrow details put labels above values.
  EXPECT_THAT(Trimmed(ListModel(ThreeAccounts()).ListView(60, 30)),
              ::testing::Contains("│  " + Pad("UID", 54) + "  │"));
}

TEST(ListViewTest, EmptyListOffersIssuance) {
  const Model m = ListModel({});
  // A body 80 wide has 74 cells for text, after two borders and two spaces of margin on each side.
  const auto row = [](const std::string& text) { return "│  " + Pad(text, 74) + "  │"; };
  // Matches the whole box, so an added or lost blank row fails too. The box has 11 lines although
  // the height given is 30: ListView is as tall as its content and does not fill up the height.
  EXPECT_THAT(
      Trimmed(m.ListView(80, 30)),
      ElementsAre("╭" + Rule(78) + "╮", row(""), row(Pad("○ Managed accounts", 61) + "   0 accounts"),
                  row(""), row("− No managed accounts"), row("Issue credentials to create an account."),
                  row(""), row(""), row("[ i ] Issue credentials"), row(""), "╰" + Rule(78) + "╯"));
}

TEST(ListLoadTest, FailureShowsTheErrorAndCtrlRRetries) {
  Model m = ListModel({});
  // Stands in for a load under way, so the next check can show that the failed result ends it.
  m.busy = true;
  m = Feed(m, AccountsLoadedMsg{{}, Error::New("connection refused")});
  EXPECT_FALSE(m.busy);
  std::string view = Plain(m.ListView(100, 30));
  EXPECT_THAT(view, HasSubstr("Error: connection refused"));
  EXPECT_THAT(view, HasSubstr("[ Ctrl+R ] Retry load   [ Esc ] home"));
  EXPECT_THAT(view, Not(HasSubstr("No managed accounts")));
  // The error follows a language switch.
  EXPECT_THAT(Plain(Feed(m, Named("f2")).ListView(100, 30)),
              HasSubstr(i18n::Text("zh-CN", "error.details", "connection refused")));

  // Update hands back a new model and leaves m alone, so m still holds the error for the Esc check
  // at the end. The command is only checked for being there; its result is fed in by hand below.
  auto [retrying, cmd] = m.Update(Named("ctrl+r"));
  EXPECT_TRUE(retrying.busy);
  // The old error must go when the retry starts, or it would still be on screen during the
  // loading.
  EXPECT_EQ(retrying.message, "");
  EXPECT_TRUE(static_cast<bool>(cmd));
  EXPECT_THAT(Plain(retrying.View()), HasSubstr("Loading accounts"));
  // Keys wait while loading.
  EXPECT_EQ(Feed(retrying, Named("esc")).screen, Screen::kList);

  const Model loaded = Feed(retrying, AccountsLoadedMsg{ThreeAccounts(), Error()});
  view = Plain(loaded.View());
  EXPECT_THAT(view, HasSubstr("3 accounts"));
  EXPECT_THAT(view, HasSubstr("alice"));
  EXPECT_THAT(view, Not(HasSubstr("Retry load")));
  // Esc from the error goes home.
  const Model home = Feed(m, Named("esc"));
  EXPECT_EQ(home.screen, Screen::kHome);
  EXPECT_EQ(home.message, "");
}

TEST(ListKeysTest, CursorAndTheScreensItOpens) {
  Model m = ListModel(ThreeAccounts());
  // The cursor stops at both ends and does not wrap: k on the first row stays at 0, and a third
  // step down among three accounts stays at 2.
  EXPECT_EQ(Press(m, {"k"}).menu, 0);
  EXPECT_EQ(Press(m, {"j", "down"}).menu, 2);
  EXPECT_EQ(Press(m, {"j", "down", "j"}).menu, 2);
  EXPECT_EQ(Press(m, {"down", "up"}).menu, 0);

  // Moves to bob first, so the screens opened below show that they take the account under the
  // cursor and not simply the first one.
  m = Press(m, {"down"});
  auto [access, load] = m.Update(Named("a"));
  EXPECT_EQ(access.screen, Screen::kAccess);
  EXPECT_EQ(access.action, Action::kAccess);
  // The access screen opens before its data is there: it is busy at once, and the returned command
  // is what loads it.
  EXPECT_TRUE(access.busy);
  EXPECT_EQ(access.options.username, "bob");
  EXPECT_EQ(access.options.namespace_name, "team-b");
  EXPECT_TRUE(static_cast<bool>(load));
  EXPECT_EQ(Feed(m, Named("enter")).screen, Screen::kAccess);

  const Model history = Feed(m, Named("v"));
  EXPECT_EQ(history.screen, Screen::kCredentials);
  EXPECT_EQ(history.credential_parent, Screen::kList);
  EXPECT_EQ(history.credential_account.username, "bob");
  EXPECT_EQ(history.credential_menu, 0);

  const Model issue = Feed(m, Named("i"));
  EXPECT_EQ(issue.action, Action::kIssue);
  EXPECT_EQ(issue.screen, Screen::kForm);
  EXPECT_TRUE(Quits(m.Update(Named("q")).second));
  const Model home = Feed(m, Named("esc"));
  EXPECT_EQ(home.screen, Screen::kHome);
  EXPECT_EQ(home.menu, 1) << "the cursor is kept";

  // Nothing to open on an empty list.
  const Model empty = ListModel({});
  // The i key is left out because issuing needs no selected account; the empty list offers it
  // itself.
  for (std::string_view key : {"enter", "a", "v", "r"}) {
    EXPECT_EQ(Feed(empty, Named(key)).screen, Screen::kList) << key;
  }
}

// Listed newest first, but expiring in the opposite order: id-0 was issued an hour ago and lasts
// ten more, id-9 was issued ten hours ago and lasts one more. All are unexpired. IDs and user
// names have different prefixes, so counting "user-" does not pick up the IDs.
std::vector<service::Credential> TenCredentials() {
  std::vector<service::Credential> out;
  for (int i = 0; i < 10; ++i) {
    out.push_back(Cred("id-" + std::to_string(i), kNow - 1h * (i + 1), kNow + 1h * (10 - i),
                       "user-" + std::to_string(i)));
  }
  return out;
}

TEST(HistoryViewTest, WideTableFrom100AndNarrowEntriesBelow) {
  service::ManagedAccount a = Account("team-a", "alice");
  a.credentials = TenCredentials();
  // Body height 30: 30 − 16 = 14 wide rows capped at 8, or (30 − 16) / 4 = 3 entries.
  const Model m = HistoryModel(a);
  const std::string wide = Plain(m.CredentialsView(106, 30));
  // The extra one is the selected credential's name, shown again in the details below the table.
  // The narrow layout adds one in the same way.
  EXPECT_EQ(Count(wide, "user-"), 8 + 1) << wide;
  const std::vector<std::string> lines = Trimmed(m.CredentialsView(106, 30));
  // At body width 106 there are 100 cells inside the box: 46 + 2 + 25 + 2 + 25. The name column
  // includes the two cells of the cursor mark, which are blank on the other rows.
  EXPECT_THAT(lines, ::testing::Contains("│  " + Pad("Credential name", 46) + "  " +
                                         Pad("Credential created", 25) + "  " + Pad("Expires", 25) + "  │"));
  EXPECT_THAT(lines, ::testing::Contains("│  " + Pad("› user-0", 46) + "  " + Pad(Fmt(kNow - 1h), 25) + "  " +
                                         Pad(Fmt(kNow + 10h), 25) + "  │"));
  EXPECT_THAT(lines, ::testing::Contains("│  " + Pad("  user-7", 46) + "  " + Pad(Fmt(kNow - 8h), 25) + "  " +
                                         Pad(Fmt(kNow + 3h), 25) + "  │"));

  const std::string narrow = Plain(m.CredentialsView(105, 30));
  EXPECT_EQ(Count(narrow, "user-"), 3 + 1) << narrow;
  EXPECT_THAT(narrow, Not(HasSubstr("Credential name     Credential created")));
  EXPECT_THAT(narrow, HasSubstr("› user-0"));
  EXPECT_THAT(narrow, HasSubstr("Credential created  " + Fmt(kNow - 1h)));

  // The selection moves with the arrow keys and the window follows it.
  const Model down = Press(m, {"down", "down", "down", "down", "down"});
  // In the narrow layout the window holds three entries, so with the cursor on 5 it shows 3 to 5
  // and user-2 has dropped out.
  EXPECT_EQ(down.credential_menu, 5);
  const std::string moved = Plain(down.CredentialsView(105, 30));
  EXPECT_THAT(moved, HasSubstr("› user-5"));
  EXPECT_THAT(moved, HasSubstr("  user-3"));
  EXPECT_THAT(moved, Not(HasSubstr("user-2")));
  // The wide table shows eight rows, so a cursor on 5 is still inside the first window and user-0
  // stays in view.
  EXPECT_THAT(Plain(down.CredentialsView(106, 30)), HasSubstr("  user-0"));
  // A short body still lists one entry.
  EXPECT_EQ(Count(Plain(m.CredentialsView(105, 17)), "user-"), 1 + 1);
}

TEST(HistoryViewTest, DetailsOfTheSelectedCredential) {
  service::ManagedAccount a = Account("team-a", "alice");
  // One credential for each status: unexpired with an ID from the token's JTI, expired with a
  // local ID, and one whose zero expiry means unknown.
  a.credentials = {Cred("jti-1", kNow - 2h, kNow + 1h, "alice-ci", service::kIDSourceJTI),
                   Cred("local-2", kNow - 3h, kNow - 1h), Cred("local-3", kNow - 4h, service::Time{})};
  const Model m = HistoryModel(a);
  std::string view = Plain(m.CredentialsView(126, 40));
  EXPECT_THAT(view, HasSubstr("◆ Credentials · team-a/alice"));
  EXPECT_THAT(view, HasSubstr("Account created at  " + Fmt(kCreated)));
  EXPECT_THAT(view, HasSubstr("Recorded by tessary only."));
  // The credential without an expiry is counted as recorded but not as unexpired, and it does not
  // take part in the next expiry.
  EXPECT_THAT(view, HasSubstr("3 recorded / 1 unexpired · Next expiry: " + Fmt(kNow + 1h)));
  EXPECT_THAT(view, HasSubstr("Credential ID       jti-1"));
  EXPECT_THAT(view, HasSubstr("Credential name     alice-ci"));
  EXPECT_THAT(view, HasSubstr("Subject             system:serviceaccount:team-a:alice"));
  EXPECT_THAT(view, HasSubstr("Status              ~ Unexpired"));
  EXPECT_THAT(view, HasSubstr("Expires             " + Fmt(kNow + 1h)));
  // The label is 19 cells long, so a single space separates it from the value in the 20-cell label
  // column.
  EXPECT_THAT(view, HasSubstr("Audit credential ID JTI=jti-1"));
  EXPECT_THAT(view, HasSubstr("[ Esc ] back"));
  EXPECT_THAT(view, HasSubstr("Unexpired does not guarantee access."));

  // Without a kubeconfig user a credential is listed by its ID.
  view = Plain(Press(m, {"j"}).CredentialsView(126, 40));
  EXPECT_THAT(view, HasSubstr("› local-2"));
  EXPECT_THAT(view, HasSubstr("Status              − Expired"));
  EXPECT_THAT(view, HasSubstr("Audit credential ID Unavailable: local ID; token has no JTI"));
  // The third j has nowhere to go, as there are three credentials, and the cursor stays on the
  // last.
  view = Plain(Press(m, {"j", "j", "j"}).CredentialsView(126, 40));
  EXPECT_THAT(view, HasSubstr("› local-3"));
  EXPECT_THAT(view, HasSubstr("Status              ? Expiry unknown"));
  EXPECT_THAT(view, HasSubstr("Expires             Unknown (no recorded expiry)"));
  // At 120 cells inside, the name column is 66: two for the mark and 64 for the name. The table
  // shows a dash for the missing expiry, while the details spell it out.
  EXPECT_THAT(view, HasSubstr("› " + Pad("local-3", 64) + "  " + Pad(Fmt(kNow - 4h), 25) + "  —"));
}

TEST(HistoryViewTest, UnreadableAndEmptyHistories) {
  service::ManagedAccount broken = Account("team-a", "alice");
  broken.credential_error = "unsupported credential history for team-a/alice";
  std::string view = Plain(HistoryModel(broken).CredentialsView(126, 40));
  EXPECT_THAT(view,
              HasSubstr("! Credential history unavailable: unsupported credential history for team-a/alice"));
  EXPECT_THAT(view, Not(HasSubstr("recorded /")));

  service::ManagedAccount empty = Account("team-a", "bob");
  // An expiry on the account without any credential is how an older issuance looks: the latest
  // expiry is known, the history is not.
  empty.expiry = kNow + 24h;
  view = Plain(HistoryModel(empty).CredentialsView(126, 40));
  EXPECT_THAT(view, HasSubstr("No credential records. Older issuances may only have the latest expiry."));
  EXPECT_THAT(view, HasSubstr("Latest credential   " + Fmt(kNow + 24h)));
  // The note follows the action row without a second blank line.
  const std::vector<std::string> lines = Trimmed(HistoryModel(empty).CredentialsView(126, 40));
  // The bound is written as i + 2 because the body looks two lines ahead, and subtracting from the
  // unsigned size could wrap around for a short view.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].find("[ Esc ] back") != std::string::npos) {
      EXPECT_EQ(lines[i + 1], "│" + std::string(124, ' ') + "│");
      EXPECT_THAT(lines[i + 2], HasSubstr("Unexpired does not guarantee access."));
    }
  }
}

// A record set aside as invalid is named by its place above the valid ones.
TEST(HistoryViewTest, InvalidRecordsAreNamedAndTheOthersListed) {
  service::ManagedAccount a = Account("team-a", "alice");
  a.credentials = TenCredentials();
  a.invalid_credentials = {"items[0]: credential ID is 200000 bytes, more than 128"};
  const std::string view = Plain(HistoryModel(a).CredentialsView(126, 40));
  EXPECT_THAT(
      view, HasSubstr("! Invalid record set aside: items[0]: credential ID is 200000 bytes, more than 128"));
  // The record set aside is not part of the count, which covers the ten valid ones only.
  EXPECT_THAT(view, HasSubstr("10 recorded /"));
}

TEST(HistoryKeysTest, SelectBackAndQuit) {
  service::ManagedAccount a = Account("team-a", "alice");
  a.credentials = TenCredentials();
  Model m = HistoryModel(a);
  // A scroll offset other than 0 is set by hand so that the resets below can be seen.
  m.scroll = 3;
  EXPECT_EQ(Press(m, {"up"}).credential_menu, 0);
  // Moving the selection puts the view back at the top, so an offset from the previous
  // credential's details is not carried over.
  EXPECT_EQ(Press(m, {"down"}).scroll, 0);
  EXPECT_EQ(Press(m, {"j", "j", "k"}).credential_menu, 1);
  Model last = m;
  // Twelve steps on ten credentials, to run past the end; the cursor must stop on index 9.
  for (int i = 0; i < 12; ++i) {
    last = Feed(last, Named("down"));
  }
  EXPECT_EQ(last.credential_menu, 9);
  for (std::string_view key : {"esc", "ctrl+b"}) {
    const Model back = Feed(m, Named(key));
    EXPECT_EQ(back.screen, Screen::kList) << key;
    EXPECT_EQ(back.scroll, 0) << key;
  }
  Model fromAccess = m;
  // The history can be opened from more than one screen, and Esc goes to the one stored here, not
  // always to the list.
  fromAccess.credential_parent = Screen::kAccess;
  EXPECT_EQ(Feed(fromAccess, Named("esc")).screen, Screen::kAccess);
  EXPECT_TRUE(Quits(m.Update(Named("q")).second));
  // An empty history keeps the cursor at 0.
  EXPECT_EQ(Press(HistoryModel(Account("ns", "x")), {"down"}).credential_menu, 0);
  // PgDn scrolls the details of a tall history.
  Model tall = HistoryModel(a, 80, 24);
  tall = Feed(tall, Named("pgdown"));
  EXPECT_GT(tall.scroll, 0);
  EXPECT_EQ(tall.screen, Screen::kCredentials);
}

// Every text that comes from the cluster is drawn without its controls.
TEST(AccountTextTest, ClusterTextsAreSanitized) {
  // Holds a window-title sequence ended by a bell, a clear-screen sequence and a carriage return.
  // Removing only the control bytes would leave "owned" behind, so the whole sequence has to go,
  // which joins the remaining letters to "evil". The literal is sound because neither "]", "i" nor
  // "[" is a hex digit that could extend the escape before it.
  const std::string hostile = "ev\x1b]0;owned\x07il\x1b[2J\r";
  service::ManagedAccount a = Account(hostile, hostile, {hostile});
  a.uid = hostile;
  a.credentials = {Cred(hostile, kNow - 1h, kNow + 1h, hostile, service::kIDSourceJTI)};
  a.credentials[0].subject = hostile;
  Model list = ListModel({a});
  service::ManagedAccount broken = a;
  broken.credentials.clear();
  broken.credential_error = hostile;
  // The list, the history and the unreadable history each draw the text in different places: table
  // cells, details and the error notice.
  for (const Model& m : {list, Feed(list, Named("v")), Feed(ListModel({broken}), Named("v"))}) {
    for (int width : {130, 90, 60}) {
      Model sized = Feed(m, term::WindowSize{width, 40});
      const std::string view = sized.View();
      // The raw view is searched, so the model's own styling is in it. That is why the checks look
      // for particular sequences and not for a bare escape byte.
      EXPECT_THAT(view, Not(HasSubstr("\x1b]"))) << sized.screen << " " << width;
      EXPECT_THAT(view, Not(HasSubstr("\x1b[2J"))) << sized.screen << " " << width;
      EXPECT_THAT(view, Not(HasSubstr("\x07"))) << sized.screen << " " << width;
      EXPECT_THAT(view, Not(HasSubstr("\r"))) << sized.screen << " " << width;
      EXPECT_THAT(Plain(view), HasSubstr("evil")) << sized.screen << " " << width;
      EXPECT_THAT(view, Not(HasSubstr("owned"))) << sized.screen << " " << width;
    }
  }
}

TEST(AccountLanguageTest, ChineseAndJapaneseLayouts) {
  Model zh = ListModel(ThreeAccounts(), 130, 36, "zh-CN");
  const std::vector<std::string> table = Lines(ListTable(zh, 119, 30, kNow));
  // The columns keep the widths of the English table, 20, 24 and 71. Pad measures cells, so the
  // expected line stays right for two-cell characters.
  EXPECT_EQ(table[0], Pad(i18n::Text("zh-CN", "column.user"), 20) + "  " +
                          Pad(i18n::Text("zh-CN", "column.namespace"), 24) + "  " +
                          Pad(i18n::Text("zh-CN", "column.access"), 71));
  std::string view = Plain(zh.ListView(126, 30));
  EXPECT_THAT(view, HasSubstr("○ 受管账户"));
  EXPECT_THAT(view, HasSubstr("   3 个账户"));
  EXPECT_THAT(view, HasSubstr(i18n::Text("zh-CN", "column.next_expiry")));
  EXPECT_THAT(view, HasSubstr(i18n::Text("zh-CN", "credentials.count", 2, 1)));
  // Empties the first account's bindings so that the translated text for an account without any is
  // drawn as well.
  zh.accounts[0].bindings.clear();
  EXPECT_THAT(Plain(zh.ListView(126, 30)), HasSubstr("没有受管绑定"));

  service::ManagedAccount a = Account("team-a", "alice");
  a.credentials = {Cred("local-2", kNow - 3h, kNow - 1h)};
  // A body width of 106 gives the wide table and the 60 used below gives the stacked entries, so
  // both layouts are drawn in a language other than English.
  view = Plain(HistoryModel(a, 130, 36, "ja").CredentialsView(106, 30));
  EXPECT_THAT(view, HasSubstr(i18n::Text("ja", "credentials.local")));
  EXPECT_THAT(view, HasSubstr(i18n::Text("ja", "credentials.name")));
  view = Plain(HistoryModel(a, 130, 36, "zh-CN").CredentialsView(60, 30));
  EXPECT_THAT(view, HasSubstr("− 已过期"));
  EXPECT_THAT(view, HasSubstr("未过期并不保证"));
}

// Both screens fill the terminal exactly, in every language, size and state.
TEST(AccountLanguageTest, EveryLineFitsInEveryLanguageAndSize) {
  service::ManagedAccount withHistory = ThreeAccounts()[0];
  withHistory.credentials = TenCredentials();
  service::ManagedAccount broken = Account("team-a", "broken");
  broken.credential_error = "unsupported credential history for team-a/broken";
  const std::vector<std::pair<int, int>> sizes = {{50, 18},  {80, 24},  {105, 30},
                                                  {110, 30}, {130, 36}, {200, 60}};
  for (const std::string& l : i18n::Locales()) {
    for (auto [w, h] : sizes) {
      // The states are built anew for each size and language, because both are given to the model
      // when it is made.
      std::vector<std::pair<std::string, Model>> states = {
          {"list", ListModel(ThreeAccounts(), w, h, l)},
          {"empty", ListModel({}, w, h, l)},
          {"error", Feed(ListModel({}, w, h, l), AccountsLoadedMsg{{}, Error::New("connection refused")})},
          {"history", HistoryModel(withHistory, w, h, l)},
          {"broken", HistoryModel(broken, w, h, l)},
          {"none", HistoryModel(Account("team-a", "none"), w, h, l)},
      };
      for (const auto& [name, m] : states) {
        const std::vector<std::string> lines = Lines(m.View());
        // The full View is measured here, not ListView or CredentialsView, whose boxes may be
        // shorter than the height. It must have exactly h lines for short content such as the
        // empty list and for a history too long to fit.
        EXPECT_EQ(static_cast<int>(lines.size()), h) << l << " " << w << "x" << h << " " << name;
        for (const std::string& line : lines) {
          EXPECT_EQ(term::StringWidth(line), w) << l << " " << w << "x" << h << " " << name << ": " << line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessary::tui
