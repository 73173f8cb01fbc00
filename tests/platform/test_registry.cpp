/*
 * Exercises the registry emulation: the Win32-style Reg* calls and the RegGet/RegPut helpers,
 * backed by one text file per root key in the fixture's folder. Values written through handles are
 * checked both by reading them back and by finding the exact line the text store holds. Further
 * tests cover names without case, short buffers, enumeration order, deletion, access rights, and
 * damaged or unreadable store files. Others cover several processes sharing a store through fork,
 * a writer killed mid-write, the regtool program and the choice of store folder from the
 * environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/FileKinds.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempRegistryFolder.h"
#include "tests/support/Wait.h"

using namespace tessary;

namespace {

// gtest builds a fresh fixture, and so a fresh m_folder, for each test; StoreText reads the raw
// file behind a root so tests can check the stored text itself.
class Registry : public ::testing::Test {
protected:
    // The root's full name is also the file name: "HKEY_CLASSES_ROOT" reads HKEY_CLASSES_ROOT.reg
    // in the registry folder.
    std::string StoreText(const char* root = "HKEY_LOCAL_MACHINE")
    {
        std::string text;
        ReadWholeFile(m_folder.registry() + "/" + root + ".reg", text);
        return text;
    }

    // Uses EXPECT because ASSERT cannot be used in a function returning a value; a failed create
    // is recorded and the test goes on. Callers close the handle.
    HKEY Create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
        return key;
    }

    tessary::test::TempRegistryFolder m_folder;
};

// Each int becomes one char, so 0xff and 0 enter as raw bytes; the cases use it to spell UTF-16LE
// data low byte first.
std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// Any stat success counts, so a folder at the path counts as existing too.
bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Meant to pair with sizeof on the same array, which counts the terminating NUL: u"handheld" is 9
// units, 18 bytes.
template <size_t N>
const BYTE* Data(const char16_t (&text)[N])
{
    return reinterpret_cast<const BYTE*>(text);
}

}  // namespace

TEST_F(Registry, ValuesRoundTripAndAreStoredAsReadableText)
{
    // Baud's bytes 80 25 00 00 read little-endian are 0x00002580, 9600, stored as eight hex
    // digits. "Raw" lacks its final NUL and "Lone" holds a lone surrogate, so neither is kept as
    // sz text; both fall back to hex with the type number in brackets, 1, as REG_MULTI_SZ keeps
    // its 7. In a=b[c]% each of '=', '[', ']' and '%' becomes '%' and two hex digits of its code.
    struct Case {
        const char* legend;
        const char16_t* name;
        DWORD type;
        std::string data;
        const char* storedLine;  // worked out by hand from the store format
    } cases[] = {
        {"string", u"COM1", REG_SZ, Bytes({'/', 0, 'd', 0, 'e', 0, 'v', 0, '/', 0, 'x', 0, 0, 0}), "COM1=sz:/dev/x"},
        {"32-bit, little-endian", u"Baud", REG_DWORD, Bytes({0x80, 0x25, 0, 0}), "Baud=dword:00002580"},
        {"binary", u"Blob", REG_BINARY, Bytes({1, 2, 0xff}), "Blob=hex:01,02,ff"},
        {"empty binary", u"Empty", REG_BINARY, "", "Empty=hex:"},
        {"string without its NUL keeps its bytes", u"Raw", REG_SZ, Bytes({'A', 0}), "Raw=hex(1):41,00"},
        {"string with a lone surrogate", u"Lone", REG_SZ, Bytes({0x00, 0xD8, 0, 0}), "Lone=hex(1):00,d8,00,00"},
        {"CJK text is UTF-8 in the file",
         u"Model",
         REG_SZ,
         Bytes({0x2D, 0x4E, 0x87, 0x65, 0, 0}),
         "Model=sz:\xE4\xB8\xAD\xE6\x96\x87"},
        {"separators in names are escaped",
         u"a=b[c]%",
         REG_DWORD,
         Bytes({1, 0, 0, 0}),
         "a%3Db%5Bc%5D%25=dword:00000001"},
        {"other types keep their number",
         u"Multi",
         REG_MULTI_SZ,
         Bytes({'x', 0, 0, 0, 0, 0}),
         "Multi=hex(7):78,00,00,00,00,00"},
        {"the default value has an empty name", u"", REG_SZ, Bytes({'d', 0, 0, 0}), "=sz:d"},
    };
    // Creates Software, Tessary and Ports in one call when they are missing.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports");
    // ASSERT per case stops at the first refused write, since the later checks would only repeat
    // that failure.
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExW(key,
                                 c.name,
                                 0,
                                 c.type,
                                 reinterpret_cast<const BYTE*>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.legend;
    RegCloseKey(key);

    std::string text = StoreText();
    // rfind from position 0 can only match at the start, so the file must begin with the header
    // line.
    EXPECT_EQ(text.rfind("tessary-registry 1\n", 0), 0u);
    EXPECT_NE(text.find("[Software\\Tessary\\Ports]\n"), std::string::npos);
    // Wrapping each expected line in newlines makes it match a whole line, not part of a longer
    // one; the header ensures a newline precedes every value line.
    for (const auto& c : cases)
        EXPECT_NE(text.find(std::string("\n") + c.storedLine + "\n"), std::string::npos) << c.legend << "\n" << text;

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& c : cases) {
        // 64 bytes hold the largest case; size goes in as the buffer size and comes back as the
        // value's length.
        BYTE buffer[64] = {};
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS) << c.legend;
        EXPECT_EQ(type, c.type) << c.legend;
        // Comparing exactly size bytes shows the read neither adds nor drops a NUL, so "Raw" comes
        // back as its two bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.data) << c.legend;
    }
    RegCloseKey(key);
}

TEST_F(Registry, QueryReportsSizesAndShortBuffers)
{
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Kestrun");
    const char16_t text[] = u"handheld";
    // sizeof text writes the NUL as well, 18 bytes in all.
    ASSERT_EQ(RegSetValueExW(key, u"Ident", 0, REG_SZ, Data(text), sizeof text), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null data pointer asks only for the type and the size.
    EXPECT_EQ(RegQueryValueExW(key, u"Ident", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, DWORD(REG_SZ));

    BYTE small[4];
    size = sizeof small;
    // Four bytes cannot hold 18; the call fails with ERROR_MORE_DATA but still reports the full
    // size so the caller can retry.
    EXPECT_EQ(RegQueryValueExW(key, u"Ident", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);

    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, u"IDENT", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS)
        << "names compare without case";
    RegCloseKey(key);

    std::u16string value;
    // The helper matches the key path and value name without case as well.
    EXPECT_TRUE(RegGetString(HKEY_CURRENT_USER, u"software\\KESTRUN", u"ident", value));
    EXPECT_EQ(value, u"handheld");
    HKEY none = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nothing", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    // On failure the out handle stays null.
    EXPECT_EQ(none, nullptr);
}

TEST_F(Registry, CreateReportsDispositionAndMakesEveryLevel)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Creates three levels under HKEY_CLASSES_ROOT in one call, reported as a new key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                              u"CLSID\\{1}\\InprocServer32",
                              0,
                              nullptr,
                              0,
                              KEY_ALL_ACCESS,
                              nullptr,
                              &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    // The lower-case path reaches the same key, so it counts as opened, not created.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CLASSES_ROOT, u"clsid\\{1}", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));

    // A key created below an open handle, and one opened relative to it.
    HKEY child = nullptr, again = nullptr;
    // An open handle serves as the root for a new sub-key, here with access 0.
    ASSERT_EQ(RegCreateKeyExW(key, u"ProgID", 0, nullptr, 0, 0, nullptr, &child, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(key, u"progid", 0, KEY_READ, &again), ERROR_SUCCESS);
    RegCloseKey(again);
    RegCloseKey(child);
    RegCloseKey(key);
    // The store keeps the spelling from the first creation, "CLSID", although later calls used
    // "clsid".
    EXPECT_NE(StoreText("HKEY_CLASSES_ROOT").find("[CLSID\\{1}\\InprocServer32]\n"), std::string::npos);
}

TEST_F(Registry, EnumeratesKeysAndValuesWithTheirOwnCase)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Tessary");
    // Created out of alphabetical order, so the order of the enumeration shows that it sorts the
    // names.
    for (const char16_t* sub : {u"Ports", u"Alpha", u"Zeta"}) {
        HKEY child = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key, sub, 0, nullptr, 0, 0, nullptr, &child, nullptr), ERROR_SUCCESS);
        RegCloseKey(child);
    }
    DWORD one = 1;
    RegSetValueExW(key, u"Version", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), sizeof one);

    std::vector<std::u16string> names;
    // Runs until ERROR_NO_MORE_ITEMS; count goes in as the buffer length and comes back as the
    // name's length without its NUL.
    for (DWORD i = 0;; ++i) {
        WCHAR name[64];
        DWORD count = 64;
        LONG rc = RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(count, WideLength(name));
        names.emplace_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"Ports", u"Zeta"}));

    WCHAR tiny[3];
    DWORD count = 3;
    // Index 1 is "Ports" in sorted order, and room for 3 units cannot take its 5 and the NUL.
    EXPECT_EQ(RegEnumKeyExW(key, 1, tiny, &count, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(count, 6u) << "room for \"Ports\" and its NUL";

    WCHAR valueName[16];
    DWORD nameCount = 16, type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegEnumValueW(key, 0, valueName, &nameCount, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(valueName), u"Version");
    EXPECT_EQ(value, 1u);
    // The previous call overwrote nameCount with the name's length, so it is set back to the
    // buffer size.
    nameCount = 16;
    // The key has one value, so index 1 is already past the end.
    EXPECT_EQ(RegEnumValueW(key, 1, valueName, &nameCount, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(Registry, DeletingAKeyTakesItsSubKeysAndInvalidatesOpenHandles)
{
    // Creating the deeper path first makes its parent exist, so the second call only opens it.
    HKEY deep = Create(HKEY_CLASSES_ROOT, u"Receiver.Receiver\\CLSID");
    HKEY top = Create(HKEY_CLASSES_ROOT, u"Receiver.Receiver");
    const char16_t clsid[] = u"{2}";
    // A null name sets the key's default value.
    ASSERT_EQ(RegSetValueExW(deep, nullptr, 0, REG_SZ, Data(clsid), sizeof clsid), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteValueW(top, u"nothing"), ERROR_FILE_NOT_FOUND);
    // Deleting by the lower-case name removes the key and its CLSID sub-key in one call.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"receiver.receiver"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Receiver.Receiver"), ERROR_FILE_NOT_FOUND);

    DWORD size = 0;
    // Handles opened before the delete answer ERROR_KEY_DELETED, for the sub-key's handle as well
    // as the deleted key's; they are still closed below.
    EXPECT_EQ(RegQueryValueExW(deep, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(top, u"x", 0, REG_SZ, Data(clsid), sizeof clsid), ERROR_KEY_DELETED);
    HKEY again = nullptr;
    EXPECT_EQ(RegCreateKeyExW(top, u"Sub", 0, nullptr, 0, 0, nullptr, &again, nullptr), ERROR_KEY_DELETED);
    // No trace of the removed keys is left in the store file.
    EXPECT_EQ(StoreText("HKEY_CLASSES_ROOT").find("Receiver"), std::string::npos);
    RegCloseKey(deep);
    RegCloseKey(top);

    HKEY key = Create(HKEY_CLASSES_ROOT, u"Copyright");
    ASSERT_EQ(RegSetValueExW(key, u"Ciphertext", 0, REG_SZ, Data(clsid), sizeof clsid), ERROR_SUCCESS);
    // Value names are matched without case when deleting too.
    EXPECT_EQ(RegDeleteValueW(key, u"CIPHERTEXT"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"Ciphertext", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(Registry, AccessAndHandleChecks)
{
    // Creates the key and closes the handle at once, only so that it exists.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Tessary"));
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary", 0, KEY_READ, &reader), ERROR_SUCCESS);
    const char16_t text[] = u"x";
    // A KEY_READ handle refuses value writes, value deletes and new sub-keys.
    EXPECT_EQ(RegSetValueExW(reader, u"v", 0, REG_SZ, Data(text), sizeof text), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);

    HKEY anyAccess = nullptr;  // access 0, as the handheld's callers pass it, reads and writes
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary", 0, 0, &anyAccess), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(anyAccess, u"v", 0, REG_SZ, Data(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(anyAccess);

    // reader was closed above, so a second close and any further use report an invalid handle.
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE) << "closed twice";
    EXPECT_EQ(RegQueryValueExW(reader, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // A root constant can be passed to close without error.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, DamagedLinesAreSkippedAndTheRestIsRead)
{
    // CRLF line ends, a line without '=', a two-digit dword where written ones have eight, hex
    // with an odd digit count, a '%' not followed by two hex digits, a key line without ']', and a
    // last line with no newline.
    ASSERT_EQ(WriteFileAtomically(m_folder.registry() + "/HKEY_LOCAL_MACHINE.reg",
                                  "tessary-registry 1\r\n"
                                  "[Software\\Tessary\\Ports]\r\n"
                                  "COM3=sz:/dev/ttyUSB3\r\n"
                                  "garbage without equals\n"
                                  "Bad=dword:12\n"
                                  "Odd=hex:0\n"
                                  "Pct=sz:%G1\n"
                                  "[unterminated\n"
                                  "COM4=sz:/dev/ttyUSB4"),
              0);
    std::u16string value;
    EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM3", value));
    EXPECT_EQ(value, u"/dev/ttyUSB3");
    EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM4", value))
        << "a value after a bad key line stays with the last good key";
    EXPECT_EQ(value, u"/dev/ttyUSB4");
    // Each damaged value is absent both as a string and as a dword.
    for (const char16_t* bad : {u"Bad", u"Odd", u"Pct"}) {
        DWORD dword = 0;
        EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", bad, value));
        EXPECT_FALSE(RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", bad, dword));
    }
}

TEST_F(Registry, AChangeToADamagedStoreKeepsTheDamagedFileFirst)
{
    const std::string store = m_folder.registry() + "/HKEY_LOCAL_MACHINE.reg";
    const std::string damaged = "tessary-registry 1\n"
                                "[Software\\Tessary]\n"
                                "Kept=sz:kept\n"
                                "\x01\x02 binary junk \xff\n"
                                "Other=dword:0000000b\n";
    // The control bytes form one bad line between two good values.
    ASSERT_EQ(WriteFileAtomically(store, damaged), 0);
    std::u16string value;
    ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"Kept", value));
    EXPECT_FALSE(FileExists(store + ".bad")) << "reading changes nothing";

    // Every kind of change first keeps the file as read.
    const struct {
        const char* legend;
        std::function<LONG()> change;
    } changes[] = {
        {"set", [] { return RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"New", u"new"); }},
        {"delete value",
         [] {
             HKEY key = nullptr;
             RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary", 0, 0, &key);
             const LONG rc = RegDeleteValueW(key, u"Other");
             RegCloseKey(key);
             return rc;
         }},
        {"create key",
         [] {
             HKEY key = nullptr;
             const LONG rc = RegCreateKeyExW(
                 HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Sub", 0, nullptr, 0, 0, nullptr, &key, nullptr);
             RegCloseKey(key);
             return rc;
         }},
    };
    for (const auto& c : changes) {
        // Each change starts from the damaged file with no earlier copy, so each kind of change
        // must make the .bad copy by itself.
        ASSERT_EQ(WriteFileAtomically(store, damaged), 0);
        ::unlink((store + ".bad").c_str());
        EXPECT_EQ(c.change(), ERROR_SUCCESS) << c.legend;
        std::string copy;
        // The copy holds the file byte for byte as it was before the change.
        EXPECT_EQ(ReadWholeFile(store + ".bad", copy), 0) << c.legend;
        EXPECT_EQ(copy, damaged) << c.legend;
        // The good value survives the rewrite while the junk line is gone.
        EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"Kept", value)) << c.legend;
        EXPECT_EQ(value, u"kept") << c.legend;
        EXPECT_EQ(StoreText().find("junk"), std::string::npos) << c.legend;
    }

    // A sound store is rewritten without a copy.
    ::unlink((store + ".bad").c_str());
    // The store is now the rewritten, sound one, so this change must leave no .bad copy.
    EXPECT_EQ(RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"More", u"more"), ERROR_SUCCESS);
    EXPECT_FALSE(FileExists(store + ".bad"));
}

TEST_F(Registry, AStoreThatCannotBeReadIsNeverWrittenOver)
{
    // A folder where the store file belongs: it opens but does not read.
    const std::string store = m_folder.registry() + "/HKEY_LOCAL_MACHINE.reg";
    // Making store/inside leaves a folder under the store file's name.
    ASSERT_EQ(MakeDirectories(store + "/inside"), 0);
    EXPECT_NE(RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"New", u"new"), ERROR_SUCCESS);
    // The refused write left the folder and its content in place.
    EXPECT_TRUE(FileExists(store + "/inside"));
}

// A store file that is not a regular file within its bound is a store that
// cannot be read: reading it finds nothing, a change to it is refused and it
// stays as it is; nothing waits on it, so the folder lock is given back at
// once and the other stores go on working.
TEST_F(Registry, AStoreThatIsNotARegularFileIsNeitherWaitedForNorWrittenOver)
{
    using tessary::test::FileKind;
    const std::string store = m_folder.registry() + "/HKEY_LOCAL_MACHINE.reg";
    const std::string good = "tessary-registry 1\n[Software\\Tessary]\nKept=sz:kept\n";
    for (const auto& c : tessary::test::kFileKinds) {
        SCOPED_TRACE(c.legend);
        // Recreated each round, before a file of that round's kind is put at the store path.
        ASSERT_EQ(MakeDirectories(m_folder.registry()), 0);
        // Only a good regular file may be read and changed; every other kind must fail both, while
        // HKEY_CURRENT_USER keeps working.
        const bool sound = c.kind == FileKind::Good;
        // Returns 0, or the number of the step that went wrong, so a failure tells which step it
        // was.
        const auto reading = [&] {
            std::u16string value;
            if (RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"Kept", value) != sound)
                return 1;
            const LONG put = RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"New", u"new");
            if ((put == ERROR_SUCCESS) != sound)
                return 2;
            // Another store of the same folder, under the same lock.
            if (RegPutString(HKEY_CURRENT_USER, u"Software\\Tessary", u"Other", u"other") != ERROR_SUCCESS)
                return 3;
            return RegGetString(HKEY_CURRENT_USER, u"Software\\Tessary", u"Other", value) && value == u"other" ? 0 : 4;
        };
        // size_t{16} << 20 is 16777216, a 16 MiB bound.
        EXPECT_EQ(tessary::test::RunOnFileKind(c.kind, store, good, size_t{16} << 20, reading), 0);
        EXPECT_FALSE(FileExists(store + ".bad")) << "nothing damaged was read, so nothing is kept";
        // The kind decides the removal: rmdir for a folder, unlink for the rest.
        if (c.kind == FileKind::Folder)
            ::rmdir(store.c_str());
        else
            ::unlink(store.c_str());
    }
}

TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnother)
{
    // The child writes and exits; the parent, after waiting for it, reads through the store.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LONG rc = RegPutString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM9", u"/dev/pts/7");
        // _exit skips the atexit handlers and destructors inherited from the test program; the
        // exit status carries the write's result.
        _exit(rc == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::u16string value;
    ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM9", value));
    EXPECT_EQ(value, u"/dev/pts/7");

    // And the other way round, with the key handle opened before the change.
    HKEY key = nullptr;
    // This handle is opened before the parent's write and stays open while the child reads.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegPutDword(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"Baud", 115200), ERROR_SUCCESS);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DWORD baud = 0;
        bool ok = RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"Baud", baud) && baud == 115200;
        _exit(ok ? 0 : 1);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RegCloseKey(key);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    // Each child writes 40 values under names of its own, P0_0 to P0_39 and P1_0 to P1_39; a
    // rewrite by one process that dropped the other's new lines would leave some missing.
    constexpr int kValues = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i)
                ok = ok && RegPutDword(HKEY_LOCAL_MACHINE,
                                       u"Software\\Shared",
                                       FormatWide("P%d_%d", c, i),
                                       static_cast<DWORD>(i)) == ERROR_SUCCESS;
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kValues; ++i) {
            // 999 stays if the read fails.
            DWORD value = 999;
            EXPECT_TRUE(RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Shared", FormatWide("P%d_%d", c, i), value))
                << c << " " << i;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
}

TEST_F(Registry, WriterKilledMidWayLeavesAWholeStore)
{
    // The writer replaces a large value over and over; whenever it is
    // killed, the store holds one complete generation of it.
    constexpr size_t kPayload = 200000;
    ASSERT_EQ(RegPutDword(HKEY_LOCAL_MACHINE, u"Software\\Load", u"Generation", 0), ERROR_SUCCESS);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Loops until killed, counting generations from 1.
        for (DWORD generation = 1;; ++generation) {
            // The letter steps through a to z by generation, so consecutive generations differ.
            std::u16string payload(kPayload, static_cast<char16_t>(u'a' + generation % 26));
            HKEY key = nullptr;
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Load", 0, nullptr, 0, 0, nullptr, &key, nullptr);
            std::string data;
            // ASCII letters in UTF-16LE: the char, then a zero byte.
            for (char16_t c : payload)
                data += {static_cast<char>(c), 0};
            data += {0, 0};
            // Both values in one write would be ideal; here the generation
            // follows the payload, so it is never ahead of it.
            RegSetValueExW(key,
                           u"Payload",
                           0,
                           REG_SZ,
                           reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
            RegSetValueExW(
                key, u"Generation", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&generation), sizeof generation);
            RegCloseKey(key);
        }
    }
    DWORD generation = 0;
    // Waits up to 30 s for generation 3, so several complete rewrites have finished before the
    // kill.
    tessary::test::WaitFor(
        [&] {
            RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Load", u"Generation", generation);
            return generation >= 3;
        },
        std::chrono::seconds(30));
    // SIGKILL lands at any point, possibly during a store write, and gives the child no chance to
    // finish.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GE(generation, 3u) << "the writer made no progress";

    std::string text = StoreText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the store ends with a whole line";
    std::u16string payload;
    ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Load", u"Payload", payload));
    ASSERT_EQ(payload.size(), kPayload);
    EXPECT_EQ(payload.find_first_not_of(payload[0]), std::u16string::npos) << "one generation only";
    ASSERT_TRUE(RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Load", u"Generation", generation));
    // The payload is written before the generation that names it, so it may be one ahead:
    // generation 5 allows 'f' or 'g'.
    EXPECT_TRUE(payload[0] == u'a' + generation % 26 || payload[0] == u'a' + (generation + 1) % 26);
}

namespace {
// Runs the registry tool beside this test program; its exit status, or -1.
int RunRegtool(std::vector<std::string> args)
{
    // The tool is looked up in the folder of the running test program.
    std::string tool = ProgramFolder() + "/regtool";
    args.insert(args.begin(), tool);
    // argv points into args' own strings, which outlive the spawn, and ends with the null
    // posix_spawn needs.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // environ hands over this process's environment, so the tool sees the same variables as the
    // component here.
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal also gives -1, like a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST_F(Registry, CommandLineToolSetsWhatTheComponentReads)
{
    // Skips rather than fails when the tool is absent.
    if (access((ProgramFolder() + "/regtool").c_str(), X_OK) != 0)
        GTEST_SKIP() << "regtool is not built beside the tests";
    // Short root names are accepted with '/' or '\\' as separators.
    EXPECT_EQ(RunRegtool({"set", "HKLM/Software/Tessary/Ports", "COM1", "sz", "/dev/ttyUSB0"}), 0);
    EXPECT_EQ(RunRegtool({"set", "HKCU\\Software\\Kestrun", "Ident", "sz", "\xE6\x89\x8B"}), 0);
    // "0x2a" is read as hex, 42.
    EXPECT_EQ(RunRegtool({"set", "HKLM/Software/Tessary", "Model", "dword", "0x2a"}), 0);
    EXPECT_EQ(RunRegtool({"set", "HKLM/Software/Tessary", "Blob", "hex", "01,ff"}), 0);
    // Exit 2 marks refused input: a negative dword, then an unknown root.
    EXPECT_EQ(RunRegtool({"set", "HKLM/Software/Tessary", "Bad", "dword", "-1"}), 2);
    EXPECT_EQ(RunRegtool({"set", "HKXX/Software", "A", "sz", "b"}), 2);

    std::u16string text;
    ASSERT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM1", text));
    EXPECT_EQ(text, u"/dev/ttyUSB0");
    ASSERT_TRUE(RegGetString(HKEY_CURRENT_USER, u"Software\\Kestrun", u"Ident", text));
    EXPECT_EQ(text, u"\u624B") << "UTF-8 on the command line, UTF-16 in the component";
    DWORD model = 0;
    ASSERT_TRUE(RegGetDword(HKEY_LOCAL_MACHINE, u"Software\\Tessary", u"Model", model));
    EXPECT_EQ(model, 42u);
    EXPECT_NE(StoreText().find("\nBlob=hex:01,ff\n"), std::string::npos);

    EXPECT_EQ(RunRegtool({"get", "HKLM/Software/Tessary/Ports", "COM1"}), 0);
    EXPECT_EQ(RunRegtool({"delete", "HKLM/Software/Tessary/Ports", "COM1"}), 0);
    // Exit 1 once the value no longer exists.
    EXPECT_EQ(RunRegtool({"get", "HKLM/Software/Tessary/Ports", "COM1"}), 1);
    // Without a value name, delete removes the key along with its Ports sub-key.
    EXPECT_EQ(RunRegtool({"delete", "HKLM/Software/Tessary"}), 0);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryFolderChoice, FollowsTheEnvironment)
{
    struct Case {
        const char* legend;
        const char* registry;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"explicit folder wins", "/tmp/r", "/x", "/h", "/tmp/r"},
        {"XDG config folder", nullptr, "/x", "/h", "/x/tessary/registry"},
        {"relative XDG is ignored", nullptr, "rel", "/h", "/h/.config/tessary/registry"},
        {"home folder", nullptr, nullptr, "/h", "/h/.config/tessary/registry"},
    };
    tessary::test::ScopedEnv registry("TESSARY_REGISTRY", ""), xdg("XDG_CONFIG_HOME", ""), home("HOME", "");
    for (const auto& c : cases) {
        // A null field means the variable is unset for that case.
        c.registry ? setenv("TESSARY_REGISTRY", c.registry, 1) : unsetenv("TESSARY_REGISTRY");
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        // HOME is set in every case.
        setenv("HOME", c.home, 1);
        // TESSARY_REGISTRY is used as given; otherwise an absolute XDG_CONFIG_HOME plus
        // tessary/registry; otherwise HOME plus .config/tessary/registry, which is what "rel"
        // falls back to.
        EXPECT_EQ(RegistryFolder(), c.expected) << c.legend;
    }
}
