#include "crypto/certificate.h"

#include "crypto/der.h"
#include "crypto/pkcs8.h"

namespace korvanta {

namespace {

constexpr std::uint32_t X509_V3 = 2;
constexpr char OID_COMMON_NAME[] = "2.5.4.3";
constexpr char OID_ORGANIZATION[] = "2.5.4.10";
constexpr char OID_SUBJECT_ALT_NAME[] = "2.5.29.17";
constexpr unsigned GENERAL_NAME_DNS = 2;

Bytes name_attribute(const char* oid, std::string_view value) {
  return der::set({der::sequence({der::object_identifier(oid), der::utf8_string(value)})});
}

Bytes distinguished_name(std::string_view common_name) {
  return der::sequence({name_attribute(OID_COMMON_NAME, common_name),
                        name_attribute(OID_ORGANIZATION, CERT_ORGANIZATION)});
}

Bytes signature_algorithm() { return der::sequence({der::object_identifier(OID_ECDSA_WITH_SHA256)}); }

}  // namespace

Bytes certificate_tbs(const CertificateFields& fields) {
  const Bytes name = distinguished_name(fields.common_name);
  const Bytes alt_names = der::sequence(
      {der::text_value(der::context_primitive(GENERAL_NAME_DNS), CERT_DNS_NAME)});
  const Bytes extensions = der::sequence({
      der::sequence({der::object_identifier(OID_SUBJECT_ALT_NAME), der::octet_string(alt_names)}),
  });
  return der::sequence({
      der::constructed(der::context_constructed(0), {der::small_integer(X509_V3)}),
      der::unsigned_integer(fields.serial),
      signature_algorithm(),
      name,
      der::sequence({der::text_value(der::UTC_TIME, CERT_NOT_BEFORE),
                     der::text_value(der::GENERALIZED_TIME, CERT_NOT_AFTER)}),
      name,
      der::sequence({
          der::sequence({der::object_identifier(OID_EC_PUBLIC_KEY),
                         der::object_identifier(OID_PRIME256V1)}),
          der::bit_string(fields.public_point),
      }),
      der::constructed(der::context_constructed(3), {extensions}),
  });
}

Bytes certificate_der(std::span<const std::uint8_t> tbs, std::span<const std::uint8_t> r,
                      std::span<const std::uint8_t> s) {
  const Bytes signature = der::sequence({der::unsigned_integer(r), der::unsigned_integer(s)});
  Bytes tbs_copy(tbs.begin(), tbs.end());
  return der::sequence({std::move(tbs_copy), signature_algorithm(), der::bit_string(signature)});
}

}  // namespace korvanta
