// get, list, create, update, patch and delete of stored objects.
#include "core/format.h"
#include "testcluster/api_server.h"
#include "testcluster/escalation.h"
#include "testcluster/media_type.h"
#include "testcluster/patch.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// The lookup on a const object does not create a missing key, so obj must already have metadata.
nlohmann::json PartialObject(const nlohmann::json& obj) {
  return {{"kind", "PartialObjectMetadata"}, {"apiVersion", "meta.k8s.io/v1"}, {"metadata", obj["metadata"]}};
}

// Reads the body of a delete. dry_run is set to true when the body asks for it and is otherwise
// left alone, so the caller's earlier value stays in force. Absent or non-string preconditions
// come back as empty strings.
Expected<Preconditions> DeletePreconditions(const nlohmann::json& options, bool* dry_run) {
  Preconditions pre;
  if (!options.is_object()) {
    return StatusError(BadRequestStatus("DeleteOptions must be a JSON object"));
  }
  const auto p = options.find("preconditions");
  if (p != options.end() && p->is_object()) {
    const auto text = [&](const char* key) {
      const auto it = p->find(key);
      return it != p->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    pre.uid = text("uid");
    pre.resource_version = text("resourceVersion");
  }
  const auto d = options.find("dryRun");
  if (d != options.end() && d->is_array()) {
    for (const auto& v : *d) {
      // Comparing JSON values also refuses elements that are not strings, such as a number. An
      // empty array passes and changes nothing.
      if (v != "All") {
        return StatusError(
            BadRequestStatus("Invalid dry run value: " + v.dump() + ", supported values: \"All\""));
      }
      *dry_run = true;
    }
  }
  return pre;
}

}  // namespace

// Runs CheckEscalation inside store.Read and carries its verdict out through refused; an Error
// that tests true means the write must not happen. On create the name passed is empty, because
// ServeObjects has already turned away create requests whose URL has one.
Error ApiServer::RefuseEscalation(const Call& call, const ResourceType& type, const std::string& ns,
                                  const nlohmann::json& object) const {
  Error refused;
  store.Read([&](const StoreView& view) {
    refused = CheckEscalation(view, call.user, type, ns, call.info.name, object);
  });
  return refused;
}

// Settles the scope first, then the dry-run flag, then branches on the verb. Each branch writes
// one reply and returns, so a new branch must return as well or it will run into the
// method-not-allowed reply at the end.
void ApiServer::ServeObjects(const Call& call, const ResourceType& type, httplib::Response& res) {
  const RequestInfo& info = call.info;
  // Cluster-scoped kinds live outside namespaces; a namespace's own URL names it as its namespace too.
  const bool namespace_object = type.kind == "Namespace";
  if (!type.namespaced && !namespace_object && !info.namespace_.empty()) {
    ReplyError(res, StatusError(RouteNotFoundStatus()));
    return;
  }
  // Cluster-scoped kinds use the empty namespace as their key. This matters for a Namespace, whose
  // own URL fills namespace_ with its name.
  const std::string ns = type.namespaced ? info.namespace_ : "";
  // Without a namespace in the URL, only reads over a whole collection make sense for a namespaced
  // kind.
  if (type.namespaced && ns.empty() && info.verb != "list" && info.verb != "watch") {
    ReplyError(res, StatusError(RouteNotFoundStatus()));
    return;
  }
  const Expected<bool> dry_run = DryRun(call.req);
  // This tests whether parsing failed, not whether a dry run was asked for; the flag itself is
  // *dry_run. It is parsed for reads too, so a bad value fails a get as well.
  if (!dry_run) {
    ReplyError(res, dry_run.error());
    return;
  }
  const std::string accept = call.req.get_header_value("Accept");

  if (info.verb == "get") {
    const Representation rep = ChooseRepresentation(accept, false);
    // Decided before the store is asked, so an Accept header that cannot be met is reported even
    // when the object does not exist.
    if (rep == Representation::kNone) {
      ReplyError(res, StatusError(NotAcceptableStatus()));
      return;
    }
    Expected<nlohmann::json> obj = store.Get(type, ns, info.name);
    if (!obj) {
      ReplyError(res, obj.error());
      return;
    }
    ReplyJSON(res, 200, rep == Representation::kPartialMetadata ? PartialObject(*obj) : *obj);
    return;
  }
  if (info.verb == "list") {
    const Representation rep = ChooseRepresentation(accept, true);
    if (rep == Representation::kNone) {
      ReplyError(res, StatusError(NotAcceptableStatus()));
      return;
    }
    // Both selectors are parsed before the store is touched, and a syntax error becomes a bad
    // request carrying the parser's message.
    auto labels = LabelSelector::Parse(call.req.get_param_value("labelSelector"));
    if (!labels) {
      ReplyError(res, StatusError(BadRequestStatus(labels.error().Message())));
      return;
    }
    auto fields = FieldSelector::Parse(call.req.get_param_value("fieldSelector"));
    if (!fields) {
      ReplyError(res, StatusError(BadRequestStatus(fields.error().Message())));
      return;
    }
    Store::ListResult list = store.List(type, ns, *labels, *fields);
    nlohmann::json items = nlohmann::json::array();
    for (auto& item : list.items) {
      if (rep == Representation::kPartialMetadata) {
        items.push_back(PartialObject(item));
      } else {
        // In a full list the kind and version stand once on the list itself, so the items drop
        // theirs. Partial items keep them, as PartialObject sets both.
        item.erase("kind");
        item.erase("apiVersion");
        items.push_back(std::move(item));
      }
    }
    const bool partial = rep == Representation::kPartialMetadata;
    // The resource version goes out as a string, as the API treats it as opaque text. In a partial
    // list the kind and version describe the metadata type instead of the listed kind.
    ReplyJSON(res, 200,
              {{"kind", partial ? "PartialObjectMetadataList" : type.ListKind()},
               {"apiVersion", partial ? "meta.k8s.io/v1" : type.APIVersion()},
               {"metadata", {{"resourceVersion", std::to_string(list.resource_version)}}},
               {"items", std::move(items)}});
    return;
  }
  if (info.verb == "watch") {
    ServeWatch(call, type, res);
    return;
  }
  if (info.verb == "create" || info.verb == "update") {
    // Objects are created by posting to the collection; the name then comes from the body, not
    // from the URL.
    if (info.verb == "create" && !info.name.empty()) {
      ReplyError(res, StatusError(MethodNotAllowedStatus()));
      return;
    }
    Expected<nlohmann::json> body = ParseBody(call.req);
    if (!body) {
      ReplyError(res, body.error());
      return;
    }
    // Must come before the store call, both to stop the write and because the body is moved away
    // there.
    if (Error refused = RefuseEscalation(call, type, ns, *body)) {
      ReplyError(res, refused);
      return;
    }
    // Starts true for create and false for update. Update gets a pointer to it to report that a
    // PUT made a new object, which turns the reply from 200 into 201.
    bool created = info.verb == "create";
    Expected<nlohmann::json> out =
        created ? store.Create(type, ns, std::move(*body), *dry_run)
                : store.Update(type, ns, info.name, std::move(*body), *dry_run, &created);
    if (!out) {
      ReplyError(res, out.error());
      return;
    }
    ReplyJSON(res, created ? 201 : 200, *out);
    return;
  }
  if (info.verb == "patch") {
    const std::string content_type = call.req.get_header_value("Content-Type");
    const std::string body = call.req.body;
    // The escalation check sees the object as the patch would leave it.
    if (Expected<nlohmann::json> current = store.Get(type, ns, info.name)) {
      // Failures of the lookup or of this trial patch are passed over here, since store.Patch
      // below meets them again and its error is the one sent.
      if (Expected<nlohmann::json> patched = ApplyPatch(content_type, body, *current)) {
        if (Error refused = RefuseEscalation(call, type, ns, *patched)) {
          ReplyError(res, refused);
          return;
        }
      }
    }
    // The patch is applied a second time, to the object the store hands to the callback; the trial
    // result above served only the escalation check.
    Expected<nlohmann::json> out = store.Patch(
        type, ns, info.name,
        [&](const nlohmann::json& current) { return ApplyPatch(content_type, body, current); }, *dry_run);
    if (!out) {
      ReplyError(res, out.error());
      return;
    }
    ReplyJSON(res, 200, *out);
    return;
  }
  if (info.verb == "delete") {
    Expected<nlohmann::json> options = ParseBody(call.req);
    if (!options) {
      ReplyError(res, options.error());
      return;
    }
    // Starts from the query parameter, and the body can only switch it on, so either place is
    // enough to make the delete a dry run.
    bool dry = *dry_run;
    Expected<Preconditions> pre = DeletePreconditions(*options, &dry);
    if (!pre) {
      ReplyError(res, pre.error());
      return;
    }
    Expected<nlohmann::json> out = store.Delete(type, ns, info.name, *pre, dry);
    if (!out) {
      ReplyError(res, out.error());
      return;
    }
    ReplyJSON(res, 200, *out);
    return;
  }
  ReplyError(res, StatusError(MethodNotAllowedStatus()));
}

