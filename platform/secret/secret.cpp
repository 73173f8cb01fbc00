/*
 * Seals and opens secrets with libsodium's secret box under a per-user key kept in a file beside
 * the registry store. Each Protect or Unprotect call loads the key through LoadKey, which reads
 * the key file or, when it is missing, creates it from fresh random bytes. The key lives only in a
 * Key object that wipes itself when it goes out of scope. Sealed bytes are a random nonce followed
 * by the box output, and the text forms wrap them in standard Base64. OpenStoredSecret first tries
 * to decode a settings value and only then tries to open it.
 */
#include "platform/secret/secret.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/files.h"
#include "platform/registry.h"

namespace tessary {
namespace {

// The sealed layout depends on these sizes; the assertion stops a build against a library whose
// sizes differ from the ones the header describes.
constexpr size_t kKeyBytes = crypto_secretbox_KEYBYTES;      // 32
constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;  // 24
constexpr size_t kTagBytes = crypto_secretbox_MACBYTES;      // 16
static_assert(kKeyBytes == 32 && kNonceBytes == 24 && kTagBytes == 16, "secret box sizes");

// The key in memory, wiped when it goes out of scope.
struct Key {
    unsigned char bytes[kKeyBytes];
    Key() = default;
    // Copying is forbidden so the key bytes never exist outside the one object whose destructor
    // wipes them.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Fills `out` with up to `size` bytes, retrying on EINTR, and returns true with `got` short when
// the file ends first. Once `size` bytes are in, it reads one byte more, so a file longer than a
// key gives got == size + 1. For example, a 33-byte file gives 33 and a 31-byte file gives 31, and
// ReadKeyFile turns both into EINVAL.
bool ReadAll(int fd, unsigned char* out, size_t size, size_t& got)
{
    got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        got += static_cast<size_t>(n);
    }
    // One byte more means the file is longer than a key.
    unsigned char extra;
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        got += 1;
    return n >= 0;
}

// Writes all of `data`, retrying on EINTR; a write that returns 0 counts as failure so the loop
// cannot spin.
bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads an existing key file. Returns 0, ENOENT when there is none, or
// another errno (EINVAL for a file that is not exactly one key long, or for
// anything but a regular file; ELOOP for a link).
int ReadKeyFile(const std::string& path, Key& key)
{
    int fd = -1;
    if (const int err = OpenRegularFile(path, FileAccess::Read, fd, kNoLinks))
        return err;
    size_t got = 0;
    bool ok = ReadAll(fd, key.bytes, kKeyBytes, got);
    // errno is saved before close, which may change it; a failure with errno 0 is reported as EIO.
    int err = ok ? 0 : errno;
    ::close(fd);
    if (!ok)
        return err ? err : EIO;
    return got == kKeyBytes ? 0 : EINVAL;
}

// Creates the key file with a fresh random key. The key goes to a private
// temporary file first and is then linked to its name, so a second process
// creating the key at the same moment either wins or finds the first key.
int CreateKeyFile(const std::string& path, Key& key)
{
    // mkostemp replaces the six X's with a unique suffix and creates the file, so the temporary
    // name never clashes with another process's.
    std::string temp = path + ".tmp.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    randombytes_buf(key.bytes, kKeyBytes);
    int err = 0;
    // The mode is set and the bytes reach disk before the file gets its final name, so the key
    // file is never seen half written or with another mode.
    if (::fchmod(fd, 0600) != 0 || !WriteAll(fd, key.bytes, kKeyBytes) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    if (::close(fd) != 0 && !err)
        err = errno;
    // link fails with EEXIST when the name already exists, so a key made by another process is
    // never replaced; the temporary name is removed in every case.
    if (!err && ::link(temp.c_str(), path.c_str()) != 0)
        err = errno;
    ::unlink(temp.c_str());
    // Another creator won: its key is read into `key`, overwriting the bytes generated here, so
    // both processes seal with the same key.
    if (err == EEXIST)
        return ReadKeyFile(path, key);
    return err;
}

bool LoadKey(Key& key)
{
    // sodium_init must succeed before randombytes_buf and the box calls are used.
    if (sodium_init() < 0)
        return false;
    const std::string folder = RegistryFolder();
    // The key file sits in the registry folder, asked for with owner-only mode 0700.
    if (MakeDirectories(folder, 0700) != 0)
        return false;
    const std::string path = SecretKeyPath();
    // Only a missing file leads to creation; any other read error, such as a key file of the wrong
    // length, fails instead of replacing the existing key.
    int err = ReadKeyFile(path, key);
    if (err == ENOENT)
        err = CreateKeyFile(path, key);
    return err == 0;
}

std::optional<std::string> DecodeBase64(std::string_view text)
{
    if (sodium_init() < 0)
        return std::nullopt;
    // Every 4 Base64 characters decode to at most 3 bytes, plus 3 spare; for example, the
    // 64-character text of a 46-byte sealed value gets a 51-byte buffer.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    size_t length = 0;
    // With a null ignore list no character is skipped, so anything outside the standard alphabet
    // fails the decode.
    if (sodium_base642bin(bytes.data(),
                          bytes.size(),
                          text.data(),
                          text.size(),
                          nullptr,
                          &length,
                          nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

std::string EncodeBase64(std::string_view bytes)
{
    // The encoded length counts a terminating zero, dropped below; for example, 46 bytes give 65,
    // then 64 characters.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(),
                      text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

}  // namespace

std::string SecretKeyPath() { return RegistryFolder() + "/user.key"; }

std::optional<std::string> Protect(std::string_view plain)
{
    Key key;
    if (!LoadKey(key))
        return std::nullopt;
    // The box output is written straight after the nonce in the same buffer, so the result needs
    // no copying.
    std::string sealed(kNonceBytes + kTagBytes + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh random nonce on every call means sealing the same text twice gives different bytes.
    randombytes_buf(out, kNonceBytes);
    crypto_secretbox_easy(
        out + kNonceBytes, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out, key.bytes);
    return sealed;
}

std::optional<std::string> Unprotect(std::string_view sealed)
{
    // Anything shorter than nonce plus tag cannot be a sealed value and is refused before the key
    // is loaded or created.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    Key key;
    if (!LoadKey(key))
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - kNonceBytes - kTagBytes, '\0');
    // The length passed covers tag and cipher text; the call fails when the tag does not verify,
    // as with another key or altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   in + kNonceBytes,
                                   sealed.size() - kNonceBytes,
                                   in,
                                   key.bytes) != 0) {
        // Wiped before it is freed, in case any output was written.
        sodium_memzero(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

std::optional<std::string> ProtectToText(std::string_view plain)
{
    std::optional<std::string> sealed = Protect(plain);
    if (!sealed)
        return std::nullopt;
    return EncodeBase64(*sealed);
}

std::optional<std::string> UnprotectText(std::string_view text)
{
    std::optional<std::string> sealed = DecodeBase64(text);
    if (!sealed)
        return std::nullopt;
    return Unprotect(*sealed);
}

StoredSecret OpenStoredSecret(std::string_view stored)
{
    std::optional<std::string> sealed = DecodeBase64(stored);
    // A value that is not Base64, or that decodes to fewer bytes than nonce plus tag, is taken as
    // a clear password.
    if (!sealed || sealed->size() < kNonceBytes + kTagBytes)
        return {StoredSecretKind::Clear, std::string(stored)};
    std::optional<std::string> plain = Unprotect(*sealed);
    // Sealed in form but not opening gives an empty value, never the stored text.
    if (!plain)
        return {StoredSecretKind::Unreadable, std::string()};
    return {StoredSecretKind::Opened, std::move(*plain)};
}

}  // namespace tessary
