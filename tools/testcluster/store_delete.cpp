// Deletion: preconditions, finalizers, terminating namespaces and the janitor
// that finishes them once their delay has passed.
#include "testcluster/status.h"
#include "testcluster/store.h"

namespace tessary::testcluster {
namespace {

// Used as the cause of the 409 that answers a second delete of a namespace.
constexpr std::string_view kNamespaceTerminating =
    "The system is ensuring all content is removed from this namespace.  "
    "Upon completion, this namespace will automatically be purged by the system.";

}  // namespace

// Checks run in a fixed order: existence, preconditions, protected namespaces, then a deletion
// already under way. What passes is either marked as terminating, for the janitor or a later
// update to finish, or removed at once.
Expected<nlohmann::json> Store::Delete(const ResourceType& type, const std::string& ns,
                                       const std::string& name, const Preconditions& pre, bool dry_run) {
  std::lock_guard lock(mu_);
  const ObjectKey key{type.plural, type.namespaced ? ns : "", name};
  const auto it = objects_.find(key);
  if (it == objects_.end()) {
    return StatusError(NotFoundStatus(type.Resource(), name));
  }
  // Works on a copy, so a refused delete or a dry run leaves the stored object as it was.
  nlohmann::json obj = it->second;
  auto& meta = obj["metadata"];
  const std::string uid = meta["uid"];
  const std::string rv = meta["resourceVersion"];
  if (!pre.uid.empty() && pre.uid != uid) {
    return StatusError(PreconditionStatus(type.Resource(), type.Kind(), name, "UID", pre.uid, uid));
  }
  if (!pre.resource_version.empty() && pre.resource_version != rv) {
    return StatusError(
        PreconditionStatus(type.Resource(), type.Kind(), name, "ResourceVersion", pre.resource_version, rv));
  }

  const bool terminating = meta.contains("deletionTimestamp");
  const bool is_namespace = type.kind == "Namespace";
  if (is_namespace && (name == "default" || name == "kube-system" || name == "kube-public")) {
    return StatusError(ForbiddenStatus(type.Resource(), name, "this namespace may not be deleted"));
  }
  if (is_namespace && terminating) {
    return StatusError(ConflictStatus(type.Resource(), name, kNamespaceTerminating));
  }
  // A repeated delete changes nothing: no new version, no event, and the delay still counts from
  // the first request.
  if (terminating) {
    return obj;
  }
  const bool finalizers = meta.contains("finalizers") && !meta["finalizers"].empty();
  if (is_namespace || finalizers) {
    // Stays until its content is removed or its finalizers are done.
    meta["deletionTimestamp"] = FormatTime(clock_.Now());
    if (!is_namespace) {
      meta["deletionGracePeriodSeconds"] = 0;
    }
    if (is_namespace) {
      obj["status"]["phase"] = "Terminating";
    }
    if (dry_run) {
      return obj;
    }
    meta["resourceVersion"] = NextVersionLocked();
    it->second = obj;
    RecordLocked("MODIFIED", type, obj);
    // The delay starts here. The janitor may be waiting without a time limit or for a later
    // object, so it must be woken to take this one into account.
    terminating_[key] = clock_.Now();
    janitor_cv_.notify_all();
    return obj;
  }

  nlohmann::json details = {{"name", name}, {"kind", type.plural}, {"uid", uid}};
  if (!type.group.empty()) {
    details["group"] = type.group;
  }
  if (!dry_run) {
    RemoveLocked(type, key);
  }
  // ServiceAccounts answer with the object as it was; other kinds with a Status.
  if (type.kind == "ServiceAccount") {
    return obj;
  }
  return SuccessStatusBody(details);
}

// Needs the lock. A missing key returns before a version is spent, so removing twice is harmless.
// The key must not refer to the map's own entry, which is destroyed before the key is used again.
void Store::RemoveLocked(const ResourceType& type, const ObjectKey& key) {
  const auto it = objects_.find(key);
  if (it == objects_.end()) {
    return;
  }
  nlohmann::json obj = std::move(it->second);
  objects_.erase(it);
  terminating_.erase(key);
  conflicts_.erase(key);
  // The deletion gets a version of its own, so its event is newer than the object's last change.
  obj["metadata"]["resourceVersion"] = NextVersionLocked();
  RecordLocked("DELETED", type, obj);
}

void Store::FinishNamespaceLocked(const ObjectKey& key) {
  for (const auto& type : AllResourceTypes()) {
    if (!type.stored || !type.namespaced) {
      continue;
    }
    // Keys are copied first because RemoveLocked erases from the map being walked.
    std::vector<ObjectKey> inside;
    for (auto it = objects_.lower_bound(ObjectKey{type.plural, key.name, ""});
         it != objects_.end() && it->first.resource == type.plural && it->first.ns == key.name; ++it) {
      inside.push_back(it->first);
    }
    for (const auto& k : inside) {
      RemoveLocked(type, k);
    }
  }
  // The namespace goes last, so the deletions of its content have lower versions than its own.
  RemoveLocked(NamespaceType(), key);
}

std::optional<Clock::TimePoint> Store::FinalizeDueLocked() {
  // With a negative delay nothing falls due, and the empty result makes the janitor wait until it
  // is notified.
  if (terminating_delay_.count() < 0) {
    return std::nullopt;
  }
  const Clock::TimePoint now = clock_.Now();
  std::vector<ObjectKey> due;
  std::optional<Clock::TimePoint> next;
  for (const auto& [key, since] : terminating_) {
    // With a delay of 2000 ms, a deletion requested at 10 s is due at 12 s. At 11.5 s it only
    // counts towards the earliest pending time.
    const Clock::TimePoint at = since + terminating_delay_;
    if (at <= now) {
      due.push_back(key);
    } else if (!next || at < *next) {
      next = at;
    }
  }
  // Removal erases from terminating_, so it has to wait until the loop over that map is done. An
  // object whose namespace was finished earlier in this loop is already gone, and RemoveLocked
  // then does nothing.
  for (const auto& key : due) {
    if (key.resource == "namespaces") {
      FinishNamespaceLocked(key);
    } else if (const ResourceType* type = FindStoredType(key.resource)) {
      // Whoever owns the finalizers is done with the object.
      RemoveLocked(*type, key);
    }
  }
  return next;
}

void Store::RunJanitor() {
  std::unique_lock lock(mu_);
  // Waiting releases the lock, and each wake-up checks the flag and works out what is due afresh,
  // so an early or spurious wake-up does no harm. The wait runs in real time; when the store's
  // clock is moved, Wake is needed.
  while (!shutdown_) {
    const std::optional<Clock::TimePoint> next = FinalizeDueLocked();
    if (next) {
      janitor_cv_.wait_for(lock, *next - clock_.Now());
    } else {
      janitor_cv_.wait(lock);
    }
  }
}

void Store::SetTerminatingDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  terminating_delay_ = delay;
  // The janitor may be sleeping until a time worked out from the old delay.
  janitor_cv_.notify_all();
}

void Store::Wake() {
  std::lock_guard lock(mu_);
  janitor_cv_.notify_all();
  events_cv_.notify_all();
}

void Store::Shutdown() {
  std::lock_guard lock(mu_);
  // Set under the lock, so the janitor cannot miss it between testing the flag and starting to
  // wait.
  shutdown_ = true;
  janitor_cv_.notify_all();
  events_cv_.notify_all();
}

}  // namespace tessary::testcluster
