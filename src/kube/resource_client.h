#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/expected.h"
#include "core/format.h"
#include "kube/json.h"
#include "kube/json_tape.h"
#include "kube/raw_json.h"
#include "kube/resource.h"
#include "kube/rest_client.h"
#include "kube/transport_limits.h"

namespace tessary::kube {

struct CreateOptions {
  bool dry_run_all = false;  // dryRun=All: validated and admitted, not stored
};

struct UpdateOptions {
  bool dry_run_all = false;
};

// The delete happens only while the object still has this UID and/or
// resourceVersion; otherwise the server answers 409 Conflict.
struct Preconditions {
  std::string uid{};
  std::string resource_version{};
};

struct DeleteOptions {
  Preconditions preconditions{};
  bool dry_run_all = false;
  std::string propagation_policy{};  // "Foreground", "Background", "Orphan"; empty: the server's default
};

struct ListOptions {
  std::string label_selector{};
  std::string field_selector{};
};

template <typename T>
struct ObjectList {
  std::string resource_version{};
  std::string continue_token{};
  std::vector<T> items{};  // each with its raw JSON
};

namespace internal {

// The non-generic halves of the resource client, written once for all kinds.
Expected<Json> GetJson(const RestClient& rest, const Context& ctx, const Resource& r, std::string_view ns,
                       std::string_view name);
// The List body as the server sent it, shared by the objects decoded from it.
Expected<std::shared_ptr<const std::string>> ListBody(const RestClient& rest, const Context& ctx,
                                                      const Resource& r, std::string_view ns,
                                                      const ListOptions& options);
Expected<Json> CreateJson(const RestClient& rest, const Context& ctx, const Resource& r, const Json& body,
                          bool dry_run_all);
Expected<Json> UpdateJson(const RestClient& rest, const Context& ctx, const Resource& r, const Json& body,
                          bool dry_run_all);
Error DeleteJson(const RestClient& rest, const Context& ctx, const Resource& r, std::string_view ns,
                 std::string_view name, const DeleteOptions& options);
Error DecodeError(std::string_view kind, const Error& cause);

// The envelope of a List of `kind` read from a tape: what DecodeList reads
// before the items, with the same errors, and the items' nodes.
struct ListEnvelope {
  std::string resource_version{};
  std::string continue_token{};
  std::vector<JsonTape::Index> items{};
};
Expected<ListEnvelope> ReadListEnvelope(const JsonTape& tape, std::string_view kind);

// The error for a List of `kind` with more than kMaxListItems items.
Error TooManyItems(std::string_view kind);
// An error when `body`, a List of `kind`, holds more than kMaxListJsonValues values.
Error CheckListValues(std::string_view kind, std::string_view body);

// Every object a List returns has a name; an item without one is refused
// (items[index] of the List of `kind`).
template <typename T>
Error RequireItemName(std::string_view kind, std::size_t index, const T& object) {
  if constexpr (requires { object.metadata.name; }) {
    if (object.metadata.name.empty()) {
      return DecodeError(Sprintf("%sList", kind), Errorf("items[%d]: metadata.name is missing", index));
    }
  }
  return {};
}

}  // namespace internal

// Decodes one object of kind T and keeps its JSON as `raw` (moved in, so a
// list of thousands of objects is not copied a second time).
template <typename T>
[[nodiscard]] Expected<T> DecodeObject(Json&& json) {
  Error error;
  T out;
  Decode(FieldReader(json, "", &error), &out);
  if (error) {
    return internal::DecodeError(T::kResource.kind, error);
  }
  if constexpr (requires { out.raw; }) {
    out.raw = RawJson(std::move(json));
  }
  return out;
}

template <typename T>
[[nodiscard]] Expected<T> DecodeObject(const Json& json) {
  return DecodeObject<T>(Json(json));
}

// Decodes a list of kind T; its items are moved into the objects.
template <typename T>
[[nodiscard]] Expected<ObjectList<T>> DecodeList(Json&& json) {
  Error error;
  FieldReader reader(json, "", &error);
  ObjectList<T> out;
  const FieldReader meta = reader.Object("metadata");
  out.resource_version = meta.String("resourceVersion");
  out.continue_token = meta.String("continue");
  const std::size_t count = reader.Objects("items").size();
  if (error) {
    return internal::DecodeError(Sprintf("%sList", T::kResource.kind), error);
  }
  if (count > kMaxListItems) {
    return internal::TooManyItems(T::kResource.kind);
  }
  out.items.reserve(count);
  if (count == 0) {
    return out;
  }
  for (Json& item : json["items"]) {
    auto object = DecodeObject<T>(std::move(item));
    if (!object) {
      return object.error();
    }
    if (Error err = internal::RequireItemName(T::kResource.kind, out.items.size(), *object)) {
      return err;
    }
    out.items.push_back(std::move(*object));
  }
  return out;
}

template <typename T>
[[nodiscard]] Expected<ObjectList<T>> DecodeList(const Json& json) {
  return DecodeList<T>(Json(json));
}

// Decodes a List body of kind T in one pass: each object is read straight
// from the text and keeps its slice of `body` as its raw JSON, so no tree of
// the whole body is built. A body the tape declines is parsed and decoded as
// DecodeList does; results and errors are the same either way.
template <typename T>
[[nodiscard]] Expected<ObjectList<T>> DecodeListBody(const std::shared_ptr<const std::string>& body) {
  if (Error err = internal::CheckListValues(T::kResource.kind, *body)) {
    return err;
  }
  const std::optional<JsonTape> tape = JsonTape::Parse(*body);
  if (!tape) {
    auto json = ParseJson(*body);
    if (!json) {
      return internal::DecodeError(T::kResource.kind, json.error());
    }
    return DecodeList<T>(std::move(*json));
  }
  auto envelope = internal::ReadListEnvelope(*tape, T::kResource.kind);
  if (!envelope) {
    return envelope.error();
  }
  if (envelope->items.size() > kMaxListItems) {
    return internal::TooManyItems(T::kResource.kind);
  }
  ObjectList<T> out;
  out.resource_version = std::move(envelope->resource_version);
  out.continue_token = std::move(envelope->continue_token);
  out.items.reserve(envelope->items.size());
  for (const JsonTape::Index item : envelope->items) {
    Error error;
    T& object = out.items.emplace_back();
    Decode(FieldReader(*tape, item, "", &error), &object);
    if (error) {
      return internal::DecodeError(T::kResource.kind, error);
    }
    if (Error err = internal::RequireItemName(T::kResource.kind, out.items.size() - 1, object)) {
      return err;
    }
    if constexpr (requires { object.raw; }) {
      object.raw = RawJson(body, tape->TextOf(item));
    }
  }
  return out;
}

// Create, get, list, update and delete of one kind, written once for all kinds.
// Namespaced kinds take the namespace in Get, List (empty: all namespaces) and
// Delete, and from the object's metadata in Create and Update. Immutable and
// safe for concurrent use.
template <typename T>
class ResourceClient {
 public:
  static constexpr const Resource& kResource = T::kResource;

