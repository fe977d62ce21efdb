#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "testcluster/clock.h"
#include "testcluster/field_selector.h"
#include "testcluster/label_selector.h"
#include "testcluster/resource_types.h"

namespace tessary::testcluster {

// Conditions a delete must meet; an empty field is not checked.
struct Preconditions {
  std::string uid;
  std::string resource_version;
};

// One change as a watch reports it.
struct WatchEvent {
  std::uint64_t resource_version = 0;
  std::string type;  // "ADDED", "MODIFIED" or "DELETED"
  const ResourceType* resource = nullptr;
  nlohmann::json object;  // with kind and apiVersion
};

// Where objects are found by resource, namespace ("" for cluster-scoped) and name.
struct ObjectKey {
  std::string resource;
  std::string ns;
  std::string name;
  // clang-tidy 14 takes the defaulted comparison's implicit 0 for a null pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  auto operator<=>(const ObjectKey&) const = default;
  // Where the API server's storage keeps it: /registry/<resource>/[<namespace>/]<name>.
  std::string StorageKey() const {
    return "/registry/" + resource + "/" + (ns.empty() ? name : ns + "/" + name);
  }
};

using ObjectMap = std::map<ObjectKey, nlohmann::json>;

// Read access to the objects while the store's lock is held (see Store::Read).
class StoreView {
 public:
  explicit StoreView(const ObjectMap& objects) : objects_(objects) {}
  const nlohmann::json* Get(const ResourceType& type, std::string_view ns, std::string_view name) const;
  // In name order; an empty namespace lists every namespace of a namespaced type.
  std::vector<const nlohmann::json*> List(const ResourceType& type, std::string_view ns) const;

 private:
  const ObjectMap& objects_;
};

// The objects of the cluster, as JSON, with the API's write semantics: UIDs,
// one resourceVersion counter for everything, creation and deletion
// timestamps, optimistic concurrency, preconditions, dry runs, finalizers and
// terminating namespaces. Errors carry the API's Status (see StatusOf).
// Every member is safe to call from any thread.
class Store {
 public:
  explicit Store(const Clock& clock);

  Expected<nlohmann::json> Create(const ResourceType& type, const std::string& ns, nlohmann::json obj,
                                  bool dry_run);
  // PUT: replaces the object; a non-empty resourceVersion must be the current one.
  // Kinds that allow it are created when missing; `created` tells.
  Expected<nlohmann::json> Update(const ResourceType& type, const std::string& ns, const std::string& name,
                                  nlohmann::json obj, bool dry_run, bool* created = nullptr);
  // Turns the current object into the new one under the lock, then updates as PUT does.
  using Mutation = std::function<Expected<nlohmann::json>(const nlohmann::json& current)>;
  Expected<nlohmann::json> Patch(const ResourceType& type, const std::string& ns, const std::string& name,
                                 const Mutation& mutation, bool dry_run);
  // Answers the object when it stays terminating, else a Success Status.
  Expected<nlohmann::json> Delete(const ResourceType& type, const std::string& ns, const std::string& name,
                                  const Preconditions& preconditions, bool dry_run);
  Expected<nlohmann::json> Get(const ResourceType& type, const std::string& ns,
                               const std::string& name) const;

  struct ListResult {
    std::vector<nlohmann::json> items;
    std::uint64_t resource_version = 0;
  };
  ListResult List(const ResourceType& type, const std::string& ns, const LabelSelector& labels,
                  const FieldSelector& fields) const;

  // Runs `fn` with the lock held; `fn` must not call back into the store.
  void Read(const std::function<void(const StoreView&)>& fn) const;

  std::uint64_t ResourceVersion() const;

  // The next `count` updates (PUT or PATCH) of that object answer 409 Conflict.
  void InjectConflicts(const ResourceType& type, const std::string& ns, const std::string& name, int count);
  // How long deleted namespaces and objects with finalizers stay terminating;
  // negative: until their finalizers are removed (namespaces: for good).
  void SetTerminatingDelay(std::chrono::milliseconds delay);

  // Removes terminating objects when their time comes; returns after Shutdown.
  void RunJanitor();
  // Makes the janitor and the watchers look again (the clock moved).
  void Wake();
  // Ends RunJanitor and every wait.
  void Shutdown();

  enum class WaitResult { kEvents, kTimeout, kExpired, kShutdown };
  // Waits until events of `type` newer than `*after` exist or the deadline
  // passes; appends them to `out` and moves `*after` past everything seen.
  WaitResult WaitForEvents(const ResourceType& type, std::uint64_t* after,
                           std::chrono::steady_clock::time_point deadline, std::vector<WatchEvent>* out);

 private:
  Expected<nlohmann::json> CreateLocked(const ResourceType& type, const std::string& ns, nlohmann::json obj,
                                        bool dry_run);
  Expected<nlohmann::json> UpdateLocked(const ResourceType& type, const ObjectKey& key, nlohmann::json obj,
                                        bool dry_run);
  void RemoveLocked(const ResourceType& type, const ObjectKey& key);
  void FinishNamespaceLocked(const ObjectKey& key);
  // Removes what is due; returns the time of the next pending removal.
  std::optional<Clock::TimePoint> FinalizeDueLocked();
  void RecordLocked(const std::string& event, const ResourceType& type, const nlohmann::json& obj);
  std::string NextVersionLocked();

  const Clock& clock_;
  mutable std::mutex mu_;
  std::condition_variable janitor_cv_;
  std::condition_variable events_cv_;
  ObjectMap objects_;
  std::map<ObjectKey, Clock::TimePoint> terminating_;  // deletion requested at
  std::map<ObjectKey, int> conflicts_;
  std::deque<WatchEvent> events_;
  std::uint64_t dropped_through_ = 0;  // events up to this version are no longer kept
  std::uint64_t version_ = 1000;
  std::chrono::milliseconds terminating_delay_{2000};
  bool shutdown_ = false;
};

}  // namespace tessary::testcluster
