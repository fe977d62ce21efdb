#include "service/encoding/record_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace tessary::service {

void WriteJSON(JsonWriter& w, const AccountRef& account) {
  w.BeginObject();
  w.Key("namespace").String(account.Namespace);
  w.Key("username").String(account.Username);
  w.Key("uid").String(account.UID);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const GrantSpec& spec) {
  w.BeginObject();
  w.Key("scope").String(spec.Scope);
  w.StringOmitEmpty("namespace", spec.Namespace);
  w.Key("roleKind").String(spec.RoleKind);
  w.Key("roleName").String(spec.RoleName);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Subject& subject) {
  w.BeginObject();
  w.Key("kind").String(subject.Kind);
  w.StringOmitEmpty("apiGroup", subject.APIGroup);
  w.Key("name").String(subject.Name);
  w.StringOmitEmpty("namespace", subject.Namespace);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Grant& grant) {
  w.BeginObject();
  w.Key("MatchedSubjects");
  WriteJSON(w, grant.MatchedSubjects);
  w.Key("ID").String(grant.ID);
  w.Key("Spec");
  WriteJSON(w, grant.Spec);
  w.Key("BindingName").String(grant.BindingName);
  w.Key("UID").String(grant.UID);
  w.Key("ResourceVersion").String(grant.ResourceVersion);
  w.Key("Source").String(grant.Source);
  w.Key("Managed").Bool(grant.Managed);
  w.Key("Legacy").Bool(grant.Legacy);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const Credential& credential) {
  w.BeginObject();
  w.Key("id").String(credential.ID);
  w.Key("idSource").String(credential.IDSource);
  w.StringOmitEmpty("subject", credential.Subject);
  w.Key("kubeconfigUser").String(credential.KubeconfigUser);
  w.Key("issuedAt").String(FormatRFC3339(credential.IssuedAt));
  w.Key("expiresAt").String(FormatRFC3339(credential.ExpiresAt));
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const AccessChange& change) {
  w.BeginObject();
  w.Key("Action").String(change.Action);
  w.Key("Grant");
  WriteJSON(w, change.Grant);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const AccessReport& report) {
  w.BeginObject();
  w.Key("Applied");
  WriteJSON(w, report.Applied);
  w.Key("Completed");
  WriteJSON(w, report.Completed);
  w.Key("Failed").String(report.Failed);
  w.Key("Pending");
  WriteJSON(w, report.Pending);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, std::string_view text) { w.String(text); }

void WriteJSON(JsonWriter& w, const std::string& text) { w.String(text); }

void WriteJSON(JsonWriter& w, const char* text) { w.String(text); }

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
