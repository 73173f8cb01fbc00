// The component's dialog library: found by name beside the component, its
// entries by name, refusing without a Qt application or off its thread; and
// message boxes shown from a loaded library reach the test's recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "dialog_test_app.h"
#include "platform/folders.h"
#include "platform/library.h"
#include "platform/text.h"
#include "platform/ui/MessageBox.h"
#include "service/DialogLibrary.h"

namespace {

using CanShowFunction = int (*)();
constexpr const char* kCanShow = "CanShowComponentDialog";

}  // namespace

TEST(DialogLibrary, LoadsTheLibraryBesideTheComponentAndFindsEntriesByName)
{
    DialogLibrary& component = DialogLibrary::Component();
    EXPECT_TRUE(std::filesystem::equivalent(component.Path(), ROVINA_DIALOG_LIBRARY)) << component.Path();
    EXPECT_NE(component.Find(kCanShow), nullptr);
    EXPECT_EQ(component.Find("NoSuchDialog"), nullptr);
    EXPECT_EQ(component.Find(nullptr), nullptr);
}

TEST(DialogLibrary, MissingLibraryGivesNoEntry)
{
    DialogLibrary missing(tessary::FolderOf(ROVINA_DIALOG_LIBRARY) + "/no-such-folder/librovinadlg.so");
    EXPECT_EQ(missing.Find(kCanShow), nullptr);
    EXPECT_EQ(missing.Find(kCanShow), nullptr) << "a second call tries again and still finds nothing";
    DialogLibrary empty("");
    EXPECT_EQ(empty.Find(kCanShow), nullptr);
}

TEST(DialogLibrary, RefusesWithoutAQtApplication)
{
    auto canShow = DialogLibrary::Component().Entry<CanShowFunction>(kCanShow);
    ASSERT_NE(canShow, nullptr);
    EXPECT_EQ(canShow(), 0);
}

TEST(DialogLibrary, ShowsOnlyOnTheApplicationsThread)
{
    TestApplication app;
    auto canShow = DialogLibrary::Component().Entry<CanShowFunction>(kCanShow);
    ASSERT_NE(canShow, nullptr);
    EXPECT_EQ(canShow(), 1);
    auto other = std::async(std::launch::async, [canShow] { return canShow(); });
    EXPECT_EQ(other.get(), 0);
}

TEST(DialogLibrary, MessageBoxesOfALoadedLibraryReachTheProgramsRecorder)
{
    TestApplication app;
    HMODULE probe = LoadLibraryW(tessary::Utf8ToUtf16(DIALOG_PROBE_LIBRARY).c_str());
    ASSERT_NE(probe, nullptr);
    using ProbeFunction = int (*)(const char16_t*, const char16_t*);
    auto show = reinterpret_cast<ProbeFunction>(GetProcAddress(probe, "ProbeMessageBox"));
    ASSERT_NE(show, nullptr);
    {
        tessary::ui::ScopedMessageBoxRecorder recorder(2);
        EXPECT_EQ(show(u"port busy", u""), 2) << "the recorder chose Cancel";
        ASSERT_EQ(recorder.Calls().size(), 1u);
        EXPECT_EQ(recorder.Calls()[0].text, u"port busy");
        EXPECT_EQ(recorder.Calls()[0].caption, u"提示");
    }
    FreeLibrary(probe);
}