// Matches on "plural/subresource", for example "pods/log". An unknown pair is a missing route,
// while a known pair with the wrong verb is a wrong method.
void ApiServer::ServeSubresource(const Call& call, const ResourceType& type, httplib::Response& res) {
  const RequestInfo& info = call.info;
  const std::string combined = type.plural + "/" + info.subresource;
  // Handled ahead of the rest because it is the one subresource that is created; the others can
  // only be read.
  if (combined == "serviceaccounts/token") {
    if (info.verb != "create") {
      ReplyError(res, StatusError(MethodNotAllowedStatus()));
      return;
    }
    ServeToken(call, res);
    return;
  }
  if (combined != "pods/log" && combined != "deployments/scale") {
    ReplyError(res, StatusError(RouteNotFoundStatus()));
    return;
  }
  if (info.verb != "get") {
    ReplyError(res, StatusError(MethodNotAllowedStatus()));
    return;
  }
  // The parent is fetched even for a log, so asking for the log of a missing pod gives the store's
  // error and not an empty text.
  Expected<nlohmann::json> parent = store.Get(type, info.namespace_, info.name);
  if (!parent) {
    ReplyError(res, parent.error());
    return;
  }
  if (combined == "pods/log") {
    // Nothing runs here, so every log is empty.
    res.status = 200;
    res.set_content("", "text/plain");
    return;
  }
  // Refers into parent, which must stay alive and unchanged until the reply is built.
  const auto& meta = (*parent)["metadata"];
  // A deployment that leaves out spec.replicas counts as 1, the Kubernetes default. The status
  // below says 0 because no pods are run.
  const int replicas = parent->value(nlohmann::json::json_pointer("/spec/replicas"), 1);
  ReplyJSON(res, 200,
            {{"kind", "Scale"},
             {"apiVersion", "autoscaling/v1"},
             {"metadata",
              {{"name", meta["name"]},
               {"namespace", meta["namespace"]},
               {"uid", meta["uid"]},
               {"resourceVersion", meta["resourceVersion"]},
               {"creationTimestamp", meta["creationTimestamp"]}}},
             {"spec", {{"replicas", replicas}}},
             {"status", {{"replicas", 0}}}});
}

}  // namespace tessary::testcluster
