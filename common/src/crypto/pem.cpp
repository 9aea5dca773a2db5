#include "crypto/pem.h"

namespace korvanta {

namespace {

constexpr std::size_t PEM_LINE_LENGTH = 64;
constexpr std::string_view PEM_LINE_END = "\r\n";
constexpr std::string_view DASHES = "-----";

std::string begin_marker(std::string_view label) {
  return std::string(DASHES) + "BEGIN " + std::string(label) + std::string(DASHES);
}
std::string end_marker(std::string_view label) {
  return std::string(DASHES) + "END " + std::string(label) + std::string(DASHES);
}

// The body between the markers with CR, LF and blanks removed; any other white space stays and
// makes the Base64 decoding fail.
Result<Bytes> decode_body(std::string_view body) {
  std::string compact;
  compact.reserve(body.size());
  for (char c : body) {
    if (c != '\r' && c != '\n' && c != ' ') compact += c;
  }
  return base64_decode(compact);
}

}  // namespace

std::string der_to_pem(std::span<const std::uint8_t> der, std::string_view label) {
  const std::string body = base64_encode(der);
  std::string out = begin_marker(label);
  out += PEM_LINE_END;
  for (std::size_t i = 0; i < body.size(); i += PEM_LINE_LENGTH) {
    out.append(body, i, PEM_LINE_LENGTH);
    out += PEM_LINE_END;
  }
  out += end_marker(label);
  out += PEM_LINE_END;
  return out;
}

Result<Bytes> pem_to_der(std::string_view text, std::string_view label) {
  const std::string begin = begin_marker(label);
  const std::string end = end_marker(label);
  const std::size_t b = text.find(begin);
  if (b == std::string_view::npos) return fail("pem begin yok: " + std::string(label));
  const std::size_t body_start = b + begin.size();
  const std::size_t e = text.find(end);
  // An end marker that comes before the begin marker does not close this block.
  if (e == std::string_view::npos || e < body_start) return fail("pem end yok: " + std::string(label));
  return decode_body(text.substr(body_start, e - body_start));
}

Result<PemBlock> first_pem_block(std::string_view text) {
  const std::string begin_prefix = std::string(DASHES) + "BEGIN ";
  std::size_t search = 0;
  while (true) {
    const std::size_t b = text.find(begin_prefix, search);
    if (b == std::string_view::npos) return fail("no PEM block found");
    const std::size_t label_start = b + begin_prefix.size();
    const std::size_t label_end = text.find(DASHES, label_start);
    if (label_end == std::string_view::npos) return fail("no PEM block found");
    const std::string_view label = text.substr(label_start, label_end - label_start);
    // A label is one line of printable text; anything else is not a boundary line.
    bool plain_label = true;
    for (char c : label) {
      if (c < 0x20 || c > 0x7e || c == '-') plain_label = false;
    }
    if (!plain_label) {
      search = label_start;
      continue;
    }
    const std::size_t body_start = label_end + DASHES.size();
    const std::size_t e = text.find(end_marker(label), body_start);
    if (e == std::string_view::npos) return fail("pem end yok: " + std::string(label));
    auto der = decode_body(text.substr(body_start, e - body_start));
    if (!der) return fail(std::move(der.error()));
    return PemBlock{std::string(label), std::move(*der)};
  }
}

}  // namespace korvanta
