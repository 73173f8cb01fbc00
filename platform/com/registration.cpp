/*
 * Implements the entry points of a server module: class lookup for class factories, the unload
 * check against the module lock count, and writing and removing registry keys. A Writer holds a
 * root key, a key prefix and the first error. Every call after a failure does nothing, so
 * RegisterServer and UnregisterServer issue their writes in a plain sequence and read one result
 * at the end. Install reads the command line, then registers or unregisters. When registration
 * fails, it removes the partial registration.
 */
#include "platform/com/registration.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/com/class_registry.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace tessary::com {

namespace {

// Writes the registration of one server; the first failure ends it.
class Writer {
public:
    // The prefix goes before every key, so per-user registration writes the same relative paths
    // under a different parent.
    Writer(HKEY root, std::u16string prefix) : m_root(root), m_prefix(std::move(prefix)) {}

    void Put(const std::u16string& key, const std::u16string& name, const std::u16string& value)
    {
        if (m_error == ERROR_SUCCESS)
            m_error = RegPutString(m_root, m_prefix + key, name, value);
    }
    void Create(const std::u16string& key)
    {
        if (m_error != ERROR_SUCCESS)
            return;
        HKEY handle = nullptr;
        // Makes a key with no values, as the Programmable marker needs; a key that already exists
        // is opened instead.
        m_error = RegCreateKeyExW(m_root,
                                  (m_prefix + key).c_str(),
                                  0,
                                  nullptr,
                                  REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE,
                                  nullptr,
                                  &handle,
                                  nullptr);
        // A handle exists only on success, so only then is there one to close.
        if (m_error == ERROR_SUCCESS)
            RegCloseKey(handle);
    }
    // Removes a key with everything below it; a missing key is no error.
    void Remove(const std::u16string& key)
    {
        if (m_error != ERROR_SUCCESS)
            return;
        LONG rc = RegDeleteKeyW(m_root, (m_prefix + key).c_str());
        // A key that is already gone counts as success, so unregistering twice, or unregistering
        // what was never registered, does not fail.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_KEY_DELETED)
            m_error = rc;
    }
    // Removes `key` when it has no sub-keys left.
    void RemoveIfEmpty(const std::u16string& key)
    {
        if (m_error != ERROR_SUCCESS)
            return;
        HKEY handle = nullptr;
        // A key that cannot be opened is left alone, and no error is recorded.
        if (RegOpenKeyExW(m_root, (m_prefix + key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return;
        OLECHAR name[256];
        DWORD length = 256;
        // Asks only for sub-key 0. ERROR_NO_MORE_ITEMS means there are none. Any other result,
        // including a name too long for the buffer, counts as not empty, and the key stays.
        const bool empty =
            RegEnumKeyExW(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
        RegCloseKey(handle);
        if (empty)
            Remove(key);
    }
    bool Get(const std::u16string& key, std::u16string& value) const
    {
        return RegGetString(m_root, m_prefix + key, u"", value);
    }
    // The first error is kept. For example, a stored registry failure code comes back as
    // HRESULT_FROM_WIN32 of that code, and S_OK when nothing failed.
    HRESULT Result() const { return m_error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(m_error)); }

private:
    HKEY m_root;
    std::u16string m_prefix;
    LONG m_error = ERROR_SUCCESS;
};

Writer WriterFor(bool perUser)
{
    // Per user, keys go under HKEY_CURRENT_USER with kPerUserClasses before each path. Otherwise
    // they go straight under HKEY_CLASSES_ROOT with an empty prefix.
    return perUser ? Writer(HKEY_CURRENT_USER, kPerUserClasses) : Writer(HKEY_CLASSES_ROOT, u"");
}

std::u16string Text(const OLECHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// Null and empty strings both count as absent.
bool Present(const OLECHAR* s) { return s && *s; }

std::u16string FolderOf(const std::u16string& path)
{
    size_t slash = path.rfind(u'/');
    // For example, "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/" (a slash at 0 keeps the
    // root), and a path without a slash gives an empty string.
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

HRESULT ServerModule::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) const
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Searches in table order; the first row with a matching CLSID wins, and rows without a CLSID
    // are skipped.
    for (size_t i = 0; i < m_description.classCount; ++i) {
        const ClassRegistration& c = m_description.classes[i];
        if (c.clsid && *c.clsid == clsid)
            return CreateClassFactory(c.create, iid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The count belongs to this library only, so objects of other libraries that link the runtime do
// not keep this one loaded.
HRESULT ServerModule::CanUnloadNow() const { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT ServerModule::RegisterServer(bool perUser) const
{
    const std::u16string module = ModulePath();
    // Without a path there is nothing for InprocServer32, so registration stops before any key is
    // written.
    if (module.empty())
        return SELFREG_E_CLASS;
    Writer w = WriterFor(perUser);
    const std::u16string name = Text(m_description.name);
    // AppID keys need both the GUID and a non-empty name, since the name forms the "<name>.DLL"
    // key.
    if (m_description.appId && !name.empty()) {
        const std::u16string appId = GuidToString(*m_description.appId);
        w.Put(u"AppID\\" + appId, u"", name);
        w.Put(u"AppID\\" + name + u".DLL", u"AppID", appId);
    }
    if (HasTypeLibrary()) {
        const std::u16string key = TypeLibKey();
        w.Put(key, u"", m_description.typeLibHelpString);
        w.Put(key + u"\\0\\win32", u"", module);
        w.Put(key + u"\\FLAGS", u"", u"0");
        w.Put(key + u"\\HELPDIR", u"", FolderOf(module));
    }
    for (size_t i = 0; i < m_description.classCount; ++i) {
        const ClassRegistration& c = m_description.classes[i];
        if (!c.clsid)
            continue;
        const std::u16string clsid = GuidToString(*c.clsid);
        const std::u16string key = u"CLSID\\" + clsid;
        const std::u16string description = Text(c.description);
        w.Remove(key);  // replaced as a whole: nothing of an older registration stays
        w.Put(key, u"", description);
        if (Present(c.progId))
            w.Put(key + u"\\ProgID", u"", c.progId);
        if (Present(c.versionIndependentProgId))
            w.Put(key + u"\\VersionIndependentProgID", u"", c.versionIndependentProgId);
        w.Create(key + u"\\Programmable");
        w.Put(key + u"\\InprocServer32", u"", module);
        // A class without a threading model is registered as "Free".
        w.Put(key + u"\\InprocServer32", u"ThreadingModel", Present(c.threadingModel) ? c.threadingModel : u"Free");
        if (m_description.libId)
            w.Put(key + u"\\TypeLib", u"", GuidToString(*m_description.libId));
        // The ProgID keys point back at the class, so a ProgID lookup finds the CLSID.
        if (Present(c.progId)) {
            w.Put(c.progId, u"", description);
            w.Put(Text(c.progId) + u"\\CLSID", u"", clsid);
        }
        if (Present(c.versionIndependentProgId)) {
            w.Put(c.versionIndependentProgId, u"", description);
            w.Put(Text(c.versionIndependentProgId) + u"\\CLSID", u"", clsid);
            // CurVer is written only when there is a versioned ProgID for it to name.
            if (Present(c.progId))
                w.Put(Text(c.versionIndependentProgId) + u"\\CurVer", u"", c.progId);
        }
    }
    // Only the first failure is reported; the writes after it were skipped.
    return w.Result();
}

HRESULT ServerModule::UnregisterServer(bool perUser) const
{
    Writer w = WriterFor(perUser);
    for (size_t i = 0; i < m_description.classCount; ++i) {
        const ClassRegistration& c = m_description.classes[i];
        if (!c.clsid)
            continue;
        const std::u16string clsid = GuidToString(*c.clsid);
        // Both ProgIDs get the same checks. A ProgID that fails IsValidProgId is never removed.
        for (const OLECHAR* progId : {c.progId, c.versionIndependentProgId}) {
            if (!Present(progId) || !IsValidProgId(progId))
                continue;
            // A ProgID that meanwhile names another class is not ours to remove.
            std::u16string named;
            GUID namedClsid{};
            // A ProgID is spared only when its CLSID value can be read, parses, and names a
            // different class. If the value is missing or unreadable, the key is removed.
            if (w.Get(Text(progId) + u"\\CLSID", named) && ParseGuid(named, &namedClsid) && namedClsid != *c.clsid)
                continue;
            w.Remove(progId);
        }
        // The class key goes after its ProgIDs, even when a ProgID was spared.
        w.Remove(u"CLSID\\" + clsid);
    }
    if (HasTypeLibrary()) {
        // Only this version's key is removed. The libid key goes only when no other version key
        // remains below it.
        w.Remove(TypeLibKey());
        w.RemoveIfEmpty(u"TypeLib\\" + GuidToString(*m_description.libId));
    }
    const std::u16string name = Text(m_description.name);
    if (m_description.appId && !name.empty()) {
        w.Remove(u"AppID\\" + GuidToString(*m_description.appId));
        w.Remove(u"AppID\\" + name + u".DLL");
    }
    return w.Result();
}

HRESULT ServerModule::Install(BOOL install, LPCOLESTR commandLine) const
{
    bool perUser = false;
    if (commandLine) {
        std::u16string_view line(commandLine);
        const std::u16string_view user = u"user";
        // Compares the first four characters without regard to case, lowering A–Z by 32. "USER",
        // "user" and "UserX" all mean per user, while "use", being too short, means machine-wide.
        perUser = line.size() >= user.size();
        for (size_t i = 0; perUser && i < user.size(); ++i) {
            OLECHAR ch = line[i];
            if (ch >= u'A' && ch <= u'Z')
                ch = static_cast<OLECHAR>(ch + 32);
            perUser = ch == user[i];
        }
    }
    if (!install)
        return UnregisterServer(perUser);
    HRESULT hr = RegisterServer(perUser);
    // The result is the registration failure, not whatever the cleanup returns.
    if (FAILED(hr))
        UnregisterServer(perUser);
    return hr;
}

bool ServerModule::HasTypeLibrary() const
{
    // The type library is registered only when the libid, help string and version are all present.
    // TypeLibKey relies on this check.
    return m_description.libId && Present(m_description.typeLibHelpString) && Present(m_description.typeLibVersion);
}

std::u16string ServerModule::TypeLibKey() const
{
    // For example, version "1.0" gives "TypeLib\<libid text>\1.0".
    return u"TypeLib\\" + GuidToString(*m_description.libId) + u"\\" + m_description.typeLibVersion;
}

std::u16string ServerModule::ModulePath() const
{
    Dl_info info{};
    // dladdr on this object's own address names the shared object that contains the module object.
    if (!dladdr(static_cast<const void*>(this), &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves relative paths and symbolic links into a full path.
    if (realpath(info.dli_fname, resolved))
        return Utf8ToUtf16(resolved);
    // The program itself may be named by a bare argv[0].
    ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    // readlink does not terminate the string, so one byte of the buffer is kept free for the
    // terminator written below.
    if (n <= 0)
        return {};
    resolved[n] = '\0';
    return Utf8ToUtf16(resolved);
}

}  // namespace tessary::com
