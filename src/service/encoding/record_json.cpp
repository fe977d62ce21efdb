/*
 * Turns records and parsed JSON trees into an ordered series of JsonWriter calls. Each record
 * overload opens an object, writes its members in a fixed order and closes it, handing nested
 * records and lists to the matching overload through the same writer. The writer holds the only
 * shared state, so a nested call must follow its Key directly and write exactly one value. Order,
 * key spelling and omission all shape the text, and so any digest taken of it.
 */
#include "service/encoding/record_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace tessary::service {

void WriteJSON(JsonWriter& w, const AccountRef& account) {
  w.BeginObject();
  w.Key("namespace").String(account.namespace_name);
  w.Key("username").String(account.username);
  w.Key("uid").String(account.uid);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const GrantSpec& spec) {
  w.BeginObject();
  w.Key("scope").String(spec.scope);
  // An empty namespace drops the whole member, so the text runs from "scope" straight to
  // "roleKind"; writing "namespace":"" instead would change the text that grant IDs are built on.
  w.StringOmitEmpty("namespace", spec.namespace_name);
  w.Key("roleKind").String(spec.role_kind);
  w.Key("roleName").String(spec.role_name);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Subject& subject) {
  w.BeginObject();
  w.Key("kind").String(subject.kind);
  w.StringOmitEmpty("apiGroup", subject.api_group);
  w.Key("name").String(subject.name);
  w.StringOmitEmpty("namespace", subject.namespace_name);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Grant& grant) {
  w.BeginObject();
  w.Key("MatchedSubjects");
  WriteJSON(w, grant.matched_subjects);
  w.Key("ID").String(grant.id);
  w.Key("Spec");
  WriteJSON(w, grant.spec);
  w.Key("BindingName").String(grant.binding_name);
  w.Key("UID").String(grant.uid);
  w.Key("ResourceVersion").String(grant.resource_version);
  w.Key("Source").String(grant.source);
  w.Key("Managed").Bool(grant.managed);
  w.Key("Legacy").Bool(grant.legacy);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Credential& credential) {
  w.BeginObject();
  w.Key("id").String(credential.id);
  w.Key("idSource").String(credential.id_source);
  w.StringOmitEmpty("subject", credential.subject);
  w.Key("kubeconfigUser").String(credential.kubeconfig_user);
  w.Key("issuedAt").String(FormatRFC3339(credential.issued_at));
  w.Key("expiresAt").String(FormatRFC3339(credential.expires_at));
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const AccessChange& change) {
  w.BeginObject();
  w.Key("Action").String(change.action);
  w.Key("Grant");
  WriteJSON(w, change.grant);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const AccessReport& report) {
  w.BeginObject();
  w.Key("Applied");
  WriteJSON(w, report.applied);
  w.Key("Completed");
  WriteJSON(w, report.completed);
  // Written even when empty, as "Failed":"", unlike members that go through StringOmitEmpty.
  w.Key("Failed").String(report.failed);
  w.Key("Pending");
  WriteJSON(w, report.pending);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, std::string_view text) { w.String(text); }

void WriteJSON(JsonWriter& w, const std::string& text) { w.String(text); }

// Without this overload a string literal would be ambiguous, as it converts equally well to
// string_view and std::string. The pointer must be non-null and null-terminated.
void WriteJSON(JsonWriter& w, const char* text) { w.String(text); }

// Recurses once per element or member, so stack use grows with the nesting depth of the document.
void WriteParsedJSON(JsonWriter& w, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      w.Bool(value.get<bool>());
      return;
    case nlohmann::json::value_t::number_integer:
      w.Int(value.get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Int takes a signed value, so 9223372036854775807 keeps its exact digits, while
      // 9223372036854775808 and 9223372036854775809 both round to the same double and come out as
      // equal text.
      if (number <= static_cast<std::uint64_t>(INT64_MAX)) {
        w.Int(static_cast<std::int64_t>(number));
      } else {
        w.Double(static_cast<double>(number));
      }
      return;
    }
    case nlohmann::json::value_t::number_float:
      w.Double(value.get<double>());
      return;
    case nlohmann::json::value_t::string:
      w.String(value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array:
      w.BeginArray();
      for (const auto& item : value) {
        WriteParsedJSON(w, item);
      }
      w.EndArray();
      return;
    case nlohmann::json::value_t::object:
      // nlohmann::json keeps members in a std::map: ascending byte order.
      w.BeginObject();
      for (const auto& [key, item] : value.items()) {
        w.Key(key);
        WriteParsedJSON(w, item);
      }
      w.EndObject();
      return;
    default:
      // null, discarded and binary values carry nothing a digest needs.
      w.Null();
      return;
  }
}

void WriteJSON(JsonWriter& w, Time t) { w.String(FormatRFC3339(t)); }

}  // namespace tessary::service
