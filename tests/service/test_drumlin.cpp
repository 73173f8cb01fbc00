// The component's resource library: loading by bare name (beside the
// module, then the standard library path, never the current directory),
// its string table, and the texts of statuses and error codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dialog_resource.h"
#include "platform/folders.h"
#include "platform/library.h"
#include "platform/winerror.h"
#include "service/ReceiverTexts.h"
#include "service/ResourceLibrary.h"
#include "tests/platform/temp_folder.h"

namespace {

// Texts checked by hand against the table the library is written from.
struct KnownText {
    const char* legend;
    UINT id;
    const char16_t* text;
};

const KnownText kKnownTexts[] = {
    {"status CalculatingPositions", 104, u"正在计算位置"},
    {"status SimulationFromFile", 109, u"文件模拟"},
    {"quality Fix", 116, u"固定"},
    {"DGPS operating", 120, u"差分工作中"},
    {"NetError", 130, u"网络错误"},
    {"progress text with its count", 131, u"已接收差分数据：%d字节"},
    {"DeviceTypeError", 137, u"设备类型错误"},
};

class DrumlinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The Windows name maps to libdrumlin.so, looked for beside the test program first, by the
        // rules LibraryCandidates shows below. A failed load stops each test here.
        m_library = LoadLibraryW(u"Drumlin.dll");
        ASSERT_NE(m_library, nullptr) << "libdrumlin.so beside the test program";
    }
    void TearDown() override
    {
        // Guards TearDown when SetUp's load failed.
        if (m_library)
            FreeLibrary(m_library);
    }
    HMODULE m_library = nullptr;
};

TEST_F(DrumlinTest, EveryIdOfTheTableHasItsText)
{
    // Every id from 101 to 137 has a text, so the table has no gaps in that range.
    for (UINT id = 101; id <= 137; ++id)
        EXPECT_FALSE(tessary::LoadResourceString(m_library, id).empty()) << "string " << id;
    for (const KnownText& known : kKnownTexts)
        EXPECT_EQ(tessary::LoadResourceString(m_library, known.id), known.text) << known.legend;
}

