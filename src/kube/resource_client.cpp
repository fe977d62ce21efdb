/*
 * Implements the untyped read and write calls on API objects: each builds a RestRequest from a
 * Resource, sends it through the RestClient and returns JSON, a body or an error. Writes take
 * their namespace and name from the object's own metadata through Target. A list is handled in
 * steps: ListBody fetches the text, and ReadListEnvelope works on a tape of it and finds the items
 * without building JSON for them. CheckListValues and TooManyItems supply the errors for oversized
 * responses.
 */
#include "kube/resource_client.h"

#include <memory>

#include "kube/json_count.h"

namespace tessary::kube::internal {
namespace {

RestRequest Request(std::string method, const Resource& r, std::string path, std::string_view name) {
  RestRequest req;
  req.method = std::move(method);
  req.path = std::move(path);
  req.resource = std::string(r.plural);
  req.group = std::string(r.group);
  req.name = std::string(name);
  return req;
}

// A request error is passed on as it is; only a body that does not parse is wrapped with the kind.
Expected<Json> Parsed(Expected<std::string> body, const Resource& r) {
  if (!body) {
    return body.error();
  }
  auto json = ParseJson(*body);
  if (!json) {
    return DecodeError(r.kind, json.error());
  }
  return json;
}

// The namespace and name an object to be written names in its metadata.
Error Target(const Resource& r, const Json& body, std::string* ns, std::string* name) {
  // The conditional yields a temporary in both cases, and binding it to a const reference keeps it
  // alive to the end of the function.
  const Json& meta = body.contains("metadata") ? body["metadata"] : Json();
  *name = meta.is_object() && meta.contains("name") && meta["name"].is_string()
              ? meta["name"].get<std::string>()
              : "";
  *ns = meta.is_object() && meta.contains("namespace") && meta["namespace"].is_string()
            ? meta["namespace"].get<std::string>()
            : "";
  // Only a missing namespace is refused here. A missing name is left to the caller, since a create
  // can go without one.
  if (r.namespaced && ns->empty()) {
    return Errorf("%s %q has no namespace", r.kind, *name);
  }
  return {};
}

}  // namespace

Error DecodeError(std::string_view kind, const Error& cause) { return Errorf("decode %s: %w", kind, cause); }

Expected<Json> GetJson(const RestClient& rest, const Context& ctx, const Resource& r, std::string_view ns,
                       std::string_view name) {
  return Parsed(rest.Do(ctx, Request("GET", r, r.ItemPath(ns, name), name)), r);
}

// The body is returned in a shared pointer so that objects decoded from it can hold slices of it
// and keep it alive.
Expected<std::shared_ptr<const std::string>> ListBody(const RestClient& rest, const Context& ctx,
                                                      const Resource& r, std::string_view ns,
                                                      const ListOptions& options) {
  RestRequest req = Request("GET", r, r.CollectionPath(ns), "");
  if (!options.label_selector.empty()) {
    req.query.emplace_back("labelSelector", options.label_selector);
  }
  if (!options.field_selector.empty()) {
    req.query.emplace_back("fieldSelector", options.field_selector);
  }
  auto body = rest.Do(ctx, req);
  if (!body) {
    return body.error();
  }
  return std::make_shared<const std::string>(std::move(*body));
}

Expected<ListEnvelope> ReadListEnvelope(const JsonTape& tape, std::string_view kind) {
  Error error;
  const FieldReader reader(tape, JsonTape::Root(), "", &error);
  ListEnvelope out;
  const FieldReader meta = reader.Object("metadata");
  out.resource_version = meta.String("resourceVersion");
  out.continue_token = meta.String("continue");
  // Reading the items as objects checks their shape and counts them; a failure lands in `error`,
  // which is tested before the items are used.
  const std::size_t count = reader.Objects("items").size();
  if (error) {
    return DecodeError(Sprintf("%sList", kind), error);
  }
  // A non-zero count shows that `items` exists, so the result of Find can be dereferenced. An
  // absent or empty list leaves `out.items` empty.
  if (count != 0) {
    out.items = tape.Elements(*tape.Find(JsonTape::Root(), "items"));
  }
  return out;
}

Error TooManyItems(std::string_view kind) {
  return DecodeError(Sprintf("%sList", kind), Errorf("more than %d items in one response", kMaxListItems));
}

Error CheckListValues(std::string_view kind, std::string_view body) {
  // The limit itself is still accepted; only a larger count is an error.
  if (CountJsonValues(body, kMaxListJsonValues) > kMaxListJsonValues) {
    return DecodeError(Sprintf("%sList", kind),
                       Errorf("more than %d JSON values in one response", kMaxListJsonValues));
  }
  return {};
}

Expected<Json> CreateJson(const RestClient& rest, const Context& ctx, const Resource& r, const Json& body,
                          bool dry_run_all) {
  std::string ns, name;
  if (Error err = Target(r, body, &ns, &name)) {
    return err;
  }
  // The path is that of the collection, as the object does not exist yet; the name travels in the
  // request's own field.
  RestRequest req = Request("POST", r, r.CollectionPath(ns), name);
  if (dry_run_all) {
    req.query.emplace_back("dryRun", "All");
  }
  req.body = body.dump();
  return Parsed(rest.Do(ctx, req), r);
}

Expected<Json> UpdateJson(const RestClient& rest, const Context& ctx, const Resource& r, const Json& body,
                          bool dry_run_all) {
  std::string ns, name;
  if (Error err = Target(r, body, &ns, &name)) {
    return err;
  }
  // Without a name the path would end in a slash and not point at any object.
  if (name.empty()) {
    return Errorf("update %s: the object has no name", r.kind);
  }
  RestRequest req = Request("PUT", r, r.ItemPath(ns, name), name);
  if (dry_run_all) {
    req.query.emplace_back("dryRun", "All");
  }
  req.body = body.dump();
  return Parsed(rest.Do(ctx, req), r);
}

Error DeleteJson(const RestClient& rest, const Context& ctx, const Resource& r, std::string_view ns,
                 std::string_view name, const DeleteOptions& options) {
  RestRequest req = Request("DELETE", r, r.ItemPath(ns, name), name);
  Json body = {{"apiVersion", "v1"}, {"kind", "DeleteOptions"}};
  // Preconditions are sent only if at least one is set, and an empty one is left out. With a uid,
  // the server refuses to delete a newer object that has the same name.
  if (!options.preconditions.uid.empty() || !options.preconditions.resource_version.empty()) {
    Json pre = Json::object();
    SetString(&pre, "uid", options.preconditions.uid);
    SetString(&pre, "resourceVersion", options.preconditions.resource_version);
    body["preconditions"] = std::move(pre);
  }
  if (options.dry_run_all) {
    // Here the dry run goes into the DeleteOptions body as a list, not into the query as for
    // create and update.
    body["dryRun"] = Json::array({"All"});
  }
  // An empty policy is left out, which leaves the choice to the server's default.
  SetString(&body, "propagationPolicy", options.propagation_policy);
  req.body = body.dump();
  auto result = rest.Do(ctx, req);
  // The response body is dropped without being parsed; only the success of the request counts.
  return result ? Error() : result.error();
}

}  // namespace tessary::kube::internal
