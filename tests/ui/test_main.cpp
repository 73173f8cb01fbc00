// The main() of the test programs on Qt's offscreen platform (no display
// needed), built once as tessary_ui_test_main (tests/support): one
// QApplication for the whole run, made on the main thread, which is the
// interface thread. The language is Chinese, so the programs' built-in
// texts are in use unless a test loads a translation itself, whatever the
// caller's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
