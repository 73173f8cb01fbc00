// Protection of stored secrets: the stand-in for the handheld platform's
// data-protection service (protect / unprotect a byte string, bound to the
// device and user).
//
// A value is sealed with an authenticated secret-key box under a random
// 32-byte key of the user. The key lives in the file "user.key" in the
// registry store's folder (tessary::RegistryFolder()), mode 0600, created on
// first use. Sealed bytes are the 24-byte nonce followed by the cipher text
// (16-byte tag + the plain bytes); settings files keep them as Base64 text
// (the standard alphabet with '=' padding):
//
//   plain "secret" (6 bytes)  ->  24 + 16 + 6 = 46 sealed bytes
//                             ->  64 Base64 characters
//
// A sealed value that does not open (other key, damaged text) is unreadable:
// callers treat it as missing; it is never shown or sent, and nothing falls
// back to the sealed text itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Sealed bytes of `plain`; nullopt when the key cannot be read or created.
std::optional<std::string> Protect(std::string_view plain);
// The plain bytes of a sealed value; nullopt when it does not open.
std::optional<std::string> Unprotect(std::string_view sealed);

// The same as Base64 text, the form settings files store.
std::optional<std::string> ProtectToText(std::string_view plain);
std::optional<std::string> UnprotectText(std::string_view text);

// A password value read from a settings file: either text sealed by
// ProtectToText, or a clear value written by an earlier version.
enum class StoredSecretKind {
    Clear,       // not in the sealed form: the text is the value itself
    Opened,      // sealed and opened: `value` holds the plain bytes
    Unreadable,  // in the sealed form but does not open: `value` is empty
};
struct StoredSecret {
    StoredSecretKind kind;
    std::string value;
};
// Sorts a stored value into the three kinds above. The sealed form is
// Base64 text of at least 24 + 16 bytes, which a typed password is not.
StoredSecret OpenStoredSecret(std::string_view stored);

// Path of the key file (whether or not it exists yet).
std::string SecretKeyPath();

}  // namespace tessary
