// The main() of the test programs on Qt's offscreen platform (no display
// needed), built once as tessary_ui_test_main (tests/support): one
// QApplication for the whole run, made on the main thread, which is the
// interface thread. The language is Chinese, so the programs' built-in
// texts are in use unless a test loads a translation itself, whatever the
// caller's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/UiThread.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    // Qt's painting threads end after the application object: each frees
    // its own records as it ends, which the leak check must not come before.
    if (!tessary::ui::WaitForQtWorkersToEnd(10000))
        std::fprintf(stderr, "Qt's pool threads still run at the end of the program\n");
    return result;
}
