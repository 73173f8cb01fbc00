// The component's dialog library: librovinadlg.so, beside the component's
// own library. The component links no user-interface toolkit; its property
// dialogs are plain-name entries of this library, which is loaded from the
// component's folder when a dialog is first asked for and then kept for the
// life of the process (it brings the toolkit with it).
//
// An entry answers whether the dialog was shown; it refuses by itself when
// the process has no Qt application or the call is not on that
// application's thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/library.h"

class TESSARY_EXPORT DialogLibrary {
public:
    static constexpr const char* kFileName = "librovinadlg.so";

    // A library at `path` (tests); Component() is the one beside the component.
    explicit DialogLibrary(std::string path);
    DialogLibrary(const DialogLibrary&) = delete;
    DialogLibrary& operator=(const DialogLibrary&) = delete;
    // The library stays loaded.
    ~DialogLibrary() = default;

    // The entry `name`, loading the library on the first call (and again on
    // later calls while it could not be loaded); nullptr when the library or
    // the entry is missing.
    FARPROC Find(const char* name);
    template <class Function>
    Function Entry(const char* name)
    {
        return reinterpret_cast<Function>(Find(name));
    }

    const std::string& Path() const { return m_path; }

    // The dialog library beside the module that holds the component.
    static DialogLibrary& Component();

private:
    std::mutex m_lock;
    std::string m_path;
    HMODULE m_module = nullptr;
};
