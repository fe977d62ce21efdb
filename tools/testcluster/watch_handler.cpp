// Watches: a stream of newline-separated events until the time-out, the
// client leaving or the server stopping.
#include <charconv>
#include <memory>

#include "testcluster/api_server.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Serves a watch request over chunked HTTP. ServeWatch turns the query into a WatchState, replying
// with an error if a selector or version does not parse, and then hands the response a content
// provider that shares that state. httplib calls the provider again and again: the first pass
// sends the initial objects, and each pass waits briefly on the store, filters what arrived and
// writes it. The version in the state carries the position from one pass to the next.
constexpr auto kLongestWatch = std::chrono::minutes(30);
// How often an idle watch with bookmarks sends one, which also notices a client that left.
constexpr auto kBookmarkEvery = std::chrono::seconds(1);

// Lives in a shared_ptr because the provider runs after ServeWatch has returned. The type is only
// pointed to, so it must outlive the stream.
struct WatchState {
  const ResourceType* type = nullptr;
  std::string ns;
  LabelSelector labels;
  FieldSelector fields;
  bool bookmarks = false;
  // Resource version the watch has reached; bookmarks report it.
  std::uint64_t after = 0;
  std::vector<nlohmann::json> initial;
  std::chrono::steady_clock::time_point deadline;
  // Time of the last matching event or bookmark; initial objects do not move it.
  std::chrono::steady_clock::time_point last_write;
};

// An empty namespace selects objects from all namespaces. The object must have metadata, since a
// const lookup cannot add it.
bool Selected(const WatchState& w, const nlohmann::json& obj) {
  const auto& meta = obj["metadata"];
  if (!w.ns.empty() && meta.value("namespace", "") != w.ns) {
    return false;
  }
  return w.labels.Matches(meta.contains("labels") ? meta["labels"] : nlohmann::json()) &&
         w.fields.Matches(obj);
}

bool Send(httplib::DataSink& sink, const nlohmann::json& event) {
  const std::string line = DumpJSON(event) + "\n";
  return sink.write(line.data(), line.size());
}

}  // namespace

void ApiServer::ServeWatch(const Call& call, const ResourceType& type, httplib::Response& res) {
  const httplib::Request& req = call.req;
  auto state = std::make_shared<WatchState>();
  state->type = &type;
  state->ns = type.namespaced ? call.info.namespace_ : "";
  auto labels = LabelSelector::Parse(req.get_param_value("labelSelector"));
  if (!labels) {
    ReplyError(res, StatusError(BadRequestStatus(labels.error().Message())));
    return;
  }
  auto fields = FieldSelector::Parse(req.get_param_value("fieldSelector"));
  if (!fields) {
    ReplyError(res, StatusError(BadRequestStatus(fields.error().Message())));
    return;
  }
  state->labels = std::move(*labels);
  state->fields = std::move(*fields);
  state->bookmarks = req.get_param_value("allowWatchBookmarks") == "true";

  const std::string rv = req.get_param_value("resourceVersion");
  if (rv.empty() || rv == "0") {
    // Without a starting point a watch begins with the current objects.
    Store::ListResult list = store.List(type, state->ns, state->labels, state->fields);
    // Version and items come from the same list result, so the events that follow continue from
    // what the client was sent.
    state->after = list.resource_version;
    state->initial = std::move(list.items);
  } else {
    const auto [ptr, ec] = std::from_chars(rv.data(), rv.data() + rv.size(), state->after);
    // The whole string must be a number: "12abc" stops early at "a", and "-1" or a value beyond 64
    // bits sets ec.
    if (ec != std::errc() || ptr != rv.data() + rv.size()) {
      ReplyError(res, StatusError(BadRequestStatus("invalid resource version: " + rv)));
      return;
    }
  }
  std::chrono::seconds timeout = kLongestWatch;
  if (req.has_param("timeoutSeconds")) {
    const std::string t = req.get_param_value("timeoutSeconds");
    long long seconds = 0;
    std::from_chars(t.data(), t.data() + t.size(), seconds);
    // Zero, negative or unreadable values keep the 30 minutes, and larger ones are cut to it.
    if (seconds > 0) {
      timeout = std::min(timeout, std::chrono::seconds(seconds));
    }
  }
  state->deadline = std::chrono::steady_clock::now() + timeout;
  state->last_write = std::chrono::steady_clock::now();

  res.status = 200;
  // The stream=watch parameter also keeps the stream out of gzip, which would hold events back.
  res.set_chunked_content_provider("application/json;stream=watch", [this, state](std::size_t,
                                                                                  httplib::DataSink& sink) {
    for (auto& obj : state->initial) {
      if (!Send(sink, {{"type", "ADDED"}, {"object", std::move(obj)}})) {
        return false;
      }
    }
    // Emptied so that later passes skip the loop above.
    state->initial.clear();
    const auto now = std::chrono::steady_clock::now();
    if (now >= state->deadline) {
      sink.done();
      return true;
    }
    // Waits one second at most, and less near the deadline: with 0.4 s left, it waits 0.4 s.
    std::vector<WatchEvent> events;
    const Store::WaitResult result = store.WaitForEvents(
        *state->type, &state->after, std::min(state->deadline, now + kBookmarkEvery), &events);
    switch (result) {
      case Store::WaitResult::kShutdown:
        sink.done();
        return true;
      case Store::WaitResult::kExpired:
        // The 200 status is already out, so the error travels as an event. The result of Send does
        // not matter, as the stream ends either way.
        Send(sink, {{"type", "ERROR"},
                    {"object", StatusBody(ExpiredStatus("too old resource version: " +
                                                        std::to_string(state->after)))}});
        sink.done();
        return true;
      case Store::WaitResult::kEvents:
      case Store::WaitResult::kTimeout:
        break;
    }
    for (const auto& e : events) {
      if (Selected(*state, e.object)) {
        if (!Send(sink, {{"type", e.type}, {"object", e.object}})) {
          return false;
        }
        state->last_write = std::chrono::steady_clock::now();
      }
    }
    // Events the selectors drop leave last_write alone, so a watch that matches nothing still gets
    // bookmarks.
    if (state->bookmarks && std::chrono::steady_clock::now() - state->last_write >= kBookmarkEvery) {
      const nlohmann::json bookmark = {{"type", "BOOKMARK"},
                                       {"object",
                                        {{"kind", state->type->kind},
                                         {"apiVersion", state->type->APIVersion()},
                                         {"metadata", {{"resourceVersion", std::to_string(state->after)}}}}}};
      if (!Send(sink, bookmark)) {
        return false;
      }
      state->last_write = std::chrono::steady_clock::now();
    }
    return true;
  });
}

}  // namespace tessary::testcluster
