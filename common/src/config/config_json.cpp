// Reader and writer of config.json's JSON form. nlohmann/json does the lexing and parsing
// (through its SAX interface) and the pretty printing; this file adds what its DOM cannot
// express: duplicate known keys are errors while duplicate unknown keys are not, strict value
// types, and a nesting limit so a hostile file cannot exhaust the stack.
#include "config/app_config.h"

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

namespace korvanta {

namespace {

// Deeper documents are rejected; the product's own file nests three levels.
constexpr std::size_t MAX_NESTING = 128;
// parse_app_config rejects text that begins with these bytes, using the message the parser gives
// for a bad first character.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr int JSON_INDENT = 2;

// Declared ahead because Node holds a vector of Member while Member holds a Node.
struct Member;

// One parsed JSON value. Objects keep every member in document order, duplicates included,
// so that the typed reading below decides which duplicates matter.
struct Node {
  // Kind tells which field holds the value. Negative and Unsigned are kept apart so that the full
  // u64 range survives and a negative number can be reported as an invalid value rather than a
  // wrong type.
  enum class Kind : std::uint8_t { Null, Bool, Negative, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t negative = 0;
  std::uint64_t unsigned_value = 0;
  std::string text;  // a string's value, or a float's literal as written
  std::vector<Node> items;
  std::vector<Member> members;
};

struct Member {
  std::string key;
  Node value;
};

// Strips nlohmann's "[json.exception.parse_error.101] " prefix from a message.
std::string plain_message(const char* what) {
  std::string_view text(what);
  if (!text.empty() && text.front() == '[') {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// A SAX handler for sax_parse. Containers being built sit on the open_ stack; each finished value
// is attached by add to the innermost frame, or becomes the root when no frame is open. A false
// return from any callback stops parsing, and only the first error message is kept.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return add(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.kind = Node::Kind::Bool;
    node.boolean = value;
    return add(std::move(node));
  }
  // nlohmann reports every literal with a minus sign here ("-0" included), and every literal
  // without one through number_unsigned.
  bool number_integer(json::number_integer_t value) {
    Node node;
    node.kind = Node::Kind::Negative;
    node.negative = value;
    return add(std::move(node));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Node node;
    node.kind = Node::Kind::Unsigned;
    node.unsigned_value = value;
    return add(std::move(node));
  }
  // The parsed double is dropped; only the literal is kept, and describe uses it for messages.
  bool number_float(json::number_float_t, const json::string_t& literal) {
    Node node;
    node.kind = Node::Kind::Float;
    node.text = literal;
    return add(std::move(node));
  }
  bool string(json::string_t& value) {
    Node node;
    node.kind = Node::Kind::String;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(json::binary_t&) { return fail_with("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Node::Kind::Object); }
  // The name waits in the innermost frame until its value arrives. For {"a":{"b":1}}, "a" waits in
  // the outer frame while the inner object is built; close then attaches the inner node under "a".
  bool key(json::string_t& name) {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::Array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    return fail_with(plain_message(error.what()));
  }

  Node take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    Node node;
    std::string key;  // the key of the member whose value comes next (objects)
  };

  bool fail_with(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  bool open(Node::Kind kind) {
    // The check runs before the push, so with 128 frames open the next container fails. The limit
    // counts arrays and objects alike.
    if (open_.size() >= MAX_NESTING) return fail_with("recursion limit exceeded");
    Frame frame;
    frame.node.kind = kind;
    open_.push_back(std::move(frame));
    return true;
  }
  // This relies on nlohmann pairing every end event with a start, so a frame is always open here.
  bool close() {
    Node node = std::move(open_.back().node);
    open_.pop_back();
    return add(std::move(node));
  }
  bool add(Node node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return true;
    }
    Frame& parent = open_.back();
    if (parent.node.kind == Node::Kind::Array) {
      parent.node.items.push_back(std::move(node));
    } else {
      // The key is moved out, which leaves the frame's key empty until the next key callback.
      parent.node.members.push_back(Member{std::move(parent.key), std::move(node)});
    }
    return true;
  }

  std::vector<Frame> open_;
  Node root_;
  std::string error_;
};

// ---- typed reading --------------------------------------------------------------------------

std::string describe(const Node& node) {
  // Builds the text for error messages. String values are quoted as they are, without escaping.
  switch (node.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case Node::Kind::Negative: return "integer `" + std::to_string(node.negative) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(node.unsigned_value) + "`";
    case Node::Kind::Float: return "floating point `" + node.text + "`";
    case Node::Kind::String: return "string \"" + node.text + "\"";
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

// For example, 5 where a string belongs gives "invalid type: integer `5`, expected a string".
std::unexpected<Failure> invalid_type(const Node& node, std::string_view expected) {
  return fail("invalid type: " + describe(node) + ", expected " + std::string(expected));
}

Status read_string(const Node& node, std::string& out) {
  if (node.kind != Node::Kind::String) return invalid_type(node, "a string");
  out = node.text;
  return {};
}

// An explicit null resets the optional; an absent key leaves the field at its default, which is
// empty for all three optional strings.
Status read_optional_string(const Node& node, std::optional<std::string>& out) {
  if (node.kind == Node::Kind::Null) {
    out.reset();
    return {};
  }
  if (node.kind != Node::Kind::String) return invalid_type(node, "a string or null");
  out = node.text;
  return {};
}

Status read_bool(const Node& node, bool& out) {
  if (node.kind != Node::Kind::Bool) return invalid_type(node, "a boolean");
  out = node.boolean;
  return {};
}

// A negative number is a value error, not a type error. For example, -1 gives "invalid value:
// integer `-1`, expected u64". -0 arrives as a Negative holding 0 and is rejected the same way. A
// float such as 1.0 is an invalid type.
Status read_u64(const Node& node, std::uint64_t& out) {
  if (node.kind == Node::Kind::Negative) {
    return fail("invalid value: " + describe(node) + ", expected u64");
  }
  if (node.kind != Node::Kind::Unsigned) return invalid_type(node, "u64");
  out = node.unsigned_value;
  return {};
}

// Walks an object's members against a table of field names: unknown keys are skipped, a known
// key seen twice is an error, and each known member is handed to `read(index, value)`. Then
// every required field that did not appear is reported missing (in table order).
template <std::size_t N, class Read>
Status read_fields(const Node& node, std::string_view struct_name,
                   const std::array<std::string_view, N>& names,
                   const std::array<bool, N>& required, Read&& read) {
  if (node.kind != Node::Kind::Object) {
    return invalid_type(node, "struct " + std::string(struct_name));
  }
  std::array<bool, N> seen{};
  // Each key is found by a linear search of the table, which has at most 14 names.
  for (const auto& [key, value] : node.members) {
    std::size_t index = 0;
    while (index < N && names[index] != key) ++index;
    if (index == N) continue;
    // A known key fails on its second occurrence, whatever the two values are. Unknown duplicates
    // were already skipped above.
    if (seen[index]) return fail("duplicate field `" + key + "`");
    seen[index] = true;
    // The first failed read returns at once, so a missing field is reported only when every
    // present field read correctly.
    if (auto read_one = read(index, value); !read_one) return read_one;
  }
  // Only the first missing required field, in table order, is reported.
  for (std::size_t index = 0; index < N; ++index) {
    if (required[index] && !seen[index]) {
      return fail("missing field `" + std::string(names[index]) + "`");
    }
  }
  return {};
}

template <class T, class ReadElement>
Status read_array(const Node& node, std::vector<T>& out, ReadElement&& read_element) {
  // One bad element fails the whole array; nothing is kept from it.
  if (node.kind != Node::Kind::Array) return invalid_type(node, "a sequence");
  out.clear();
  out.reserve(node.items.size());
  for (const Node& item : node.items) {
    T element;
    if (auto read_one = read_element(item, element); !read_one) return read_one;
    out.push_back(std::move(element));
  }
  return {};
}

constexpr std::array<std::string_view, 2> SAVED_SECRET_FIELDS = {"device_id", "secret_b64"};

Status read_saved_secret(const Node& node, SavedSecret& out) {
  return read_fields(node, "SavedSecret", SAVED_SECRET_FIELDS, {true, true},
                     [&](std::size_t index, const Node& value) -> Status {
                       switch (index) {
                         case 0: return read_string(value, out.device_id);
                         default: return read_string(value, out.secret_b64);
                       }
                     });
}

constexpr std::array<std::string_view, 6> RECENT_TARGET_FIELDS = {
    "device_id", "name", "takma_ad", "last_success_unix", "favori", "buluttan"};

// RecentTargetDe: a bare string (the older form), else the full object. Any failure of the
// object form is reported as the one mismatch message, whatever went wrong inside it.
Status read_recent_target(const Node& node, RecentTarget& out) {
  // The older string form sets only device_id; every other field keeps its default.
  if (node.kind == Node::Kind::String) {
    out = RecentTarget{};
    out.device_id = node.text;
    return {};
  }
  // Reading goes into a local record, so `out` is changed only on success.
  RecentTarget full;
  const auto read_full = read_fields(
      node, "RecentTarget", RECENT_TARGET_FIELDS, {true, false, false, false, false, false},
      [&](std::size_t index, const Node& value) -> Status {
        switch (index) {
          case 0: return read_string(value, full.device_id);
          case 1: return read_string(value, full.name);
          case 2: return read_string(value, full.takma_ad);
          case 3: return read_u64(value, full.last_success_unix);
          case 4: return read_bool(value, full.favori);
          default: return read_bool(value, full.buluttan);
        }
      });
  // Any inner failure, such as a missing device_id or favori given as a string, becomes the single
  // mismatch message.
  if (!read_full) return fail(std::string(RECENT_TARGET_MISMATCH));
  out = std::move(full);
  return {};
}

constexpr std::array<std::string_view, 14> APP_CONFIG_FIELDS = {
    "device_id",    "ed25519_seed_hex", "tls_cert_pem",  "tls_key_pem",   "server_addr",
    "unattended_hash", "autostart",     "display_name",  "alias",         "account_token",
    "account_email", "saved_secrets",   "recent_targets", "theme"};
// Only the first five fields are required. The rest keep AppConfig's defaults when absent; for
// example, theme stays DEFAULT_THEME.
constexpr std::array<bool, 14> APP_CONFIG_REQUIRED = {true,  true,  true,  true,  true,
                                                      false, false, false, false, false,
                                                      false, false, false, false};

Status read_app_config(const Node& node, AppConfig& out) {
  return read_fields(node, "AppConfig", APP_CONFIG_FIELDS, APP_CONFIG_REQUIRED,
                     [&](std::size_t index, const Node& value) -> Status {
                       switch (index) {
                         case 0: return read_string(value, out.device_id);
                         case 1: return read_string(value, out.ed25519_seed_hex);
                         case 2: return read_string(value, out.tls_cert_pem);
                         case 3: return read_string(value, out.tls_key_pem);
                         case 4: return read_string(value, out.server_addr);
                         case 5: return read_optional_string(value, out.unattended_hash);
                         case 6: return read_bool(value, out.autostart);
                         case 7: return read_string(value, out.display_name);
                         case 8: return read_string(value, out.alias);
                         case 9: return read_optional_string(value, out.account_token);
                         case 10: return read_optional_string(value, out.account_email);
                         case 11: return read_array(value, out.saved_secrets, read_saved_secret);
                         case 12: return read_array(value, out.recent_targets, read_recent_target);
                         default: return read_string(value, out.theme);
                       }
                     });
}

// ---- writing --------------------------------------------------------------------------------

using ordered_json = nlohmann::ordered_json;

// An absent optional string is written as JSON null.
ordered_json optional_string(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  if (text.starts_with(UTF8_BOM)) return fail("expected value at line 1 column 1");
  // nlohmann's lexer takes a NUL byte for the end of the input, which would accept anything
  // after it. A raw NUL is never valid JSON (inside strings it must be escaped), so refuse it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    // The offset is counted in bytes from the start; for example, "{}" followed by a NUL gives
    // byte 2.
    return fail("invalid character NUL at byte " + std::to_string(nul));
  }
  TreeBuilder builder;
  bool parsed = false;
  try {
    // strict=true makes anything after the document an error. Exceptions nlohmann throws are still
    // caught below and turned into a failure.
    parsed = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& error) {
    return fail(plain_message(error.what()));
  }
  // A parse that failed without a message from the handler is reported as "invalid JSON".
  if (!parsed) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  const Node root = builder.take_root();
  AppConfig config;
  if (auto read = read_app_config(root, config); !read) return std::unexpected(read.error());
  return config;
}

Result<std::string> app_config_to_json(const AppConfig& config) {
  // ordered_json keeps insertion order, so keys are written in the order assigned below, which
  // matches APP_CONFIG_FIELDS.
  ordered_json saved_secrets = ordered_json::array();
  for (const SavedSecret& secret : config.saved_secrets) {
    ordered_json element = ordered_json::object();
    element["device_id"] = secret.device_id;
    element["secret_b64"] = secret.secret_b64;
    saved_secrets.push_back(std::move(element));
  }
  ordered_json recent_targets = ordered_json::array();
  for (const RecentTarget& target : config.recent_targets) {
    ordered_json element = ordered_json::object();
    element["device_id"] = target.device_id;
    element["name"] = target.name;
    element["takma_ad"] = target.takma_ad;
    element["last_success_unix"] = target.last_success_unix;
    element["favori"] = target.favori;
    element["buluttan"] = target.buluttan;
    recent_targets.push_back(std::move(element));
  }
  ordered_json json = ordered_json::object();
  json["device_id"] = config.device_id;
  json["ed25519_seed_hex"] = config.ed25519_seed_hex;
  json["tls_cert_pem"] = config.tls_cert_pem;
  json["tls_key_pem"] = config.tls_key_pem;
  json["server_addr"] = config.server_addr;
  json["unattended_hash"] = optional_string(config.unattended_hash);
  json["autostart"] = config.autostart;
  json["display_name"] = config.display_name;
  json["alias"] = config.alias;
  json["account_token"] = optional_string(config.account_token);
  json["account_email"] = optional_string(config.account_email);
  json["saved_secrets"] = std::move(saved_secrets);
  json["recent_targets"] = std::move(recent_targets);
  json["theme"] = config.theme;
  try {
    // Indent 2 gives the file's two-space form. ensure_ascii=false writes UTF-8 bytes unescaped.
    // With the strict handler, invalid UTF-8 in any string throws; that is caught below and
    // returned as the failure.
    return json.dump(JSON_INDENT, ' ', /*ensure_ascii=*/false,
                     ordered_json::error_handler_t::strict);
  } catch (const std::exception& error) {
    return fail(plain_message(error.what()));
  }
}

}  // namespace korvanta
