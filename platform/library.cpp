/*
 * Maps system library names to shared-object files and loads them with dlopen. LoadLibraryW tries,
 * in turn, the files LibraryCandidates gives. LoadStringW finds a library's string-table export
 * with GetProcAddress and reads it, and LoadResourceString calls it in its pointer mode.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/folders.h"
#include "platform/text.h"
#include "platform/winerror.h"

namespace tessary {

namespace {

bool EndsWithDll(const std::string& lower)
{
    // The size must exceed 4, so a bare ".dll" is not renamed.
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0;
}

// The folder of the module that holds this code (the platform library,
// beside the component and the program), absolute.
std::string OwnFolder()
{
    // Any code address in this module will do; ModuleFolder takes the folder from it.
    const std::string folder = ModuleFolder(reinterpret_cast<const void*>(&LibraryCandidates));
    // A relative or empty folder is dropped, so no candidate ever depends on the current
    // directory.
    return !folder.empty() && folder[0] == '/' ? folder : std::string();
}

}  // namespace

std::vector<std::string> LibraryCandidates(const std::u16string& name)
{
    std::string path = Utf16ToUtf8(name);
    // Backslashes become slashes before the split, so "sub\Drumlin.dll" keeps "sub/" as its
    // folder.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return {};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string lower = file;
    // Only ASCII letters are lowered. The lowered text replaces the name only when it ends in
    // ".dll", so "Foo.so" keeps its case.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // For example, "Drumlin.dll" gives "libdrumlin.so", and the list becomes own +
    // "/libdrumlin.so", then "libdrumlin.so".
    if (EndsWithDll(lower))
        file = "lib" + lower.substr(0, lower.size() - 4) + ".so";
    if (!folder.empty())
        return {folder + file};
    std::vector<std::string> out;
    const std::string own = OwnFolder();
    if (!own.empty())
        out.push_back(own + "/" + file);
    // Without a slash the dynamic loader searches the standard library path
    // (and the module's run path), never the current directory.
    out.push_back(file);
    return out;
}

std::u16string LoadResourceString(HINSTANCE instance, UINT id)
{
    const WCHAR* text = nullptr;
    // Size 0 puts a pointer into the table's text in `text` instead of copying it.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return {};
    return std::u16string(text, static_cast<size_t>(length));
}

}  // namespace tessary

HMODULE LoadLibraryW(LPCWSTR name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (const std::string& candidate : tessary::LibraryCandidates(std::u16string(name)))
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    void* handle = module;
    void* self = nullptr;
    // A null module means the program itself: dlopen(nullptr) opens it just for this lookup, and
    // that handle is closed again below.
    if (!handle)
        handle = self = dlopen(nullptr, RTLD_NOW);
    void* symbol = handle && name ? dlsym(handle, name) : nullptr;
    if (self)
        dlclose(self);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return dlclose(module) == 0 ? TRUE : FALSE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size)
{
    if (!buffer || size < 0)
        return 0;
    // The string table is found by its export name; a null `instance` looks in the program itself.
    auto table = reinterpret_cast<StringTableFunction>(GetProcAddress(instance, TESSARY_STRING_TABLE_EXPORT));
    const char16_t* text = table ? table(id) : nullptr;
    const size_t length = text ? tessary::WideLength(text) : 0;
    if (size == 0) {
        // The caller's buffer is a pointer slot: hand out the text in place.
        *reinterpret_cast<const WCHAR**>(buffer) = length ? text : nullptr;
        return static_cast<int>(length);
    }
    // Room is kept for the NUL. For example, with size 4 and a 10-unit text, 3 units are copied,
    // buffer[3] is 0 and 3 is returned; with size 1 only the NUL is written.
    const size_t copied = std::min(length, static_cast<size_t>(size - 1));
    std::copy(text, text + copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}
