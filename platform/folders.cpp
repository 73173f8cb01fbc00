#include "platform/folders.h"

#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "platform/winerror.h"

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path;
    if (!module) {
        path = tessary::ProgramPath();
    } else {
        struct link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            path = map->l_name;
        if (path.empty())  // the main program's own handle has no name
            path = tessary::ProgramPath();
    }
    if (path.empty() || !buffer || size == 0) {
        SetLastError(path.empty() ? ERROR_MOD_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string wide = tessary::Utf8ToUtf16(path);
    if (wide.size() >= size) {
        std::copy(wide.begin(), wide.begin() + (size - 1), buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

namespace tessary {

std::string ProgramPath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            return std::string();
        if (static_cast<size_t>(got) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(got));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() { return FolderOf(ProgramPath()); }

std::string ModuleFolder(const void* address)
{
    Dl_info info{};
    if (address && dladdr(address, &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
        return FolderOf(info.dli_fname);
    return ProgramFolder();
}

std::string FolderOf(std::string_view path)
{
    auto cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos)
        return ".";
    if (cut == 0)
        return "/";
    return std::string(path.substr(0, cut));
}

std::string NativePath(std::u16string_view path)
{
    std::string native = Utf16ToUtf8(path);
    for (auto& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

std::string JoinPath(const std::string& folder, std::u16string_view relative)
{
    std::string tail = NativePath(relative);
    while (!tail.empty() && tail[0] == '/')
        tail.erase(0, 1);
    if (folder.empty())
        return tail;
    if (folder.back() == '/')
        return folder + tail;
    return folder + "/" + tail;
}

}  // namespace tessary
