// A stand-in `nmcli` for tests: a small shell script written into a
// temporary folder that is put first on PATH while the object lives. It
// writes each call's arguments to a file (one call a line, arguments joined
// by blanks) and answers from files the test sets:
//   general     nmcli -t -f STATE,CONNECTIVITY general
//   connections nmcli -t -f NAME,UUID,TYPE,AUTOCONNECT,STATE connection show
//   up-<uuid>   nmcli --wait <s> connection up uuid <uuid>
//   down-<uuid> nmcli connection down uuid <uuid>
// each as <name>.out (what it prints) and <name>.rc (its exit status, 0
// when missing). Any other call exits with status 2. An up call can also
// change what the list shows afterwards (up-<uuid>.then replaces
// connections.out), as NetworkManager goes on with an activation that nmcli
// stopped waiting for.
//
// Without NetworkManager: Absent() removes the script and leaves only the
// empty folder on PATH, so no nmcli of the host is found either.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"

class FakeNmcli {
public:
    FakeNmcli() : m_folder("fake-nmcli")
    {
        const char* path = std::getenv("PATH");
        m_hadPath = path != nullptr;
        m_savedPath = path ? path : "";
        const std::string d = m_folder.path();
        std::ofstream script(Program());
        script << "#!/bin/sh\n"
                  "d='"
               << d
               << "'\n"
                  "printf '%s\\n' \"$*\" >> \"$d/calls\"\n"
                  "case \"$*\" in\n"
                  "'-t -f STATE,CONNECTIVITY general') f=general ;;\n"
                  "'-t -f NAME,UUID,TYPE,AUTOCONNECT,STATE connection show') f=connections ;;\n"
                  "'--wait '*' connection up uuid '*) f=\"up-$6\" ;;\n"
                  "'connection down uuid '*) f=\"down-$4\" ;;\n"
                  "*) exit 2 ;;\n"
                  "esac\n"
                  "if [ -f \"$d/$f.then\" ]; then cp \"$d/$f.then\" \"$d/connections.out\"; fi\n"
                  "if [ -f \"$d/$f.out\" ]; then cat \"$d/$f.out\"; fi\n"
                  "if [ -f \"$d/$f.rc\" ]; then exit \"$(cat \"$d/$f.rc\")\"; fi\n"
                  "exit 0\n";
        script.close();
        m_ready = ::chmod(Program().c_str(), 0755) == 0;
        ::setenv("PATH", (d + ":" + m_savedPath).c_str(), 1);
    }
    ~FakeNmcli()
    {
        if (m_hadPath)
            ::setenv("PATH", m_savedPath.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    FakeNmcli(const FakeNmcli&) = delete;
    FakeNmcli& operator=(const FakeNmcli&) = delete;

    bool Ready() const { return m_ready && !m_folder.path().empty(); }
    std::string Folder() const { return m_folder.path(); }
    std::string Program() const { return m_folder.file("nmcli"); }

    // What one kind of call prints and its exit status.
    void Answer(const std::string& name, const std::string& output, int status = 0)
    {
        std::ofstream(m_folder.file(name + ".out")) << output;
        std::ofstream(m_folder.file(name + ".rc")) << status;
    }
    void General(const std::string& output, int status = 0) { Answer("general", output, status); }
    void Connections(const std::string& output, int status = 0) { Answer("connections", output, status); }
    void UpStatus(const std::string& uuid, int status) { Answer("up-" + uuid, "", status); }
    // What the list shows once the profile has been asked to come up.
    void AfterUp(const std::string& uuid, const std::string& connections)
    {
        std::ofstream(m_folder.file("up-" + uuid + ".then")) << connections;
    }

    // No NetworkManager at all: no nmcli anywhere on PATH.
    void Absent()
    {
        std::remove(Program().c_str());
        ::setenv("PATH", m_folder.path().c_str(), 1);
    }

    // Every call so far, in order.
    std::vector<std::string> Calls() const
    {
        std::ifstream in(m_folder.file("calls"));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // The calls that change something (up, down), in order.
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> changes;
        for (const std::string& c : Calls())
            if (c.find("connection up ") != std::string::npos || c.find("connection down ") != std::string::npos)
                changes.push_back(c);
        return changes;
    }

    // A call with the wait it asked nmcli for ("--wait <s> ") taken out, and
    // that wait in seconds (-1 when the call has none): a wait counts down
    // from the caller's time-out while nmcli runs, so tests compare bounds.
    static std::string WithoutWait(const std::string& call, int* seconds = nullptr)
    {
        if (seconds)
            *seconds = -1;
        if (call.rfind("--wait ", 0) != 0)
            return call;
        size_t end = call.find(' ', 7);
        if (end == std::string::npos)
            return call;
        if (seconds)
            *seconds = std::atoi(call.substr(7, end - 7).c_str());
        return call.substr(end + 1);
    }

private:
    TempFolder m_folder;
    std::string m_savedPath;
    bool m_hadPath = false;
    bool m_ready = false;
};
