#include "crypto/der.h"

#include <algorithm>
#include <optional>

namespace korvanta::der {

namespace {

void append_length(Bytes& out, std::size_t length) {
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  std::uint8_t digits[sizeof(std::size_t)];
  int count = 0;
  for (std::size_t rest = length; rest != 0; rest >>= 8) digits[count++] = static_cast<std::uint8_t>(rest);
  out.push_back(static_cast<std::uint8_t>(0x80 | count));
  while (count > 0) out.push_back(digits[--count]);
}

std::string hex_byte(std::uint8_t value) {
  const std::uint8_t one[1] = {value};
  return "0x" + hex_encode(one);
}

std::string at(std::size_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

Bytes tlv(std::uint8_t tag, std::span<const std::uint8_t> content) {
  Bytes out;
  out.reserve(content.size() + 6);
  out.push_back(tag);
  append_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes constructed(std::uint8_t tag, std::initializer_list<Bytes> parts) {
  Bytes content;
  for (const Bytes& part : parts) content.insert(content.end(), part.begin(), part.end());
  return tlv(tag, content);
}

Bytes small_integer(std::uint32_t value) {
  const std::uint8_t big_endian[4] = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  return unsigned_integer(big_endian);
}

Bytes unsigned_integer(std::span<const std::uint8_t> magnitude) {
  std::size_t first = 0;
  while (first < magnitude.size() && magnitude[first] == 0) ++first;
  Bytes content;
  if (first == magnitude.size() || (magnitude[first] & 0x80) != 0) content.push_back(0);
  content.insert(content.end(), magnitude.begin() + static_cast<std::ptrdiff_t>(first), magnitude.end());
  return tlv(INTEGER, content);
}

Bytes object_identifier(std::string_view dotted) {
  std::vector<std::uint64_t> arcs;
  std::uint64_t value = 0;
  bool have_digit = false;
  for (char c : dotted) {
    if (c == '.') {
      if (!have_digit) return {};
      arcs.push_back(value);
      value = 0;
      have_digit = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      have_digit = true;
    } else {
      return {};
    }
  }
  if (!have_digit) return {};
  arcs.push_back(value);
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return {};
  Bytes content;
  auto put_arc = [&content](std::uint64_t arc) {
    std::uint8_t groups[10];
    int count = 0;
    do {
      groups[count++] = static_cast<std::uint8_t>(arc & 0x7f);
      arc >>= 7;
    } while (arc != 0);
    while (count > 1) content.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    content.push_back(groups[0]);
  };
  put_arc(arcs[0] * 40 + arcs[1]);
  for (std::size_t i = 2; i < arcs.size(); ++i) put_arc(arcs[i]);
  return tlv(OBJECT_IDENTIFIER, content);
}

Bytes bit_string(std::span<const std::uint8_t> bytes) {
  Bytes content;
  content.reserve(bytes.size() + 1);
  content.push_back(0);
  content.insert(content.end(), bytes.begin(), bytes.end());
  return tlv(BIT_STRING, content);
}

Bytes octet_string(std::span<const std::uint8_t> bytes) { return tlv(OCTET_STRING, bytes); }

Bytes utf8_string(std::string_view text) { return text_value(UTF8_STRING, text); }

Bytes text_value(std::uint8_t tag, std::string_view text) { return tlv(tag, as_bytes(text)); }

Bytes null_value() { return {NULL_VALUE, 0}; }

// ---- Reader ----------------------------------------------------------------------------------

std::size_t content_offset(const Element& element) {
  // The content starts after the tag and the (minimal) length bytes.
  const std::size_t header = element.content.size() < 0x80 ? 2
                             : element.content.size() <= 0xff ? 3
                             : element.content.size() <= 0xffff ? 4
                             : element.content.size() <= 0xffffff ? 5 : 6;
  return element.offset + header;
}

Reader Reader::inside(const Element& element) {
  return Reader(element.content, content_offset(element));
}

Result<Element> Reader::read_any() {
  const std::size_t start = position_;
  const std::size_t remaining = data_.size() - std::min(position_, data_.size());
  if (remaining < 2) return fail("der: truncated element" + at(base_ + start));
  const std::uint8_t tag = data_[position_];
  if ((tag & 0x1f) == 0x1f) return fail("der: multi-byte tag" + at(base_ + start));
  const std::uint8_t first_length = data_[position_ + 1];
  std::size_t length = 0;
  std::size_t header = 2;
  if (first_length < 0x80) {
    length = first_length;
  } else {
    const std::size_t count = first_length & 0x7f;
    if (count == 0) return fail("der: indefinite length" + at(base_ + start));
    if (count > 4) return fail("der: length too large" + at(base_ + start));
    if (remaining < 2 + count) return fail("der: truncated length" + at(base_ + start));
    if (data_[position_ + 2] == 0) return fail("der: non-minimal length" + at(base_ + start));
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data_[position_ + 2 + i];
    if (length < 0x80) return fail("der: non-minimal length" + at(base_ + start));
    header = 2 + count;
  }
  if (length > remaining - header) return fail("der: truncated content" + at(base_ + start));
  Element element;
  element.tag = tag;
  element.content = data_.subspan(position_ + header, length);
  element.offset = base_ + start;
  position_ += header + length;
  return element;
}

Result<Element> Reader::read(std::uint8_t tag) {
  if (at_end()) return fail("der: missing element with tag " + hex_byte(tag) + at(base_ + position_));
  if (peek_tag() != tag) {
    return fail("der: unexpected tag " + hex_byte(peek_tag()) + ", expected " + hex_byte(tag) +
                at(base_ + position_));
  }
  return read_any();
}

Result<std::optional<Element>> Reader::read_optional(std::uint8_t tag) {
  if (at_end() || peek_tag() != tag) return std::optional<Element>();
  auto element = read_any();
  if (!element) return fail(std::move(element.error()));
  return std::optional<Element>(*element);
}

Result<std::span<const std::uint8_t>> Reader::read_unsigned_integer() {
  auto element = read(INTEGER);
  if (!element) return fail(std::move(element.error()));
  const auto content = element->content;
  if (content.empty()) return fail("der: empty integer" + at(element->offset));
  if (content.size() > 1 && ((content[0] == 0 && (content[1] & 0x80) == 0) ||
                             (content[0] == 0xff && (content[1] & 0x80) != 0))) {
    return fail("der: non-minimal integer" + at(element->offset));
  }
  if ((content[0] & 0x80) != 0) return fail("der: negative integer" + at(element->offset));
  if (content.size() > 1 && content[0] == 0) return content.subspan(1);
  return content;
}

Result<std::uint32_t> Reader::read_small_integer() {
  const std::size_t offset = base_ + position_;
  auto magnitude = read_unsigned_integer();
  if (!magnitude) return fail(std::move(magnitude.error()));
  if (magnitude->size() > 4) return fail("der: integer too large" + at(offset));
  std::uint32_t value = 0;
  for (std::uint8_t b : *magnitude) value = (value << 8) | b;
  return value;
}

Result<std::string> Reader::read_object_identifier() {
  auto element = read(OBJECT_IDENTIFIER);
  if (!element) return fail(std::move(element.error()));
  const auto content = element->content;
  if (content.empty()) return fail("der: empty object identifier" + at(element->offset));
  if ((content.back() & 0x80) != 0) return fail("der: truncated object identifier" + at(element->offset));
  std::string dotted;
  std::uint64_t arc = 0;
  bool first_arc = true;
  bool arc_start = true;
  for (std::uint8_t b : content) {
    if (arc_start && b == 0x80) return fail("der: non-minimal object identifier" + at(element->offset));
    if (arc > (UINT64_MAX >> 7)) return fail("der: object identifier arc too large" + at(element->offset));
    arc = (arc << 7) | (b & 0x7f);
    arc_start = (b & 0x80) == 0;
    if (!arc_start) continue;
    if (first_arc) {
      const std::uint64_t top = arc < 40 ? 0 : arc < 80 ? 1 : 2;
      dotted = std::to_string(top) + "." + std::to_string(arc - top * 40);
      first_arc = false;
    } else {
      dotted += '.';
      dotted += std::to_string(arc);
    }
    arc = 0;
  }
  return dotted;
}

Result<std::span<const std::uint8_t>> Reader::read_bit_string() {
  auto element = read(BIT_STRING);
  if (!element) return fail(std::move(element.error()));
  if (element->content.empty() || element->content[0] != 0) {
    return fail("der: bit string with unused bits" + at(element->offset));
  }
  return element->content.subspan(1);
}

Status Reader::expect_end(std::string_view what) const {
  if (!at_end()) {
    return fail("der: unexpected data after " + std::string(what) + at(base_ + position_));
  }
  return {};
}

}  // namespace korvanta::der
