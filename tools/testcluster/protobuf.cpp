/*
 * Turns a Kubernetes protobuf body into the JSON form of the same object. The envelope is read
 * first to learn the kind, which selects a schema; DecodeMessage then walks the raw bytes, and
 * DecodeField converts each known field, calling back into DecodeMessage for nested ones. Reader
 * supplies the bytes and reports truncated input, which travels up as false or an empty optional
 * and ends as a bad request.
 */
#include "testcluster/protobuf.h"

#include <cstdint>
#include <optional>

#include "core/base64.h"
#include "core/format.h"
#include "testcluster/clock.h"
#include "testcluster/protobuf_schema.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// The length is given because the text ends in a zero byte, which a constructor taking just the
// pointer would treat as the end and drop.
constexpr std::string_view kMagic("k8s\0", 4);

// Reads protobuf wire format from a byte range.
class Reader {
 public:
  // Keeps a view and copies nothing, so the bytes must outlive the reader and whatever Bytes
  // returns.
  explicit Reader(std::string_view data) : data_(data) {}
  bool Done() const { return pos_ >= data_.size(); }

  // Seven bits per byte, lowest group first, with the top bit meaning that more follow: AC 02
  // gives 44 + (2 << 7) = 300. Input that ends early, or still continues after ten bytes, gives
  // nullopt.
  std::optional<std::uint64_t> Varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64 && pos_ < data_.size(); shift += 7) {
      const auto byte = static_cast<std::uint8_t>(data_[pos_++]);
      v |= std::uint64_t(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) {
        return v;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string_view> Bytes() {
    const auto len = Varint();
    // Compares with what is left instead of adding to pos_, so a huge length cannot overflow the
    // sum.
    if (!len || *len > data_.size() - pos_) {
      return std::nullopt;
    }
    const std::string_view out = data_.substr(pos_, *len);
    pos_ += *len;
    return out;
  }

  // Skips a value of the given wire type.
  bool Skip(int wire) {
    // The cases are the wire types varint, 64-bit, length-delimited and 32-bit. Others, groups
    // included, count as malformed.
    switch (wire) {
      case 0:
        return Varint().has_value();
      case 1:
        return Advance(8);
      case 2:
        return Bytes().has_value();
      case 5:
        return Advance(4);
      default:
        return false;
    }
  }

 private:
  bool Advance(std::size_t n) {
    if (n > data_.size() - pos_) {
      return false;
    }
    pos_ += n;
    return true;
  }

  std::string_view data_;
  // Never exceeds data_.size(); the subtractions in Bytes and Advance rely on that.
  std::size_t pos_ = 0;
};

// Declared early because DecodeField and DecodeMessage call each other.
bool DecodeMessage(std::string_view data, const ProtoMessage& schema, nlohmann::json* out);

// A map entry: key = 1, value = 2.
bool DecodeEntry(std::string_view data, std::string* key, std::string_view* value) {
  // A key or value missing from the entry leaves the caller's variable as it was, so callers pass
  // in empty ones.
  Reader r(data);
  while (!r.Done()) {
    const auto tag = r.Varint();
    if (!tag) {
      return false;
    }
    const int number = int(*tag >> 3);
    const int wire = int(*tag & 7);
    if (wire == 2 && (number == 1 || number == 2)) {
      const auto bytes = r.Bytes();
      if (!bytes) {
        return false;
      }
      if (number == 1) {
        *key = std::string(*bytes);
      } else {
        *value = *bytes;
      }
    } else if (!r.Skip(wire)) {
      return false;
    }
  }
  return true;
}

// Takes field 1, the seconds, and skips the rest, so fractions of a second are lost. Gives null
// for an unset time, which DecodeField uses to leave the field out.
bool DecodeTime(std::string_view data, nlohmann::json* out) {
  Reader r(data);
  std::int64_t seconds = 0;
  while (!r.Done()) {
    const auto tag = r.Varint();
    if (!tag) {
      return false;
    }
    if ((*tag >> 3) == 1 && (*tag & 7) == 0) {
      const auto v = r.Varint();
      if (!v) {
        return false;
      }
      seconds = std::int64_t(*v);
    } else if (!r.Skip(int(*tag & 7))) {
      return false;
    }
  }
  // The zero time is how an unset timestamp travels.
  *out = seconds == 0 ? nlohmann::json()
                      : nlohmann::json(FormatTime(Clock::TimePoint(std::chrono::seconds(seconds))));
  return true;
}

// Reads one value for field f and stores it in obj under the field's name. The tag has been
// consumed already. False means the wire type does not fit the schema or the bytes are malformed.
bool DecodeField(const ProtoField& f, int wire, Reader& r, nlohmann::json* obj) {
  nlohmann::json value;
  if (f.type == ProtoField::Type::kInt || f.type == ProtoField::Type::kBool) {
    if (wire != 0) {
      return false;
    }
    const auto v = r.Varint();
    if (!v) {
      return false;
    }
    // Negative integers travel as ten-byte varints of their 64-bit pattern; the cast brings the
    // sign back.
    value = f.type == ProtoField::Type::kBool ? nlohmann::json(*v != 0) : nlohmann::json(std::int64_t(*v));
  } else {
    if (wire != 2) {
      return false;
    }
    const auto bytes = r.Bytes();
    if (!bytes) {
      return false;
    }
    switch (f.type) {
      case ProtoField::Type::kString:
        value = std::string(*bytes);
        break;
      case ProtoField::Type::kBytes:
        // JSON has no byte type, and the Kubernetes JSON form carries such fields as base64.
        value = Base64Encode(*bytes);
        break;
      case ProtoField::Type::kMessage:
        // Set up front so that an empty message becomes {} and not null.
        value = nlohmann::json::object();
        if (!DecodeMessage(*bytes, *f.message, &value)) {
          return false;
        }
        break;
      case ProtoField::Type::kTime:
        if (!DecodeTime(*bytes, &value)) {
          return false;
        }
        if (value.is_null()) {
          return true;
        }
        break;
      case ProtoField::Type::kStringMap:
      case ProtoField::Type::kBytesMap:
      case ProtoField::Type::kListMap: {
        std::string key;
        std::string_view raw;
        if (!DecodeEntry(*bytes, &key, &raw)) {
          return false;
        }
        // Every map entry arrives as its own field, so entries gather in one object, which the
        // first creates. A repeated key keeps the last value.
        nlohmann::json& map = (*obj)[std::string(f.name)];
        if (f.type == ProtoField::Type::kStringMap) {
          map[key] = std::string(raw);
        } else if (f.type == ProtoField::Type::kBytesMap) {
          map[key] = Base64Encode(raw);
        } else {
          // The value of such an entry is itself a message holding a repeated string in field 1.
          // It is decoded under a temporary "items" key and only the list is kept.
          static const ProtoMessage kExtraValue{{{1, "items", ProtoField::Type::kString, true}}};
          nlohmann::json items = nlohmann::json::object();
          if (!DecodeMessage(raw, kExtraValue, &items)) {
            return false;
          }
          map[key] = items.value("items", nlohmann::json::array());
        }
        return true;
      }
      default:
        return false;
    }
  }
  // push_back on the null that a new key starts with makes an array, so the first element needs no
  // special case.
  if (f.repeated) {
    (*obj)[std::string(f.name)].push_back(std::move(value));
  } else {
    (*obj)[std::string(f.name)] = std::move(value);
  }
  return true;
}

bool DecodeMessage(std::string_view data, const ProtoMessage& schema, nlohmann::json* out) {
  Reader r(data);
  while (!r.Done()) {
    const auto tag = r.Varint();
    if (!tag) {
      return false;
    }
    // A tag holds the field number above its low three bits, which are the wire type: 0x12 is
    // field 2, wire type 2.
    const int number = int(*tag >> 3);
    const int wire = int(*tag & 7);
    const ProtoField* f = schema.Find(number);
    // Fields the schema does not know are stepped over, so they are left out of the JSON but do
    // not fail the request.
    if (f == nullptr) {
      if (!r.Skip(wire)) {
        return false;
      }
    } else if (!DecodeField(*f, wire, r, out)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Expected<nlohmann::json> DecodeProtobufObject(std::string_view body) {
  // substr shortens itself for a small body, so one of fewer than four bytes just fails the
  // comparison.
  if (body.substr(0, kMagic.size()) != kMagic) {
    return StatusError(BadRequestStatus("protobuf body without the k8s envelope"));
  }
  // runtime.Unknown: typeMeta = 1 {apiVersion = 1, kind = 2}, raw = 2.
  static const ProtoMessage kTypeMeta{
      {{1, "apiVersion", ProtoField::Type::kString}, {2, "kind", ProtoField::Type::kString}}};
  nlohmann::json type_meta = nlohmann::json::object();
  std::string_view raw;
  Reader r(body.substr(kMagic.size()));
  while (!r.Done()) {
    const auto tag = r.Varint();
    // Every envelope field must be length-delimited. Fields other than 1 and 2 are read past and
    // ignored.
    const auto bytes = tag && (*tag & 7) == 2 ? r.Bytes() : std::nullopt;
    if (!bytes) {
      return StatusError(BadRequestStatus("malformed protobuf envelope"));
    }
    if ((*tag >> 3) == 1 && !DecodeMessage(*bytes, kTypeMeta, &type_meta)) {
      return StatusError(BadRequestStatus("malformed protobuf envelope"));
    }
    if ((*tag >> 3) == 2) {
      // Only remembered here, because the schema depends on the kind and the loop does not count
      // on typeMeta coming first.
      raw = *bytes;
    }
  }
  const std::string kind = type_meta.value("kind", "");
  const ProtoMessage* schema = ProtoSchemaForKind(kind);
  // A kind without a schema gets the unsupported media type error, as the same object could still
  // be sent in another format.
  if (schema == nullptr) {
    return StatusError(UnsupportedMediaTypeStatus(Sprintf("%s for kind %q", kProtobufMediaType, kind)));
  }
  nlohmann::json obj = nlohmann::json::object();
  if (!DecodeMessage(raw, *schema, &obj)) {
    return StatusError(BadRequestStatus(Sprintf("malformed protobuf %s", kind)));
  }
  // Set after decoding, so the envelope decides both values whatever the message held.
  obj["kind"] = kind;
  obj["apiVersion"] = type_meta.value("apiVersion", "");
  return obj;
}

}  // namespace tessary::testcluster
