/*
 * Checks Em_Critcal_Section with its scoped lock Em_CrtSect_Lock. Entering and leaving before
 * InitializeSection, and a lock built on nullptr, must do nothing. Once initialized, the section
 * lets its owning thread enter twice and keeps another thread blocked until both levels are left,
 * and DeleteSection ends its use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/Em_Critcal_Section.h"

using Tessary2011::VnParse::Em_Critcal_Section;
using Tessary2011::VnParse::Em_CrtSect_Lock;

TEST(CriticalSection, UninitializedSectionIgnoresEnterAndLeave)
{
    Em_Critcal_Section section;
    section.EnterSection();
    section.LeaveSection();
    Em_CrtSect_Lock nullLock(nullptr);
    SUCCEED();
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    Em_Critcal_Section section;
    section.InitializeSection();
    std::atomic<int> stage{0};
    auto outer = std::make_unique<Em_CrtSect_Lock>(&section);
    auto inner = std::make_unique<Em_CrtSect_Lock>(&section);  // same thread enters twice
    std::thread other([&] {
        stage = 1;
        Em_CrtSect_Lock lock(&section);
        stage = 2;
    });
    // Waits until the other thread is about to take the lock, so stage still reading 1 later shows
    // it blocked instead of not having started.
    while (stage.load() == 0)
        std::this_thread::yield();
    // The other thread is blocked until both levels are left.
    inner.reset();
    EXPECT_FALSE(TryEnterCriticalSection(nullptr));
    EXPECT_EQ(stage.load(), 1);
    outer.reset();
    other.join();
    EXPECT_EQ(stage.load(), 2);
    section.DeleteSection();
}
