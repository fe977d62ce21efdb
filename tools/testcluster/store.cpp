/*
 * Keeps the objects in one ordered map behind one mutex and carries out reads and writes on it.
 * Create, Update and Patch check the request, take the lock and hand over to CreateLocked or
 * UpdateLocked, which expect the lock to be held and must not take it again. A write that passes
 * the checks and is no dry run takes the next value of the shared version counter, stores the
 * object and records an event, all under the same lock, so versions, objects and events stay in
 * step.
 */
#include "testcluster/store.h"

#include "core/format.h"
#include "testcluster/json_access.h"
#include "testcluster/random.h"
#include "testcluster/status.h"
#include "testcluster/validation.h"

namespace tessary::testcluster {
namespace {

// An object without a kind passes, because the write paths fill in kind and apiVersion from the
// type later.
Error CheckKind(const ResourceType& type, const nlohmann::json& obj) {
  const std::string kind = StringMember(obj, "kind");
  if (!kind.empty() && kind != type.kind) {
    return StatusError(
        BadRequestStatus(Sprintf("%s in version %q cannot be handled as a %s: the kind of the "
                                 "object does not match the resource",
                                 kind, type.version, type.kind)));
  }
  return {};
}

// Settles the namespace of a request body against the one of the URL; makes
// sure the body has a metadata object to fill in.
Error PlaceInNamespace(const ResourceType& type, const std::string& ns, nlohmann::json& obj) {
  // Indexing adds a null member when metadata is missing, and the test below replaces it, or any
  // other non-object, with an empty object.
  auto& meta = obj["metadata"];
  if (!meta.is_object()) {
    meta = nlohmann::json::object();
  }
  // A namespace given for a cluster-scoped object is dropped silently, not refused.
  if (!type.namespaced) {
    meta.erase("namespace");
    return {};
  }
  // An empty namespace takes the one from the URL. With "a" on the URL, a body naming "b" answers
  // 400.
  const std::string given = MetaString(obj, "namespace");
  if (!given.empty() && given != ns) {
    return StatusError(BadRequestStatus(
        "the namespace of the provided object does not match the namespace sent on the request"));
  }
  meta["namespace"] = ns;
  return {};
}

// The 422 answer for the field errors, if there are any.
Error Invalid(const ResourceType& type, const std::vector<FieldError>& errs, const nlohmann::json& obj) {
  return errs.empty() ? Error() : StatusError(InvalidStatus(type.Kind(), MetaString(obj, "name"), errs));
}

}  // namespace

// The namespace is ignored for cluster-scoped types, whose keys hold "" there. The pointer leads
// into the map, so it is good only while the lock is held.
const nlohmann::json* StoreView::Get(const ResourceType& type, std::string_view ns,
                                     std::string_view name) const {
  const auto it =
      objects_.find(ObjectKey{type.plural, type.namespaced ? std::string(ns) : "", std::string(name)});
  return it == objects_.end() ? nullptr : &it->second;
}

std::vector<const nlohmann::json*> StoreView::List(const ResourceType& type, std::string_view ns) const {
  std::vector<const nlohmann::json*> out;
  const std::string scope = type.namespaced ? std::string(ns) : "";
  // Keys sort by resource, then namespace, then name, so the objects wanted lie next to each
  // other. The empty name sorts first, which makes the search land on the first object of the
  // scope.
  for (auto it = objects_.lower_bound(ObjectKey{type.plural, scope, ""});
       it != objects_.end() && it->first.resource == type.plural; ++it) {
    // For namespace "a" the scan ends at the first key of another namespace; with an empty scope
    // it runs on to the end of the resource.
    if (!scope.empty() && it->first.ns != scope) {
      break;
    }
    out.push_back(&it->second);
  }
  return out;
}

Store::Store(const Clock& clock) : clock_(clock) {}

// Needs the lock. The counter is raised before it is printed, so starting from 1000 the first
// write gets "1001".
std::string Store::NextVersionLocked() { return std::to_string(++version_); }

std::uint64_t Store::ResourceVersion() const {
  std::lock_guard lock(mu_);
  return version_;
}

// The mutex is not recursive, so a call from fn back into the store would lock it a second time.
// Pointers obtained from the view must not be kept after fn returns.
void Store::Read(const std::function<void(const StoreView&)>& fn) const {
  std::lock_guard lock(mu_);
  fn(StoreView(objects_));
}

Expected<nlohmann::json> Store::Create(const ResourceType& type, const std::string& ns, nlohmann::json obj,
                                       bool dry_run) {
  // Shape and kind depend on the request alone, so they are checked before the lock is taken.
  if (Error e = CheckShape(type, obj)) {
    return e;
  }
  if (Error e = CheckKind(type, obj)) {
    return e;
  }
  std::lock_guard lock(mu_);
  return CreateLocked(type, ns, std::move(obj), dry_run);
}

Expected<nlohmann::json> Store::CreateLocked(const ResourceType& type, const std::string& ns,
                                             nlohmann::json obj, bool dry_run) {
  if (Error e = PlaceInNamespace(type, ns, obj)) {
    return e;
  }
  auto& meta = obj["metadata"];
  // A given name wins over generateName. With generateName "web-" the result looks like
  // "web-x7k2p". A generated name that is already taken is not drawn again; it answers
  // AlreadyExists below.
  if (MetaString(obj, "name").empty() && !MetaString(obj, "generateName").empty()) {
    meta["name"] = MetaString(obj, "generateName") + RandomString(5, "bcdfghjklmnpqrstvwxz2456789");
  }
  // These fields are set by the server, so values sent by the client are discarded before defaults
  // and validation run.
  for (const char* server_field : {"uid", "resourceVersion", "creationTimestamp", "deletionTimestamp",
                                   "deletionGracePeriodSeconds", "selfLink"}) {
    meta.erase(server_field);
  }
  obj["kind"] = type.kind;
  obj["apiVersion"] = type.APIVersion();
  ApplyDefaults(type, obj);
  if (Error invalid = Invalid(type, ValidateObject(type, obj), obj)) {
    return invalid;
  }

  const std::string name = MetaString(obj, "name");
  // Looked up under the same lock as the insert below, so the namespace cannot vanish between the
  // check and the write.
  if (type.namespaced) {
    const auto nsit = objects_.find(ObjectKey{"namespaces", "", ns});
    if (nsit == objects_.end()) {
      return StatusError(NotFoundStatus(NamespaceType().Resource(), ns));
    }
    // A terminating namespace takes no new objects. ForbiddenStatus gives details as an object, so
    // the causes can be added to it.
    if (nsit->second["metadata"].contains("deletionTimestamp")) {
      Status refused = ForbiddenStatus(
          type.Resource(), name,
          Sprintf("unable to create new content in namespace %s because it is being terminated", ns));
      refused.details["causes"] = {{{"reason", "NamespaceTerminating"},
                                    {"message", Sprintf("namespace %s is being terminated", ns)},
                                    {"field", "metadata.namespace"}}};
      return StatusError(std::move(refused));
    }
  }
  const ObjectKey key{type.plural, type.namespaced ? ns : "", name};
  const auto existing = objects_.find(key);
  if (existing != objects_.end()) {
    Status s = AlreadyExistsStatus(type.Resource(), name);
    // The name stays taken until the terminating object is really removed; the prefix tells the
    // client that waiting may help.
    if (existing->second["metadata"].contains("deletionTimestamp")) {
      s.message = "object is being deleted: " + s.message;
    }
    return StatusError(std::move(s));
  }
  meta["uid"] = NewUID();
  meta["creationTimestamp"] = FormatTime(clock_.Now());
  // A dry run has passed the same checks and shows a uid and a creation time, but no
  // resourceVersion, and it leaves the counter, the map and the events alone.
  if (dry_run) {
    return obj;
  }
  meta["resourceVersion"] = NextVersionLocked();
  objects_[key] = obj;
  RecordLocked("ADDED", type, obj);
  return obj;
}

Expected<nlohmann::json> Store::Update(const ResourceType& type, const std::string& ns,
                                       const std::string& name, nlohmann::json obj, bool dry_run,
                                       bool* created) {
  if (Error e = CheckShape(type, obj)) {
    return e;
  }
  if (Error e = CheckKind(type, obj)) {
    return e;
  }
  // An empty name in the body is a mismatch too and answers 400; it is not filled in from the URL.
  const std::string given = MetaString(obj, "name");
  if (given != name) {
    return StatusError(BadRequestStatus(
        Sprintf("the name of the object (%s) does not match the name on the URL (%s)", given, name)));
  }
  std::lock_guard lock(mu_);
  const ObjectKey key{type.plural, type.namespaced ? ns : "", name};
  // The lookup and the create or update that follows share one lock, so no other writer can add or
  // remove the object in between.
  if (objects_.find(key) == objects_.end()) {
    if (type.create_on_update) {
      if (created != nullptr) {
        *created = true;
      }
      return CreateLocked(type, ns, std::move(obj), dry_run);
    }
    return StatusError(NotFoundStatus(type.Resource(), name));
  }
  if (Error e = PlaceInNamespace(type, ns, obj)) {
    return e;
  }
  return UpdateLocked(type, key, std::move(obj), dry_run);
}

Expected<nlohmann::json> Store::Patch(const ResourceType& type, const std::string& ns,
                                      const std::string& name, const Mutation& mutation, bool dry_run) {
  std::lock_guard lock(mu_);
  const ObjectKey key{type.plural, type.namespaced ? ns : "", name};
  const auto it = objects_.find(key);
  if (it == objects_.end()) {
    return StatusError(NotFoundStatus(type.Resource(), name));
  }
  // The mutation gets the stored object itself, read-only and under the lock, so no other write
  // can slip in and it must not call the store. Its result then passes the same checks as a PUT
  // body, since a patch can change kind, name or namespace as well.
  Expected<nlohmann::json> patched = mutation(it->second);
  if (!patched) {
    return patched.error();
  }
  if (Error e = CheckShape(type, *patched)) {
    return e;
  }
  if (Error e = CheckKind(type, *patched)) {
    return e;
  }
  if (MetaString(*patched, "name") != name) {
    return StatusError(
        BadRequestStatus(Sprintf("the name of the object (%s) does not match the name on the URL (%s)",
                                 MetaString(*patched, "name"), name)));
  }
  if (Error e = PlaceInNamespace(type, ns, *patched)) {
    return e;
  }
  return UpdateLocked(type, key, std::move(*patched), dry_run);
}

Expected<nlohmann::json> Store::UpdateLocked(const ResourceType& type, const ObjectKey& key,
                                             nlohmann::json obj, bool dry_run) {
  // The key must exist, as at() throws otherwise; Update and Patch look it up first under the same
  // lock. The reference stays bound to the stored object, so the comparisons below must come
  // before the write.
  const nlohmann::json& current = objects_.at(key);
  const auto& cur_meta = current["metadata"];
  const std::string uid = MetaString(obj, "uid");
  if (!uid.empty() && uid != cur_meta["uid"]) {
    return StatusError(ConflictStatus(
        type.Resource(), key.name,
        PreconditionFailedCause(key.StorageKey(), "UID", uid, cur_meta["uid"].get<std::string>())));
  }
  // An empty resourceVersion skips this check and overwrites whatever is stored. If the stored
  // version is "1005", a body with "1004" answers 409.
  const std::string rv = MetaString(obj, "resourceVersion");
  if (!rv.empty() && rv != cur_meta["resourceVersion"]) {
    return StatusError(ConflictStatus(type.Resource(), key.name, kOptimisticLockMessage));
  }
  // Injected conflicts are used up only by requests that pass the uid and version checks. A count
  // of 2 drops to 1, then to 0 and is erased, so two updates fail and the third goes on.
  if (auto c = conflicts_.find(key); c != conflicts_.end()) {
    if (--c->second <= 0) {
      conflicts_.erase(c);
    }
    return StatusError(ConflictStatus(type.Resource(), key.name, kOptimisticLockMessage));
  }

  auto& meta = obj["metadata"];
  // Taken from the stored object whatever the client sent, so an update can neither start nor
  // cancel a deletion.
  for (const char* server_field :
       {"uid", "creationTimestamp", "deletionTimestamp", "deletionGracePeriodSeconds"}) {
    if (cur_meta.contains(server_field)) {
      meta[server_field] = cur_meta[server_field];
    } else {
      meta.erase(server_field);
    }
  }
  // Set to the stored version so that the comparison below sees only real differences; a body
  // without a version would otherwise always look changed.
  meta["resourceVersion"] = cur_meta["resourceVersion"];
  obj["kind"] = type.kind;
  obj["apiVersion"] = type.APIVersion();
  if (type.kind == "Namespace") {
    // Status and the namespace finalizers belong to the server.
    obj["status"] = current["status"];
    obj["spec"]["finalizers"] = current["spec"]["finalizers"];
  }
  ApplyDefaults(type, obj);
  if (Error invalid = Invalid(type, ValidateUpdate(type, obj, current), obj)) {
    return invalid;
  }
  if (obj == current || dry_run) {
    // An update that changes nothing keeps the resourceVersion, as etcd does.
    return obj;
  }
  meta["resourceVersion"] = NextVersionLocked();
  // A terminating object without finalizers has nothing left to wait for. Namespaces are excluded
  // because their content must go first, which is the janitor's work.
  const bool finished = meta.contains("deletionTimestamp") &&
                        (!meta.contains("finalizers") || meta["finalizers"].empty()) &&
                        type.kind != "Namespace";
  objects_[key] = obj;
  RecordLocked("MODIFIED", type, obj);
  // The last change is recorded before the removal, and each takes a version: MODIFIED at 1005,
  // for example, then DELETED at 1006. The caller gets the object as of 1005.
  if (finished) {
    RemoveLocked(type, key);
  }
  return obj;
}

Expected<nlohmann::json> Store::Get(const ResourceType& type, const std::string& ns,
                                    const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = objects_.find(ObjectKey{type.plural, type.namespaced ? ns : "", name});
  if (it == objects_.end()) {
    return StatusError(NotFoundStatus(type.Resource(), name));
  }
  return it->second;
}

Store::ListResult Store::List(const ResourceType& type, const std::string& ns, const LabelSelector& labels,
                              const FieldSelector& fields) const {
  std::lock_guard lock(mu_);
  ListResult result;
  // Read under the same lock as the items, so the version fits exactly the state that is listed.
  result.resource_version = version_;
  for (const nlohmann::json* obj : StoreView(objects_).List(type, ns)) {
    const auto& meta = (*obj)["metadata"];
    if (labels.Matches(meta.contains("labels") ? meta["labels"] : nlohmann::json()) && fields.Matches(*obj)) {
      result.items.push_back(*obj);
    }
  }
  return result;
}

// A new count replaces the old one, and zero or less clears it. The object need not exist yet;
// removing it drops the count.
void Store::InjectConflicts(const ResourceType& type, const std::string& ns, const std::string& name,
                            int count) {
  std::lock_guard lock(mu_);
  const ObjectKey key{type.plural, type.namespaced ? ns : "", name};
  if (count <= 0) {
    conflicts_.erase(key);
  } else {
    conflicts_[key] = count;
  }
}

}  // namespace tessary::testcluster