  explicit ResourceClient(std::shared_ptr<const RestClient> rest) : rest_(std::move(rest)) {}

  [[nodiscard]] Expected<T> Get(const Context& ctx, std::string_view ns, std::string_view name) const
      requires(T::kResource.namespaced) {
    return Decoded(internal::GetJson(*rest_, ctx, kResource, ns, name));
  }
  [[nodiscard]] Expected<T> Get(const Context& ctx, std::string_view name) const
      requires(!T::kResource.namespaced) {
    return Decoded(internal::GetJson(*rest_, ctx, kResource, "", name));
  }

  [[nodiscard]] Expected<ObjectList<T>> List(const Context& ctx, std::string_view ns,
                                             const ListOptions& options = {}) const
      requires(T::kResource.namespaced) {
    return DecodedList(internal::ListBody(*rest_, ctx, kResource, ns, options));
  }
  [[nodiscard]] Expected<ObjectList<T>> List(const Context& ctx, const ListOptions& options = {}) const
      requires(!T::kResource.namespaced) {
    return DecodedList(internal::ListBody(*rest_, ctx, kResource, "", options));
  }

  // Creates `object` (its raw JSON, if any, is sent too) and returns it as stored.
  [[nodiscard]] Expected<T> Create(const Context& ctx, const T& object,
                                   const CreateOptions& options = {}) const {
    return Decoded(internal::CreateJson(*rest_, ctx, kResource, Encode(object), options.dry_run_all));
  }

  // Replaces the object; its resourceVersion makes a concurrent change fail
  // with 409 Conflict. Fields this struct does not model are sent back as read.
  [[nodiscard]] Expected<T> Update(const Context& ctx, const T& object,
                                   const UpdateOptions& options = {}) const {
    return Decoded(internal::UpdateJson(*rest_, ctx, kResource, Encode(object), options.dry_run_all));
  }

  [[nodiscard]] Error Delete(const Context& ctx, std::string_view ns, std::string_view name,
                             const DeleteOptions& options = {}) const requires(T::kResource.namespaced) {
    return internal::DeleteJson(*rest_, ctx, kResource, ns, name, options);
  }
  [[nodiscard]] Error Delete(const Context& ctx, std::string_view name,
                             const DeleteOptions& options = {}) const requires(!T::kResource.namespaced) {
    return internal::DeleteJson(*rest_, ctx, kResource, "", name, options);
  }

 private:
  static Expected<T> Decoded(Expected<Json> json) {
    if (!json) {
      return json.error();
    }
    return DecodeObject<T>(std::move(*json));
  }
  static Expected<ObjectList<T>> DecodedList(Expected<std::shared_ptr<const std::string>> body) {
    if (!body) {
      return body.error();
    }
    return DecodeListBody<T>(*body);
  }

  std::shared_ptr<const RestClient> rest_;
};

}  // namespace tessary::kube
