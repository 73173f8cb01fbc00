// Test main of the user-interface tests: one QApplication on the offscreen
// platform for the whole run, created on the main thread (the UI thread).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Built-in texts unless a test loads a translation itself.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
