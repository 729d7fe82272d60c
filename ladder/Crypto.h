// The ladder's few cryptographic needs, from OpenSSL's libcrypto: SHA-256 of bytes, random
// tokens from the system's CSPRNG, and a comparison that takes the same time whatever differs.
#pragma once

#include <string>
#include <string_view>

namespace VK::Ladder {

// 64 lowercase hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);
bool IsSha256Hex(std::string_view text);

// `bytes` random bytes as hexadecimal; throws when the generator fails (never a weak token).
std::string RandomHex(size_t bytes);

bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace VK::Ladder
