// A small DER writer and a strict DER reader: just what the device certificate and the PKCS#8
// key check need. The reader accepts only distinguished encodings (single-byte tags, definite
// minimal lengths, minimal INTEGERs) and never reads outside its input, because it parses
// stored key texts that anyone with access to config.json may have edited.
// Plain C++: also built natively for the fuzzers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "crypto/encoding.h"

namespace korvanta::der {

inline constexpr std::uint8_t BOOLEAN = 0x01;
inline constexpr std::uint8_t INTEGER = 0x02;
inline constexpr std::uint8_t BIT_STRING = 0x03;
inline constexpr std::uint8_t OCTET_STRING = 0x04;
inline constexpr std::uint8_t NULL_VALUE = 0x05;
inline constexpr std::uint8_t OBJECT_IDENTIFIER = 0x06;
inline constexpr std::uint8_t UTF8_STRING = 0x0c;
inline constexpr std::uint8_t UTC_TIME = 0x17;
inline constexpr std::uint8_t GENERALIZED_TIME = 0x18;
inline constexpr std::uint8_t SEQUENCE = 0x30;
inline constexpr std::uint8_t SET = 0x31;
// Context-specific tags: [n] constructed (EXPLICIT) and [n] primitive (IMPLICIT).
constexpr std::uint8_t context_constructed(unsigned n) { return static_cast<std::uint8_t>(0xa0 | n); }
constexpr std::uint8_t context_primitive(unsigned n) { return static_cast<std::uint8_t>(0x80 | n); }

// ---- Writer ----------------------------------------------------------------------------------

Bytes tlv(std::uint8_t tag, std::span<const std::uint8_t> content);
// A constructed value whose content is the concatenation of the given encodings.
Bytes constructed(std::uint8_t tag, std::initializer_list<Bytes> parts);
inline Bytes sequence(std::initializer_list<Bytes> parts) { return constructed(SEQUENCE, parts); }
inline Bytes set(std::initializer_list<Bytes> parts) { return constructed(SET, parts); }
Bytes small_integer(std::uint32_t value);
// INTEGER of a non-negative big-endian magnitude (leading zeros dropped, a 0x00 added when the
// high bit is set).
Bytes unsigned_integer(std::span<const std::uint8_t> magnitude);
// OBJECT IDENTIFIER from dotted text such as "1.2.840.10045.2.1" (a compile-time table's
// constants; malformed text is a programming error and yields an empty encoding).
Bytes object_identifier(std::string_view dotted);
Bytes bit_string(std::span<const std::uint8_t> bytes);  // no unused bits
Bytes octet_string(std::span<const std::uint8_t> bytes);
Bytes utf8_string(std::string_view text);
Bytes text_value(std::uint8_t tag, std::string_view text);  // UTCTime, GeneralizedTime, ...
Bytes null_value();

// ---- Reader ----------------------------------------------------------------------------------

struct Element {
  std::uint8_t tag = 0;
  std::span<const std::uint8_t> content;
  std::size_t offset = 0;  // of the tag byte, within the outermost input
};

// Offset of an element's content within the outermost input.
std::size_t content_offset(const Element& element);

// Reads consecutive elements from a span. Errors name the offset within the outermost input.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data, std::size_t base_offset = 0)
      : data_(data), base_(base_offset) {}
  // A reader over an element's content, keeping offsets relative to the outermost input.
  static Reader inside(const Element& element);

  bool at_end() const { return position_ >= data_.size(); }
  std::uint8_t peek_tag() const { return at_end() ? 0 : data_[position_]; }

  Result<Element> read_any();
  // The next element, which must carry this tag.
  Result<Element> read(std::uint8_t tag);
  // The next element when it carries this tag; nothing (and no consumption) otherwise.
  Result<std::optional<Element>> read_optional(std::uint8_t tag);
  // A minimal INTEGER that fits in 32 bits and is not negative.
  Result<std::uint32_t> read_small_integer();
  // A minimal positive (or zero) INTEGER; returns its magnitude without the sign byte.
  Result<std::span<const std::uint8_t>> read_unsigned_integer();
  // An OBJECT IDENTIFIER, as dotted text.
  Result<std::string> read_object_identifier();
  // A BIT STRING with no unused bits; returns its bytes.
  Result<std::span<const std::uint8_t>> read_bit_string();
  // Succeeds when every byte was consumed.
  Status expect_end(std::string_view what) const;

 private:
  std::span<const std::uint8_t> data_;
  std::size_t base_ = 0;
  std::size_t position_ = 0;
};

}  // namespace korvanta::der
