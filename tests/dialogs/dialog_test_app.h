// A Qt application for one test, on the offscreen platform. The test
// program itself has none, so cases without it see what a console client of
// the component sees. Qt's painting threads end after the application
// object, each freeing its own records as it ends: the test ends after them.
#pragma once

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/UiThread.h"

class TestApplication {
public:
    TestApplication()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    ~TestApplication()
    {
        m_app.reset();
        if (!tessary::ui::WaitForQtWorkersToEnd(10000))
            std::fprintf(stderr, "Qt's pool threads still run after the test's application\n");
    }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

private:
    int m_argc = 1;
    char m_name[16] = "test_dialogs";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
