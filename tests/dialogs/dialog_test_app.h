// A Qt application for one test, on the offscreen platform. The test
// program itself has none, so cases without it see what a console client of
// the component sees.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <memory>

class TestApplication {
public:
    TestApplication()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }

private:
    int m_argc = 1;
    char m_name[16] = "test_dialogs";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
