// The connect sequence's decisions, event by event: what follows a start, a direct query's
// answer, a search report, a retry tick, a failed page and the address dialog, and which
// address is in use afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "ServerReply.h"
#include "connection/ConnectSteps.h"

namespace zent {
namespace {

// These replies carry kMsgDirectionalAnswer, the message type of an answer to a direct query.
ReplyData Reply(const std::string& ip, uint16_t port, const std::string& url) {
  return ServerReply(ip, port, url, kMsgDirectionalAnswer);
}

ServerUri Uri(const std::string& host, uint16_t port = 0, const std::string& path = "/") {
  ServerUri uri;
  uri.Set(host, port, path);
  return uri;
}

// Each constant sets only the flags it names and leaves the rest false, so a comparison checks
// unset flags as well as set ones.
constexpr ConnectActions kNothing{};
constexpr ConnectActions kQuery{.query = true};
constexpr ConnectActions kSearch{.search = true};
constexpr ConnectActions kOpen{.openPage = true};
constexpr ConnectActions kRetry{.retry = true};
constexpr ConnectActions kAnnounceOpen{.announce = true, .openPage = true};
constexpr ConnectActions kAnnounceSearch{.announce = true, .search = true};
constexpr ConnectActions kSearchRetry{.search = true, .retry = true};

// Flags are listed in a fixed order, so two action sets give the same text exactly when the same
// flags are set. An empty set reads "nothing", which keeps failure messages readable.
std::string Describe(const ConnectActions& a) {
  std::string text;
  if (a.announce) text += "announce ";
  if (a.query) text += "query ";
  if (a.search) text += "search ";
  if (a.openPage) text += "open ";
  if (a.retry) text += "retry ";
  return text.empty() ? "nothing" : text;
}

// Each case reaches its state by replaying `before` and ignoring those events' actions. It then
// fires one event and checks both the returned actions and the page address left behind.
TEST(ConnectSteps, EveryEventDecidesTheNextStepAndTheAddress) {
  using Event = std::function<ConnectActions(ConnectSteps&)>;
  // Start and fix are captured by value, so the event can sit in the table and be replayed into
  // each case's fresh steps.
  const auto begin = [](ServerUri start, bool fix) {
    return [=](ConnectSteps& s) { return s.Begin(start, fix); };
  };
  const ReplyData server = Reply("10.0.0.5", 8080, "lumo7/");
  const struct {
    const char* what;
    std::vector<Event> before;  // brings the steps into the case's state
    Event event;
    ConnectActions next;
    const char* page;  // the page address afterwards
  } cases[] = {
      {"a usable start host is asked directly", {}, begin(Uri("10.0.0.5", 8080, "lumo7/"), false), kQuery,
       "http://10.0.0.5:8080/lumo7/"},
      {"no configured host: a search at once", {}, begin(Uri(""), false), kAnnounceSearch, "http:///"},
      {"a broadcast address is searched for, never asked", {}, begin(Uri("192.168.1.255", 8080), true),
       kAnnounceSearch, "http://192.168.1.255:8080/"},
      {"the start's answer replaces the configured address",
       {begin(Uri("10.0.0.5", 9999, "old/"), false)},
       [&](ConnectSteps& s) { return s.Answered(QueryPurpose::Start, server); }, kAnnounceOpen,
       "http://10.0.0.5:8080/lumo7/"},
      {"no answer and no fixed host: the address is cleared and searched for",
       {begin(Uri("10.0.0.5", 8080, "lumo7/"), false)},
       [](ConnectSteps& s) { return s.Answered(QueryPurpose::Start, std::nullopt); }, kAnnounceSearch, "http:///"},
      {"no answer from a fixed host: its page is opened as it is",
       {begin(Uri("10.0.0.5"), true)},
       [](ConnectSteps& s) { return s.Answered(QueryPurpose::Start, std::nullopt); }, kAnnounceOpen,
       "http://10.0.0.5/"},
      {"nothing found: retry", {begin(Uri(""), false)},
       [](ConnectSteps& s) { return s.SearchReport(false, ReplyData{}); }, kRetry, "http:///"},
      {"found: its page opens", {begin(Uri(""), false)},
       [&](ConnectSteps& s) { return s.SearchReport(true, server); }, kOpen, "http://10.0.0.5:8080/lumo7/"},
      {"found the page in use: it stays",
       {begin(Uri(""), false), [&](ConnectSteps& s) { return s.SearchReport(true, server); },
        [](ConnectSteps& s) { s.PageOpened(); return kNothing; }},
       [&](ConnectSteps& s) { return s.SearchReport(true, Reply("10.0.0.5", 8080, "LUMO7/")); }, kNothing,
       "http://10.0.0.5:8080/lumo7/"},
      {"found the page in use while it fails to load: asked for again",
       {begin(Uri(""), false), [&](ConnectSteps& s) { return s.SearchReport(true, server); },
        [](ConnectSteps& s) { s.PageOpened(); return s.PageFailed(); }},
       [&](ConnectSteps& s) { return s.SearchReport(true, server); }, kOpen, "http://10.0.0.5:8080/lumo7/"},
      {"a failed page retries", {begin(Uri("10.0.0.5"), true)}, [](ConnectSteps& s) { return s.PageFailed(); },
       kRetry, "http://10.0.0.5/"},
      {"tick without a fixed host: search", {begin(Uri(""), false)},
       [](ConnectSteps& s) { return s.RetryTick(); }, kSearch, "http:///"},
      {"tick with a fixed host: ask it again", {begin(Uri("10.0.0.5"), true)},
       [](ConnectSteps& s) { return s.RetryTick(); }, kQuery, "http://10.0.0.5/"},
      {"tick with a fixed but unusable host: search", {begin(Uri("10.0.0.0"), true)},
       [](ConnectSteps& s) { return s.RetryTick(); }, kSearch, "http://10.0.0.0/"},
      {"tick once connected: nothing", {begin(Uri("10.0.0.5"), true), [](ConnectSteps& s) {
                                          // Connected gives no actions, so the lambda returns
                                          // kNothing to fit the Event signature.
                                          s.Connected();
                                          return kNothing;
                                        }},
       [](ConnectSteps& s) { return s.RetryTick(); }, kNothing, "http://10.0.0.5/"},
      {"the fixed host's retry answered: its page opens", {begin(Uri("10.0.0.5"), true)},
       [&](ConnectSteps& s) { return s.Answered(QueryPurpose::Retry, server); }, kOpen,
       "http://10.0.0.5:8080/lumo7/"},
      {"the fixed host's retry unanswered: again in a second", {begin(Uri("10.0.0.5"), true)},
       [](ConnectSteps& s) { return s.Answered(QueryPurpose::Retry, std::nullopt); }, kRetry, "http://10.0.0.5/"},
      {"dialog, automatic search: search and retry", {begin(Uri("10.0.0.5"), true)},
       [](ConnectSteps& s) { return s.ConnectTo(""); }, kSearchRetry, "http:///"},
      {"dialog, a new host: asked directly", {begin(Uri("10.0.0.5"), true)},
       [](ConnectSteps& s) { return s.ConnectTo("10.0.0.6"); }, kQuery, "http://10.0.0.6/"},
      {"dialog, an unusable host not fixed: cleared, searched, retried", {begin(Uri("10.0.0.5"), false)},
       [](ConnectSteps& s) { return s.ConnectTo("10.0.0.255"); }, kSearchRetry, "http:///"},
      {"dialog's answer: no announcement, the page opens", {begin(Uri("10.0.0.5"), false)},
       [&](ConnectSteps& s) { return s.Answered(QueryPurpose::Dialog, server); }, kOpen,
       "http://10.0.0.5:8080/lumo7/"},
      {"dialog's host unanswered and not fixed: search and retry", {begin(Uri("10.0.0.5"), false)},
       [](ConnectSteps& s) { return s.Answered(QueryPurpose::Dialog, std::nullopt); }, kSearchRetry, "http:///"},
  };
  for (const auto& c : cases) {
    // A new ConnectSteps per case keeps state from leaking between cases.
    ConnectSteps steps;
    for (const auto& e : c.before) e(steps);
    const ConnectActions next = c.event(steps);
    // Descriptions are compared rather than the structs, so a mismatch prints the flag names.
    EXPECT_EQ(Describe(next), Describe(c.next)) << c.what;
    EXPECT_EQ(steps.Uri().PageAddress(), c.page) << c.what;
  }
}

// SetFixHost(true) is called just before automatic search is chosen in the dialog. It shows the
// search still turns continuous finding on and clears the fixed host.
TEST(ConnectSteps, AutomaticSearchInTheDialogLooksForTheFirstPageAgain) {
  ConnectSteps steps;
  steps.Begin(Uri("10.0.0.5"), true);
  steps.Connected();
  EXPECT_FALSE(steps.ContinuousFind());
  steps.SetFixHost(true);
  steps.ConnectTo("");
  EXPECT_TRUE(steps.ContinuousFind());
  EXPECT_FALSE(steps.FixHost());  // a search has no fixed host
}

// NewServer compares hosts without case, so "pos-server" is the same as "Pos-Server". An empty
// host always counts as new.
TEST(ConnectSteps, TheDialogStartsFromAUsableHostOnlyAndKeepsTheSameHost) {
  ConnectSteps steps;
  steps.Begin(Uri("Pos-Server", 8080), false);
  EXPECT_EQ(steps.DialogHost(), "Pos-Server");
  EXPECT_FALSE(steps.NewServer("pos-server"));
  EXPECT_TRUE(steps.NewServer("other"));
  EXPECT_TRUE(steps.NewServer(""));  // automatic search always starts over
  // A start host containing 255 is unusable, so the dialog starts empty.
  steps.Begin(Uri("10.1.1.255"), false);
  EXPECT_EQ(steps.DialogHost(), "");
}

// The default choice loads the server's page and watches the server. A choice with a full address
// loads that address as it is. A relative page is joined under the server's page, so
// "sub/screen.html" becomes ".../lumo7/sub/screen.html". Neither of the last two watches the
// server.
TEST(ConnectSteps, ThePageToLoadFollowsTheRole) {
  const ServerUri server = Uri("10.0.0.5", 8080, "lumo7/");
  const struct {
    PageChoice choice;
    const char* page;
    bool watches;
  } cases[] = {
      {{}, "http://10.0.0.5:8080/lumo7/", true},
      {{false, "", "http://10.0.0.7/x?y=1"}, "http://10.0.0.7/x?y=1", false},
      {{true, "sub/screen.html", ""}, "http://10.0.0.5:8080/lumo7/sub/screen.html", false},
  };
  for (const auto& c : cases) {
    ConnectSteps steps(c.choice);
    // Begin with a fixed, usable host keeps the given address, so each case starts from the same
    // server page.
    steps.Begin(server, true);
    EXPECT_EQ(steps.PageToLoad(), c.page);
    EXPECT_EQ(steps.WatchesServer(), c.watches) << c.page;
  }
}

}  // namespace
}  // namespace zent