TEST_F(DrumlinTest, UnknownIdGivesEmptyText)
{
    // Ids outside 101 to 137, down to 0 and up to the largest UINT, give empty text.
    for (UINT id : {0u, 100u, 138u, 165u, 0xFFFFFFFFu})
        EXPECT_TRUE(tessary::LoadResourceString(m_library, id).empty()) << "string " << id;
    // The buffer starts with 'x' so the check shows that a failed LoadStringW still writes a
    // terminator at buffer[0].
    WCHAR buffer[8] = {u'x', u'x'};
    EXPECT_EQ(LoadStringW(m_library, 100, buffer, 8), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(DrumlinTest, LoadStringCutsToTheBufferAndHandsOutTheTextInPlace)
{
    WCHAR buffer[3] = {};
    // A three-unit buffer holds two units and the NUL; the result counts the two units copied.
    EXPECT_EQ(LoadStringW(m_library, 130, buffer, 3), 2);  // "网络错误" cut to 2 units + NUL
    EXPECT_EQ(std::u16string(buffer), u"网络");

    const WCHAR* text = nullptr;
    // With a size of 0, the buffer argument receives a pointer to the text inside the library, and
    // the result is its full length, 4. The text is read with that length rather than up to a
    // terminator.
    EXPECT_EQ(LoadStringW(m_library, 130, reinterpret_cast<LPWSTR>(&text), 0), 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 4), u"网络错误");
}

TEST_F(DrumlinTest, ExportsItsTableByName)
{
    // The table's export is found by its name; an unknown name gives nullptr and sets the last
    // error.
    EXPECT_NE(GetProcAddress(m_library, TESSARY_STRING_TABLE_EXPORT), nullptr);
    EXPECT_EQ(GetProcAddress(m_library, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST(LibraryLoading, MissingLibraryFailsAndResourceLibraryStaysEmpty)
{
    // A missing library fails with ERROR_MOD_NOT_FOUND; ResourceLibrary then has no instance and
    // every string is empty.
    EXPECT_EQ(LoadLibraryW(u"NoSuchResources.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // What object creation sees without the resource library.
    ResourceLibrary resources;
    EXPECT_FALSE(resources.Load(u"NoSuchResources.dll"));
    EXPECT_EQ(resources.Instance(), nullptr);
    EXPECT_TRUE(resources.String(101).empty());
    // A null name is refused.
    EXPECT_FALSE(resources.Load(nullptr));
}

TEST(LibraryLoading, ResourceLibraryLoadsOnceAndServesItsTexts)
{
    ResourceLibrary resources;
    // Load with no name loads the component's default library.
    ASSERT_TRUE(resources.Load());
    HINSTANCE first = resources.Instance();
    ASSERT_NE(first, nullptr);
    // Once loaded, a later Load returns true and keeps the first instance, even for a name that
    // does not exist.
    EXPECT_TRUE(resources.Load(u"NoSuchResources.dll"));  // already loaded: kept
    EXPECT_EQ(resources.Instance(), first);
    EXPECT_EQ(resources.String(137), u"设备类型错误");
    // 99 lies below the table's range.
    EXPECT_TRUE(resources.String(99).empty());
}

TEST(LibraryLoading, CandidatesFollowTheNamingRules)
{
    const std::string own = tessary::ProgramFolder();  // the test program holds this code
    struct Row {
        const char* legend;
        std::u16string name;
        std::vector<std::string> expected;
    } rows[] = {
        {"bare Windows name", u"Drumlin.dll", {own + "/libdrumlin.so", "libdrumlin.so"}},
        {"upper-case extension", u"DRUMLIN.DLL", {own + "/libdrumlin.so", "libdrumlin.so"}},
        {"folder with backslashes", u"\\opt\\app\\Drumlin.dll", {"/opt/app/libdrumlin.so"}},
        {"shared-library path as it stands", u"/opt/app/libx.so", {"/opt/app/libx.so"}},
        {"bare shared-library name", u"libx.so", {own + "/libx.so", "libx.so"}},
        {"empty", u"", {}},
    };
    // Traced: a name ending in .dll, in any case, becomes lib plus the lower-case stem plus .so. A
    // bare name gives two candidates: the program folder first, then the bare name for the
    // standard search. A name with a folder gives only that path, with backslashes turned to
    // slashes. An .so path stands as given, and an empty name gives none.
    for (const Row& row : rows)
        EXPECT_EQ(tessary::LibraryCandidates(row.name), row.expected) << row.legend;
}

// A library that lies only in the current directory is not found by its
// bare name; by its full path it is.
TEST(LibraryLoading, CurrentDirectoryIsNeverSearched)
{
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // The lib-prefixed copy is the file that the bare name DrumlinProbe.dll maps to.
    const std::string copy = folder.path() + "/libdrumlinprobe.so";
    std::filesystem::copy_file(tessary::ProgramFolder() + "/libdrumlin.so", copy);

    char previous[PATH_MAX] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The copy now lies in the current directory only, yet the bare name must still fail.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    HMODULE bare = LoadLibraryW(u"DrumlinProbe.dll");
    HMODULE dotted = LoadLibraryW(u"./DrumlinProbe.dll");  // an explicit folder is honoured
    // The working directory is restored before any check, so a failing check cannot leave the
    // process in the temporary folder.
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(bare, nullptr);
    EXPECT_NE(dotted, nullptr);
    if (dotted)
        FreeLibrary(dotted);
    // Widens each byte of the path to one UTF-16 unit.
    const std::u16string full = u"" + std::u16string(copy.begin(), copy.end());
    HMODULE byPath = LoadLibraryW(full.c_str());
    ASSERT_NE(byPath, nullptr);
    // The copy loaded by full path serves the same string table.
    EXPECT_EQ(tessary::LoadResourceString(byPath, 133), u"GPS未连接");
    FreeLibrary(byPath);
}

// Texts of the receiver through the component's resource instance.
class ReceiverTextsTest : public testing::Test {
protected:
    // Loads the shared Component instance once for the suite; every test then reads its texts
    // through it.
    static void SetUpTestSuite() { ASSERT_TRUE(ResourceLibrary::Component().Load()); }
    static std::u16string Text(UINT id) { return ResourceLibrary::Component().String(id); }
};

TEST_F(ReceiverTextsTest, ErrorCodesMapToTheirStrings)
{
    const struct {
        int32_t code;
        UINT id;  // 0: empty text
    } rows[] = {
        {InvalidServerIP, 121},
        {InvalidServerPort, 122},
        {InvalidMountpoint, 125},
        {InvalidUserID, 126},
        {InvalidPassword, 127},
        {CreateNetFailed, 123},
        {GetMountpointsFailed, 124},
        {LoadFailed, 128},
        {QIROLoadFailed, 128},
        {TCPDirectLoadFailed, 128},
        {LoadSuccess, 129},
        {QIROLoadSuccess, 129},
        {TCPDirectLoadSuccess, 129},
        {NetError, 130},
        {QIRONetError, 130},
        {TCPDirectNetError, 130},
        {UpdataData, 131},
        {QIROUpdataData, 131},
        {TCPDirectUpdataData, 131},
        {CreateThreadFailed, 132},
        {QIROCreateThreadFailed, 132},
        {TCPDirectCreateThreadFailed, 132},
        {GPSDisconnected, 133},
        {InternetDGSPSourceNoSelected, 134},
        {NoDGPSSourceSelected, 136},
        {DeviceTypeError, 137},
        {26, 0},
        {ErrorCodeSuccess, 0},
        {28, 0},
        {-1, 0},
    };
    // The QIRO and TCPDirect variants share the plain code's text; 26, 28, -1 and ErrorCodeSuccess
    // have none.
    for (const auto& row : rows) {
        // Starting from "old" shows that GetErrorCodeString replaces the text, clearing it for
        // codes with no string.
        std::u16string text = u"old";
        GetErrorCodeString(text, row.code);
        EXPECT_EQ(ErrorCodeStringId(row.code), row.id) << "code " << row.code;
        EXPECT_EQ(text, row.id ? Text(row.id) : std::u16string()) << "code " << row.code;
        EXPECT_EQ(text.empty(), row.id == 0) << "code " << row.code;
    }
    std::u16string text;
    GetErrorCodeString(text, NetError);
    EXPECT_EQ(text, u"网络错误");
}

TEST_F(ReceiverTextsTest, StatusesMapToTheirStrings)
{
    // GPS status 4 maps to 109 and statuses 5 to 8 map to 105 to 108, so the ids do not follow the
    // status order.
    const UINT gps[] = {101, 102, 103, 104, 109, 105, 106, 107, 108};
    for (int32_t status = 0; status < 9; ++status)
        EXPECT_EQ(GPSStatusText(status), Text(gps[status])) << "GPS status " << status;
    EXPECT_EQ(GPSStatusText(HighHDOP), u"HDOP超限");
    // Status 9 and -1 give empty text.
    EXPECT_TRUE(GPSStatusText(9).empty());
    EXPECT_TRUE(GPSStatusText(-1).empty());

    EXPECT_EQ(DGPSStatusText(NoDGPSSource), Text(117));
    EXPECT_EQ(DGPSStatusText(DGPSOperating), Text(120));
    EXPECT_EQ(DGPSStatusText(DGPSNotOperating), Text(119));
    // DGPS status 3 has no text.
    EXPECT_TRUE(DGPSStatusText(3).empty());
}

TEST_F(ReceiverTextsTest, PositionTypesMapToQualityIndicators)
{
    const struct {
        DWORD posType;
        ReceiverQualityIndicator indicator;
        UINT id;  // 0: empty text
    } rows[] = {
        {0, Unknow, 110},
        {1, Unknow, 0},
        {2, Unknow, 0},
        {3, SearchSat, 111},
        {4, Single, 112},
        {5, Floating, 113},
        {6, Floating, 113},
        {7, Waas, 114},
        {8, Unknow, 0},
        {9, Unknow, 0},
        {10, Dif, 115},
        {11, Fix, 116},
        {12, Unknow, 0},
        {0xFFFFFFFFu, Unknow, 0},
    };
    // Types 1, 2, 8, 9, 12 and 0xFFFFFFFF give Unknow with empty text, while 0 gives Unknow with
    // text 110. Types 5 and 6 both give Floating.
    for (const auto& row : rows) {
        // Starting from "old" shows the text is cleared for types with no string.
        std::u16string text = u"old";
        EXPECT_EQ(PosTypeToQualityIndicator(row.posType, text), row.indicator) << "type " << row.posType;
        EXPECT_EQ(text, row.id ? Text(row.id) : std::u16string()) << "type " << row.posType;
    }
}

}  // namespace

TEST_F(DrumlinTest, ReceiverPropertyTemplateHoldsItsControls)
{
    // The dialog table is fetched through its exported name and called with a dialog id; an
    // unknown id gives nullptr.
    auto table = reinterpret_cast<DialogTableFunction>(GetProcAddress(m_library, TESSARY_DIALOG_TABLE_EXPORT));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table(4242), nullptr);
    const DialogResource* dialog = table(109);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->id, 109u);
    EXPECT_EQ(std::u16string(dialog->caption), u"接收机属性");
    // The controls the dialog attaches, with their kinds.
    const struct {
        INT id;
        UINT kind;
        const char16_t* text;
    } expected[] = {{1076, DIALOG_DROPDOWNLIST, u""},
                    {1077, DIALOG_DROPDOWNLIST, u""},
                    {1078, DIALOG_EDIT, u""},
                    {1079, DIALOG_EDIT, u""},
                    {1080, DIALOG_EDIT, u""},
                    {1081, DIALOG_EDIT, u""},
                    {1, DIALOG_DEFPUSHBUTTON, u"确定"},
                    {2, DIALOG_PUSHBUTTON, u"取消"}};
    for (const auto& e : expected) {
        const DialogItemResource* found = nullptr;
        // A linear search; with repeated ids the last match wins.
        for (UINT i = 0; i < dialog->count; ++i)
            if (dialog->items[i].id == e.id)
                found = &dialog->items[i];
        ASSERT_NE(found, nullptr) << e.id;
        EXPECT_EQ(found->kind, e.kind) << e.id;
        EXPECT_EQ(std::u16string(found->text), e.text) << e.id;
        // Inside the dialog and not empty.
        EXPECT_GT(found->cx, 0);
        EXPECT_GT(found->cy, 0);
        EXPECT_LE(found->x + found->cx, dialog->cx) << e.id;
        EXPECT_LE(found->y + found->cy, dialog->cy) << e.id;
    }
    // Every field has its label on its row, left of it.
    for (INT id = 1076; id <= 1081; ++id) {
        const DialogItemResource* field = nullptr;
        const DialogItemResource* label = nullptr;
        for (UINT i = 0; i < dialog->count; ++i) {
            const DialogItemResource& item = dialog->items[i];
            if (item.id == id)
                field = &item;
            // The label is the last static item before the field in item order; once the field is
            // found, later statics are ignored.
            if (field == nullptr && item.kind == DIALOG_STATIC)
                label = &item;
        }
        ASSERT_NE(label, nullptr) << id;
        // label->x + label->cx < field->x + 1 means the label ends at or before the field's left
        // edge.
        EXPECT_LT(label->x + label->cx, field->x + 1) << id;
        // The two share a row when their tops differ by less than the field's height.
        EXPECT_LT(std::abs(label->y - field->y), field->cy) << id;
    }
}
