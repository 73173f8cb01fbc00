/*
 * Implements the Win32 registry calls over one text file per root key, kept in the folder
 * RegistryFolder names. An open key is a heap HKEY__ registered in g_handles and marked with
 * kKeyMagic, while the three predefined roots are fixed handle values that Resolve recognises
 * without allocating. Each call takes g_mutex, resolves its handle to a root index and a path, and
 * locks the folder (shared to read, exclusive to change). It then loads that root's tree through
 * Parse and looks up or edits nodes; a change writes the whole tree back through StoreText and
 * Save. Key and value names are matched through Fold, so lookups ignore ASCII case, while a key
 * keeps the spelling it was created with.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/text.h"

// In-memory form of one root key: a tree of keys with their values. Each
// operation loads the root's file, works on the tree and, when it changed
// something, writes the whole file back atomically. The files are small and
// the calls rare (settings, COM registration), so nothing is cached between
// calls and several processes always see each other's writes.

struct HKEY__ {
    // Set to kKeyMagic on creation and to 0 in RegCloseKey. Resolve accepts a handle only if it is
    // also in g_handles.
    uint32_t magic;
    int root;                          // index into kRoots
    std::vector<std::u16string> path;  // key names below the root
    // The samDesired given when the handle was made. A value of 0 grants every access in Allows.
    REGSAM access;
};

namespace {

constexpr uint32_t kKeyMagic = 0x52654b79;  // "ReKy"
const char kHeader[] = "tessary-registry 1";

struct RootRow {
    uintptr_t handle;
    const char* name;
};
// The handle values are compared with the HKEY pointer value in Resolve, RegCloseKey and
// RootKeyName. The name is also the stem of the root's store file.
const RootRow kRoots[] = {
    {0x80000000u, "HKEY_CLASSES_ROOT"},
    {0x80000001u, "HKEY_CURRENT_USER"},
    {0x80000002u, "HKEY_LOCAL_MACHINE"},
};

// data holds the raw bytes as RegSetValueExW received them. String types carry UTF-16LE with a
// terminating NUL unit.
struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Node {
    std::u16string name;
    // The maps are keyed by Fold(name), so iteration order is the order of the folded names. That
    // order sets the enumeration indices and the order of lines in the file.
    std::map<std::u16string, Node> keys;     // by folded name
    std::map<std::u16string, Value> values;  // by folded name
};

std::u16string Fold(std::u16string_view name)
{
    // Only ASCII A-Z is lowered; every other unit is compared exactly.
    std::u16string folded(name);
    for (auto& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

// ---- Text form of the store ------------------------------------------------

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '%' || c == '=' || c == '[' || c == ']'; }

std::string Escape(std::u16string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Escaping works on the UTF-8 bytes, and only control bytes and the format's own signs are
    // escaped, so bytes of 0x80 and above pass through. Example: the name "a=b" becomes "a%3Db".
    for (unsigned char c : tessary::Utf16ToUtf8(text)) {
        if (NeedsEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::u16string& out)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // A '%' must be followed by two hex digits, so "%4" at the end of the text fails, as does
        // "%G1".
        if (i + 2 >= text.size())
            return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // The decoded bytes are read as UTF-8 and converted to UTF-16.
    out = tessary::Utf8ToUtf16(bytes);
    return true;
}

// UTF-16LE bytes of a string value to its units; false when the bytes are
// not a clean NUL-terminated UTF-16 text that survives a trip through UTF-8.
bool StringData(const std::string& data, std::u16string& text)
{
    // Example: the bytes 41 00 00 00 give "A". The bytes 41 00 alone lack the NUL unit and fail,
    // so FormatValue writes them in the hex form under their type number.
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    text.clear();
    for (size_t i = 0; i < data.size(); i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
    if (text.back() != 0)
        return false;
    text.pop_back();
    // A high surrogate must be followed by a low one, and a lone low surrogate is refused, since
    // neither would come back unchanged from UTF-8.
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::string StringBytes(std::u16string_view text)
{
    std::string data;
    for (char16_t c : text) {
        data += static_cast<char>(c & 0xff);
        data += static_cast<char>(c >> 8);
    }
    // The two zero bytes form the terminating NUL unit that StringData requires.
    data += '\0';
    data += '\0';
    return data;
}

std::string HexBytes(const std::string& data)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Example: the bytes 0A FF give "0a,ff", and empty data gives an empty string.
    for (size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += ',';
        auto b = static_cast<uint8_t>(data[i]);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool ParseHexBytes(std::string_view text, std::string& data)
{
    data.clear();
    size_t i = 0;
    // Digits come in pairs separated by single commas. An empty text is valid empty data, while
    // "0a," and "0a0b" fail.
    while (i < text.size()) {
        if (i + 1 >= text.size())
            return false;
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < text.size()) {
            if (text[i] != ',')
                return false;
            ++i;
            if (i == text.size())
                return false;
        }
    }
    return true;
}

std::string FormatValue(const Value& v)
{
    std::string line = Escape(v.name) + "=";
    std::u16string text;
    // A string value whose bytes fail StringData falls through to the hex(type) form, so its type
    // and bytes survive a save.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && StringData(v.data, text))
        return line + (v.type == REG_SZ ? "sz:" : "expand_sz:") + Escape(text);
    if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d = 0;
        // The bytes are little-endian, so 01 00 00 00 gives 1, written as "dword:00000001". A
        // DWORD value of any other size is written in the hex(type) form.
        for (int i = 3; i >= 0; --i)
            d = (d << 8) | static_cast<uint8_t>(v.data[static_cast<size_t>(i)]);
        return line + tessary::FormatNarrow("dword:%08x", d);
    }
    if (v.type == REG_BINARY)
        return line + "hex:" + HexBytes(v.data);
    return line + tessary::FormatNarrow("hex(%x):", v.type) + HexBytes(v.data);
}

bool ParseValue(std::string_view line, Value& v)
{
    // Names are escaped and never contain a raw '=', so the first '=' is the separator. The kind
    // then ends at the first ':' after it.
    auto eq = line.find('=');
    if (eq == std::string_view::npos || !Unescape(line.substr(0, eq), v.name))
        return false;
    std::string_view rest = line.substr(eq + 1);
    auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view kind = rest.substr(0, colon), payload = rest.substr(colon + 1);
    if (kind == "sz" || kind == "expand_sz") {
        std::u16string text;
        if (!Unescape(payload, text))
            return false;
        v.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        v.data = StringBytes(text);
        return true;
    }
    if (kind == "dword") {
        // Exactly eight hex digits, as FormatValue writes them. The bytes are then stored
        // little-endian.
        if (payload.size() != 8)
            return false;
        DWORD d = 0;
        for (char c : payload) {
            int h = HexDigit(c);
            if (h < 0)
                return false;
            d = (d << 4) | static_cast<DWORD>(h);
        }
        v.type = REG_DWORD;
        v.data.assign({static_cast<char>(d & 0xff),
                       static_cast<char>((d >> 8) & 0xff),
                       static_cast<char>((d >> 16) & 0xff),
                       static_cast<char>(d >> 24)});
        return true;
    }
    if (kind == "hex") {
        v.type = REG_BINARY;
        return ParseHexBytes(payload, v.data);
    }
    // The length test requires at least one digit between "hex(" and ")". The 0x0fffffff test
    // before each shift refuses a type that would not fit in 32 bits.
    if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
        DWORD type = 0;
        for (char c : kind.substr(4, kind.size() - 5)) {
            int h = HexDigit(c);
            if (h < 0 || type > 0x0fffffff)
                return false;
            type = (type << 4) | static_cast<DWORD>(h);
        }
        v.type = type;
        return ParseHexBytes(payload, v.data);
    }
    return false;
}

void Serialise(const Node& node, const std::string& path, std::string& out)
{
    // The root's section is written "[]". A key's values come before its subkeys, and each subkey
    // carries its full backslash-joined path.
    out += "[" + path + "]\n";
    for (const auto& [folded, value] : node.values)
        out += FormatValue(value) + "\n";
    for (const auto& [folded, child] : node.keys)
        Serialise(child, path.empty() ? Escape(child.name) : path + "\\" + Escape(child.name), out);
}

Node* Find(Node& root, const std::vector<std::u16string>& path)
{
    Node* node = &root;
    for (const auto& name : path) {
        // Returns null as soon as one name on the path is missing. An empty path gives the root
        // itself.
        auto it = node->keys.find(Fold(name));
        if (it == node->keys.end())
            return nullptr;
        node = &it->second;
    }
    return node;
}

Node& Make(Node& root, const std::vector<std::u16string>& path, bool& created)
{
    Node* node = &root;
    created = false;
    for (const auto& name : path) {
        // try_emplace leaves an existing key untouched, so its stored spelling stays; only a new
        // key takes the spelling given here.
        auto [it, inserted] = node->keys.try_emplace(Fold(name));
        if (inserted) {
            it->second.name = name;
            created = true;
        }
        node = &it->second;
    }
    return *node;
}

// A key name that the calls can address: no separator, no NUL, at most
// 255 units.
bool UsableKeyName(const std::u16string& name)
{
    // The search set is built with an explicit length of 2 so that it holds both the backslash and
    // the NUL unit.
    return !name.empty() && name.size() <= 255 &&
           name.find_first_of(std::u16string(u"\\\0", 2)) == std::u16string::npos;
}

// Lines that do not parse (a hand edit gone wrong) are skipped; the rest of
// the store stays readable. Returns false when a line was skipped.
bool Parse(const std::string& text, Node& root)
{
    Node* current = &root;
    size_t pos = 0;
    bool first = true;
    bool whole = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // CRLF line ends are accepted.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The header is skipped only as the very first line. Anywhere else it is treated as a
        // value line and fails.
        if (first) {
            first = false;
            if (line == kHeader)
                continue;
        }
        // Comment and blank lines are not kept in the tree, so the next save drops them.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                whole = false;
                continue;
            }
            // Example: "[]" gives an empty path and makes the root current. "[Software\Tessary]"
            // gives the path Software, Tessary, creating it if absent. An empty name, as from a
            // doubled backslash, refuses the line.
            std::string_view inner = line.substr(1, line.size() - 2);
            std::vector<std::u16string> path;
            bool good = true;
            size_t p = 0;
            while (good && p < inner.size()) {
                size_t slash = inner.find('\\', p);
                if (slash == std::string_view::npos)
                    slash = inner.size();
                std::u16string name;
                good = slash > p && Unescape(inner.substr(p, slash - p), name) && UsableKeyName(name);
                path.push_back(name);
                p = slash + 1;
            }
            if (good) {
                bool created;
                current = &Make(root, path, created);
            } else {
                whole = false;
            }
            continue;
        }
        Value v;
        // A value name containing a NUL unit could not be addressed by the calls, so the line is
        // refused. When a name repeats, the later line wins.
        if (ParseValue(line, v) && v.name.find(u'\0') == std::u16string::npos)
            current->values[Fold(v.name)] = std::move(v);
        else
            whole = false;
    }
    return whole;
}

// ---- Store access -----------------------------------------------------------

std::mutex g_mutex;  // one operation at a time in this process
// Every live HKEY made by NewHandle. Resolve checks membership under g_mutex before it reads the
// handle, so an unknown pointer is refused without being dereferenced.
std::set<HKEY> g_handles;

// The store folder is locked (tessary::FolderLock, shared or exclusive) for
// one operation at a time, so that two processes changing values at once do
// not lose one change.
using tessary::FolderLock;

// Example: the folder "/x" with root 1 gives "/x/HKEY_CURRENT_USER.reg".
std::string StorePath(const std::string& folder, int root) { return folder + "/" + kRoots[root].name + ".reg"; }

// A store file is read only when it is a regular file of at most this size
// (a FIFO or a device in its place is never waited for, so the folder lock
// is never held on it); anything else is a store that cannot be read.
constexpr size_t kStoreFileLimit = size_t{16} << 20;

// Returns 0 on success and an errno value otherwise, which is what LoadForChange tests against
// ENOENT.
int ReadStore(const std::string& path, std::string& text)
{
    return tessary::ReadWholeFile(path, text, kStoreFileLimit);
}

// Any read failure, including a missing file, leaves an empty tree, so readers see an absent key
// rather than an error.
void Load(const std::string& folder, int root, Node& tree)
{
    tree = Node{};
    std::string text;
    if (ReadStore(StorePath(folder, root), text) == 0)
        Parse(text, tree);
}

// The store as a change sees it. A store with lines that do not parse is
// kept as <name>.reg.bad before it is rewritten without them; a store that
// cannot be read, or whose copy cannot be made, is never written over.
LONG LoadForChange(const std::string& folder, int root, Node& tree)
{
    tree = Node{};
    const std::string path = StorePath(folder, root);
    std::string text;
    if (const int err = ReadStore(path, text))
        return err == ENOENT ? ERROR_SUCCESS : ERROR_CANTREAD;
    if (!Parse(text, tree) && tessary::KeepDamagedCopy(path, text) != 0)
        return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

std::string StoreText(const Node& tree)
{
    std::string text = std::string(kHeader) + "\n";
    Serialise(tree, "", text);
    return text;
}

// The whole tree is written each time, so every save also rewrites the order and escaping of the
// file and drops its comments.
LONG Save(const std::string& folder, int root, const Node& tree)
{
    std::string text = StoreText(tree);
    int err = tessary::WriteFileAtomically(StorePath(folder, root), text);
    return err ? ERROR_CANTWRITE : ERROR_SUCCESS;
}

// What an operation sees: the handle's root and path, resolved under the
// process lock.
struct Target {
    int root = -1;
    std::vector<std::u16string> path;
    REGSAM access = 0;
};

bool Resolve(HKEY key, Target& target)
{
    // Predefined roots need no entry in g_handles and get full access with an empty path.
    for (int i = 0; i < 3; ++i) {
        if (reinterpret_cast<uintptr_t>(key) == kRoots[i].handle) {
            target.root = i;
            target.access = KEY_ALL_ACCESS;
            return true;
        }
    }
    // Must run under g_mutex because it reads g_handles.
    if (!key || g_handles.count(key) == 0 || key->magic != kKeyMagic)
        return false;
    target.root = key->root;
    target.path = key->path;
    target.access = key->access;
    return true;
}

// Example: a handle opened with KEY_READ is refused when it asks for KEY_SET_VALUE.
bool Allows(REGSAM access, REGSAM wanted) { return access == 0 || (access & wanted) == wanted; }

// Splits "A\B\\C" into its key names; empty names are skipped.
bool SplitPath(LPCWSTR subKey, std::vector<std::u16string>& path)
{
    // A null subKey adds no names, so the call addresses the key behind the handle itself.
    if (!subKey)
        return true;
    std::u16string name;
    // Names are appended to whatever `path` already holds, which lets callers extend a handle's
    // own path. Example: A, two backslashes, B and a trailing backslash yield the names A and B.
    for (const WCHAR* p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!name.empty()) {
                // A single name longer than 255 units refuses the whole path.
                if (name.size() > 255)
                    return false;
                path.push_back(name);
            }
            name.clear();
            if (*p == 0)
                break;
        } else {
            name += *p;
        }
    }
    return true;
}

// A null name addresses the unnamed default value, which is stored under the empty name.
std::u16string ValueName(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

LONG NewHandle(int root, std::vector<std::u16string> path, REGSAM access, PHKEY result)
{
    // nothrow turns an allocation failure into an error code instead of an exception. Callers hold
    // g_mutex while the handle is added to g_handles.
    auto* key = new (std::nothrow) HKEY__{kKeyMagic, root, std::move(path), access};
    if (!key)
        return ERROR_OUTOFMEMORY;
    g_handles.insert(key);
    *result = key;
    return ERROR_SUCCESS;
}

// Loads the root of an open key for reading; `node` is the key itself.
LONG ReadView(HKEY key, Node& tree, Node*& node)
{
    Target target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    std::string folder = tessary::RegistryFolder();
    {
        // The shared lock is held only while the file is read; after that the tree is a private
        // snapshot.
        FolderLock lock(folder, false);
        Load(folder, target.root, tree);
    }
    node = Find(tree, target.path);
    // ERROR_KEY_DELETED means the key behind the handle is no longer in the file, for instance
    // after it was removed through another handle or process.
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Copies `units` plus a NUL into a caller's buffer of *count units.
LONG CopyName(const std::u16string& units, LPWSTR buffer, LPDWORD count)
{
    if (!count)
        return ERROR_INVALID_PARAMETER;
    // When the buffer is short or missing, the count returned includes the NUL; on success it
    // excludes it. Example: "Run" with a count of 3 gives ERROR_MORE_DATA and a count of 4, while
    // a count of 4 succeeds and sets 3.
    if (!buffer || *count < units.size() + 1) {
        *count = static_cast<DWORD>(units.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::copy(units.begin(), units.end(), buffer);
    buffer[units.size()] = 0;
    *count = static_cast<DWORD>(units.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (type)
        *type = value.type;
    // A data buffer without a size is refused. With neither, only the type is reported.
    if (!size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value.data.size());
    // A null buffer is a size query, which succeeds and returns the byte count needed.
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    if (!Resolve(hKey, target))
        return ERROR_INVALID_HANDLE;
    // The handle's own path is kept so that a deleted parent (ERROR_KEY_DELETED) can be told apart
    // from a path that only needs creating.
    const std::vector<std::u16string> base = target.path;
    if (!SplitPath(lpSubKey, target.path))
        return ERROR_INVALID_PARAMETER;
    std::string folder = tessary::RegistryFolder();
    // The folder is created before it is locked and before any store file is written into it.
    if (int err = tessary::MakeDirectories(folder))
        return static_cast<LONG>(tessary::ErrorFromErrno(err));
    FolderLock lock(folder, true);
    Node tree;
    if (LONG rc = LoadForChange(folder, target.root, tree))
        return rc;
    if (!Find(tree, base))
        return ERROR_KEY_DELETED;
    bool created = false;
    // created is true when any key on the path was new. An existing path needs no
    // KEY_CREATE_SUB_KEY and writes nothing.
    Make(tree, target.path, created);
    if (created) {
        // A refused creation returns before Save, so the file stays as it was.
        if (!Allows(target.access, KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (LONG rc = Save(folder, target.root, tree))
            return rc;
    }
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    // The new handle carries samDesired, not the parent's access.
    return NewHandle(target.root, std::move(target.path), samDesired, phkResult);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    if (!Resolve(hKey, target))
        return ERROR_INVALID_HANDLE;
    // Depth of the handle's own path, used below to rebuild that path when the full path is
    // missing.
    const size_t baseDepth = target.path.size();
    if (!SplitPath(lpSubKey, target.path))
        return ERROR_INVALID_PARAMETER;
    std::string folder = tessary::RegistryFolder();
    Node tree;
    {
        FolderLock lock(folder, false);
        Load(folder, target.root, tree);
    }
    if (!Find(tree, target.path)) {
        std::vector<std::u16string> base(target.path.begin(),
                                         target.path.begin() + static_cast<std::ptrdiff_t>(baseDepth));
        // A missing subkey under a live key gives ERROR_FILE_NOT_FOUND. A handle whose own key is
        // gone gives ERROR_KEY_DELETED.
        return Find(tree, base) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    return NewHandle(target.root, std::move(target.path), samDesired, phkResult);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Node tree;
    Node* node = nullptr;
    if (LONG rc = ReadView(hKey, tree, node))
        return rc;
    // The lookup uses the folded name, so "Path" finds a value stored as "PATH".
    auto it = node->values.find(Fold(ValueName(lpValueName)));
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    return CopyData(it->second, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // Null data is allowed only with a size of 0, which stores an empty value.
    if (!lpData && cbData)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    if (!Resolve(hKey, target))
        return ERROR_INVALID_HANDLE;
    if (!Allows(target.access, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string folder = tessary::RegistryFolder();
    if (int err = tessary::MakeDirectories(folder))
        return static_cast<LONG>(tessary::ErrorFromErrno(err));
    FolderLock lock(folder, true);
    Node tree;
    if (LONG rc = LoadForChange(folder, target.root, tree))
        return rc;
    Node* node = Find(tree, target.path);
    if (!node)
        return ERROR_KEY_DELETED;
    Value v;
    v.name = ValueName(lpValueName);
    v.type = dwType;
    if (cbData)
        v.data.assign(reinterpret_cast<const char*>(lpData), cbData);
    // Replaces any value whose name differs only in ASCII case, and keeps the new spelling.
    node->values[Fold(v.name)] = std::move(v);
    return Save(folder, target.root, tree);
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    if (!Resolve(hKey, target))
        return ERROR_INVALID_HANDLE;
    if (!Allows(target.access, KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::string folder = tessary::RegistryFolder();
    FolderLock lock(folder, true);
    Node tree;
    if (LONG rc = LoadForChange(folder, target.root, tree))
        return rc;
    Node* node = Find(tree, target.path);
    if (!node)
        return ERROR_KEY_DELETED;
    // Nothing is saved when the value was absent.
    if (node->values.erase(Fold(ValueName(lpValueName))) == 0)
        return ERROR_FILE_NOT_FOUND;
    return Save(folder, target.root, tree);
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    if (!Resolve(hKey, target))
        return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> sub;
    if (!SplitPath(lpSubKey, sub))
        return ERROR_INVALID_PARAMETER;
    if (sub.empty())
        return ERROR_INVALID_PARAMETER;  // a key does not delete itself
    std::string folder = tessary::RegistryFolder();
    FolderLock lock(folder, true);
    Node tree;
    if (LONG rc = LoadForChange(folder, target.root, tree))
        return rc;
    Node* node = Find(tree, target.path);
    if (!node)
        return ERROR_KEY_DELETED;
    // The last name is erased from the key named by the names before it, resolved below the
    // handle's key. Erasing the node removes its subkeys and values with it.
    std::vector<std::u16string> parent(sub.begin(), sub.end() - 1);
    Node* owner = Find(*node, parent);
    if (!owner || owner->keys.erase(Fold(sub.back())) == 0)
        return ERROR_FILE_NOT_FOUND;
    return Save(folder, target.root, tree);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Node tree;
    Node* node = nullptr;
    if (LONG rc = ReadView(hKey, tree, node))
        return rc;
    // Each call reloads the file, so indices follow the current folded order and shift if another
    // writer adds or removes keys between calls.
    if (dwIndex >= node->keys.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = node->keys.begin();
    std::advance(it, dwIndex);
    // No classes or write times are stored, so the class comes back empty and the time as zero.
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
    return CopyName(it->second.name, lpName, lpcchName);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Node tree;
    Node* node = nullptr;
    if (LONG rc = ReadView(hKey, tree, node))
        return rc;
    if (dwIndex >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = node->values.begin();
    std::advance(it, dwIndex);
    // The name is copied first, so a short name buffer returns ERROR_MORE_DATA before any data is
    // copied.
    if (LONG rc = CopyName(it->second.name, lpValueName, lpcchValueName))
        return rc;
    return CopyData(it->second, lpType, lpData, lpcbData);
}

LONG RegFlushKey(HKEY hKey)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Target target;
    // Every change is written to the file at once, so there is nothing to flush; only the handle
    // is checked.
    return Resolve(hKey, target) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY hKey)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Predefined roots are never allocated, so closing one succeeds and does nothing.
    for (const auto& row : kRoots)
        if (reinterpret_cast<uintptr_t>(hKey) == row.handle)
            return ERROR_SUCCESS;
    if (!hKey || g_handles.erase(hKey) == 0)
        return ERROR_INVALID_HANDLE;
    hKey->magic = 0;
    delete hKey;
    return ERROR_SUCCESS;
}

namespace tessary {

std::string RegistryFolder()
{
    // Checked in order: TESSARY_REGISTRY when set and non-empty, then XDG_CONFIG_HOME only when it
    // is an absolute path, then HOME, or the current folder when HOME is unset or empty. The
    // variables are read on every call, so a change takes effect at the next operation.
    if (const char* dir = std::getenv("TESSARY_REGISTRY"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/tessary/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/tessary/registry";
}

bool RegGetString(HKEY root, const std::u16string& subKey, const std::u16string& name, std::u16string& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok = false;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The two extra zero bytes make the loop below stop at a NUL even when the stored data
        // lacks one. If the value grew between the two queries, the second one fails with
        // ERROR_MORE_DATA and the result is false.
        std::vector<BYTE> data(size + 2, 0);
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            out.clear();
            // Stops at the first NUL unit, and an odd trailing byte is ignored.
            for (DWORD i = 0; i + 1 < size; i += 2) {
                char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
                if (c == 0)
                    break;
                out += c;
            }
            ok = true;
        }
    }
    RegCloseKey(key);
    return ok;
}

bool RegGetDword(HKEY root, const std::u16string& subKey, const std::u16string& name, DWORD& out)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, value = 0, size = sizeof value;
    // A value of any size other than 4 fails: a larger one returns ERROR_MORE_DATA, and the size
    // test catches a smaller one.
    bool ok =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    if (ok)
        out = value;
    return ok;
}

static LONG PutValue(HKEY root, const std::u16string& subKey, const std::u16string& name, DWORD type,
                     const std::string& data)
{
    HKEY key = nullptr;
    // Creates any missing keys on the path before the value is set.
    LONG rc = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExW(
        key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return rc;
}

LONG RegPutString(HKEY root, const std::u16string& subKey, const std::u16string& name, const std::u16string& value)
{
    return PutValue(root, subKey, name, REG_SZ, StringBytes(value));
}

LONG RegPutDword(HKEY root, const std::u16string& subKey, const std::u16string& name, DWORD value)
{
    // Stored little-endian, so 0x12345678 becomes the bytes 78 56 34 12.
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    return PutValue(root, subKey, name, REG_DWORD, data);
}

std::string NormaliseRegistryText(const std::string& text)
{
    Node tree;
    // Parse errors are ignored. The result holds the lines that parsed, sorted by folded name,
    // with comments dropped and the header added.
    Parse(text, tree);
    return StoreText(tree);
}

const char* RootKeyName(HKEY root)
{
    for (const auto& row : kRoots)
        if (reinterpret_cast<uintptr_t>(root) == row.handle)
            return row.name;
    // Null for any handle other than the three roots.
    return nullptr;
}

bool RootKeyFromName(const std::string& name, HKEY& root)
{
    struct Alias {
        const char* text;
        uintptr_t handle;
    };
    static const Alias aliases[] = {
        {"HKEY_CLASSES_ROOT", 0x80000000u},
        {"HKCR", 0x80000000u},
        {"HKEY_CURRENT_USER", 0x80000001u},
        {"HKCU", 0x80000001u},
        {"HKEY_LOCAL_MACHINE", 0x80000002u},
        {"HKLM", 0x80000002u},
    };
    for (const auto& a : aliases) {
        // Matching ignores case and accepts the full name or the short form, so "hkcu" gives the
        // current-user root.
        if (strcasecmp(a.text, name.c_str()) == 0) {
            root = reinterpret_cast<HKEY>(a.handle);
            return true;
        }
    }
    return false;
}

}  // namespace tessary
