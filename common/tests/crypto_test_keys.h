// PEM fixtures made once with openssl (genpkey, ec, genrsa -traditional, pkcs8 -topk8): keys of
// every body kind the key check must accept or refuse. Test data only.
#pragma once

namespace korvanta::test_keys {

inline constexpr char P256_PKCS8[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgxnCgjH433/XQWRz+\n"
    "9qjUK7uTdiakN+jGDlpIFLLV2/qhRANCAAT+9X87aNlon9WD3utXa+3JvXGuxcnL\n"
    "+FKAiUJDry1sRjkUi4LiwFT+hxGyN4oVXFqWcSgimOKYtwUXvZU1+NGS\n"
    "-----END PRIVATE KEY-----\n";

inline constexpr char P256_SEC1[] =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIMZwoIx+N9/10Fkc/vao1Cu7k3YmpDfoxg5aSBSy1dv6oAoGCCqGSM49\n"
    "AwEHoUQDQgAE/vV/O2jZaJ/Vg97rV2vtyb1xrsXJy/hSgIlCQ68tbEY5FIuC4sBU\n"
    "/ocRsjeKFVxalnEoIpjimLcFF72VNfjRkg==\n"
    "-----END EC PRIVATE KEY-----\n";

inline constexpr char P384_PKCS8[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDB+/Mmnwlwaal0ygWIC\n"
    "oiLxvze2SNq5aoeCiT0tECgyTXMqsEJK0i2ViTxo2Easu0uhZANiAASooiJ8506x\n"
    "GidE58x0EBPmM1S/rnbRQDrZaWSpSuILNaVk6fzm4tU8pWe1z5QBsS0B/b48sA4w\n"
    "xVb63SIE1Jqu3z+iRcsLfhMIxcYwGr4rD5id+kq/nW5FbY282PBAUKU=\n"
    "-----END PRIVATE KEY-----\n";

inline constexpr char ED25519_PKCS8[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MC4CAQAwBQYDK2VwBCIEII580X/Nvhoxk7XCEwFlOg5nwUIJah00X+yk6947pfU0\n"
    "-----END PRIVATE KEY-----\n";

inline constexpr char RSA_PKCS1[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOwIBAAJBAMvADAI60OdwuE7CmPVqgU4z2JfZapBc49/k5EtML9CU0hVaNbUn\n"
    "o1cyajO0TfeBo8qCj/3HP3ip/uECjv+3KwMCAwEAAQJABIIJQftfJ9+8lDGGBNgI\n"
    "aFyJTELJMsx7VjbQPkI/RJQcPRoBgg8+sCwviCCUFvKcdDZHZfBdshOSjxbcsXeU\n"
    "gQIhAOxhVkfn9hO0wcVNcjqPoH+M/c7vG3cdgu/Ehh9rwoahAiEA3KlhCmQwXqfv\n"
    "deGl9z28hkH6wm5nWFgalpYOTlP+4yMCIQCv8b+0JA9BGcFFZ+EHf9K6PirJNabe\n"
    "4aONbl1a0+3mIQIgAj0xv+I+X2eC1YZhob2doRsgSULHh6z1MBv7ry3JA1MCIQCf\n"
    "J9/x8mh/8+GgX9EsmiujnFJsCKkz8ExzmpWh9G4Xcg==\n"
    "-----END RSA PRIVATE KEY-----\n";

inline constexpr char RSA_PKCS8[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIIBVQIBADANBgkqhkiG9w0BAQEFAASCAT8wggE7AgEAAkEAy8AMAjrQ53C4TsKY\n"
    "9WqBTjPYl9lqkFzj3+TkS0wv0JTSFVo1tSejVzJqM7RN94GjyoKP/cc/eKn+4QKO\n"
    "/7crAwIDAQABAkAEgglB+18n37yUMYYE2AhoXIlMQskyzHtWNtA+Qj9ElBw9GgGC\n"
    "Dz6wLC+IIJQW8px0Nkdl8F2yE5KPFtyxd5SBAiEA7GFWR+f2E7TBxU1yOo+gf4z9\n"
    "zu8bdx2C78SGH2vChqECIQDcqWEKZDBep+914aX3PbyGQfrCbmdYWBqWlg5OU/7j\n"
    "IwIhAK/xv7QkD0EZwUVn4Qd/0ro+Ksk1pt7ho41uXVrT7eYhAiACPTG/4j5fZ4LV\n"
    "hmGhvZ2hGyBJQseHrPUwG/uvLckDUwIhAJ8n3/HyaH/z4aBf0SyaK6OcUmwIqTPw\n"
    "THOalaH0bhdy\n"
    "-----END PRIVATE KEY-----\n";

inline constexpr char SECP256K1_PKCS8[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGEAgEAMBAGByqGSM49AgEGBSuBBAAKBG0wawIBAQQgV4HWPnzjaavOqz1svYcj\n"
    "IvWRHarwX9ap4uUV1Q4dGw2hRANCAAQ103q6xRW38jKFNrrxIW36fEB17WtkPf7a\n"
    "zk8eYdgIsyxJtAg+OwWk9HXdZ8qbz4gnW33p5KWUjPwLXVQzd51j\n"
    "-----END PRIVATE KEY-----\n";

}  // namespace korvanta::test_keys
