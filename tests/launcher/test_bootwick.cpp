// bootwick: with automatic forwarding configured it marks Appconfig.xml
// (CloseApp 1, nothing else changed) and starts kestrun once, without
// arguments, from PATH or else from its own folder, taking the mark back
// when neither start works; otherwise it touches nothing and starts
// nothing. Its exit status is always 0.
//
// The stand-in kestrun inherits the launcher's output, so the run below
// returns only after the stand-in has ended too: what it recorded is
// complete when the test reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// As the settings program writes it: BOM, CR LF, a sealed password.
std::string Config(const std::string& closeApp, const std::string& transData)
{
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<Config>\r\n<MainConfig><CloseApp>" +
           closeApp +
           "</CloseApp></MainConfig>\r\n"
           "<ConnectionConfig><Port>3</Port><Baud>38400</Baud></ConnectionConfig>\r\n"
           "<CORSConfig><Password>q0VnT3kz1l8wYm9vZmFyYmF6cXV4MTIzNDU2Nzg5MGFiY2RlZg==</Password></CORSConfig>\r\n"
           "<TransDataConfig>" +
           transData + "</TransDataConfig>\r\n</Config>\r\n";
}

std::string InOtherSection()
{
    std::string text = Config("0", "<TransType>1</TransType>");
    text.replace(text.find("<Port>3</Port>"), 14, "<IsAutoTrans>1</IsAutoTrans>");
    return text;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    tessary::ReadWholeFile(path, bytes);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path().empty());
        program = temp.path() + "/launcher";
        elsewhere = temp.path() + "/elsewhere";
        fs::create_directories(program);
        fs::create_directories(elsewhere);
        fs::copy_file(BOOTWICK_PROGRAM, program + "/bootwick");
        config = program + "/Appconfig.xml";
        marker = temp.path() + "/started.txt";
    }

    // A kestrun in `folder` that records its path, argument count and arguments.
    void PlaceKestrun(const std::string& folder, const std::string& tag, fs::perms perms = fs::perms::owner_all)
    {
        const std::string path = folder + "/kestrun";
        Write(path, "#!/bin/sh\necho \"" + tag + "|$0|$#|$*\" >> '" + marker + "'\n");
        fs::permissions(path, perms);
    }

    tessary::ProcessResult Run(const std::string& path = "/usr/bin:/bin")
    {
        tessary::ProcessOptions options;
        options.timeoutMs = 30000;
        options.environment = {{"PATH", path}, {"LD_LIBRARY_PATH", DELIVERABLES_FOLDER}};
        return tessary::RunProcess({program + "/bootwick"}, options);
    }

    std::vector<std::string> Starts()
    {
        std::vector<std::string> lines;
        std::istringstream in(Read(marker));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempFolder temp;
    std::string program, elsewhere, config, marker;
};

}  // namespace

TEST_F(Launcher, ForwardingOnMarksOnlyCloseAppAndStartsKestrunOnce)
{
    const struct {
        const char* legend;
        const char* isAutoTrans;
    } cases[] = {{"one", "1"},
                 {"leading blank", " 2"},
                 {"beyond 32 bits saturates, stays on", "4294967296"},
                 {"negative", "-1"}};
    for (const auto& c : cases) {
        fs::remove(marker);
        const std::string before =
            Config("0", std::string("<TransType>1</TransType><IsAutoTrans>") + c.isAutoTrans + "</IsAutoTrans>");
        Write(config, before);
        PlaceKestrun(elsewhere, "path");
        const tessary::ProcessResult result = Run(elsewhere + ":/usr/bin:/bin");
        ASSERT_EQ(result.outcome, tessary::ProcessOutcome::Exited) << c.legend;
        EXPECT_EQ(result.exitCode, 0) << c.legend;

        std::string expected = before;
        expected.replace(expected.find("<CloseApp>0<"), 12, "<CloseApp>1<");
        EXPECT_EQ(Read(config), expected) << c.legend << ": only the text of CloseApp changes";
        EXPECT_EQ(Starts(), std::vector<std::string>{"path|" + elsewhere + "/kestrun|0|"}) << c.legend;
    }
}

TEST_F(Launcher, KestrunBesideTheLauncherWhenThePathHasNone)
{
    Write(config, Config("0", "<IsAutoTrans>1</IsAutoTrans>"));
    PlaceKestrun(program, "beside");
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Starts(), std::vector<std::string>{"beside|" + program + "/kestrun|0|"})
        << "folder and name joined with exactly one slash";

    // The one on the path goes first.
    fs::remove(marker);
    PlaceKestrun(elsewhere, "path");
    EXPECT_EQ(Run(elsewhere + ":/usr/bin:/bin").exitCode, 0);
    EXPECT_EQ(Starts(), std::vector<std::string>{"path|" + elsewhere + "/kestrun|0|"});
}

// Neither start works (no kestrun, or one that cannot be executed): the
// file gets back the CloseApp it had, byte for byte, so that the next start
// by hand shows its window. The exit status is still 0.
TEST_F(Launcher, FailedStartPutsTheStoredMarkBack)
{
    const struct {
        const char* legend;
        const char* closeApp;
        bool besideNotExecutable;
        bool onPathNotExecutable;
    } cases[] = {
        {"no kestrun anywhere", "0", false, false},
        {"kestrun beside, not executable", "0", true, false},
        {"kestrun on the path and beside, neither executable", "0", true, true},
        {"a mark left from before stays", "1", false, false},
        {"the text as it was", " 00 ", true, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(program + "/kestrun");
        fs::remove_all(elsewhere + "/kestrun");
        if (c.besideNotExecutable)
            PlaceKestrun(program, "beside", fs::perms::owner_read | fs::perms::owner_write);
        if (c.onPathNotExecutable)
            PlaceKestrun(elsewhere, "path", fs::perms::owner_read | fs::perms::owner_write);
        const std::string before = Config(c.closeApp, "<IsAutoTrans>1</IsAutoTrans>");
        Write(config, before);
        const tessary::ProcessResult result = Run(elsewhere + ":/usr/bin:/bin");
        ASSERT_EQ(result.outcome, tessary::ProcessOutcome::Exited) << c.legend;
        EXPECT_EQ(result.exitCode, 0) << c.legend;
        EXPECT_EQ(Read(config), before) << c.legend;
    }
    // Without a CloseApp element the file is never rewritten.
    const std::string noMark = "<Config><TransDataConfig><IsAutoTrans>1</IsAutoTrans></TransDataConfig></Config>";
    Write(config, noMark);
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Read(config), noMark);
}

TEST_F(Launcher, ForwardingOffOrUnreadableChangesAndStartsNothing)
{
    const struct {
        const char* legend;
        std::string content;  // empty: no file
    } cases[] = {
        {"letters", Config("0", "<IsAutoTrans>abc</IsAutoTrans>")},
        {"zero", Config("0", "<IsAutoTrans>0</IsAutoTrans>")},
        {"missing element", Config("0", "<TransType>1</TransType>")},
        {"flag in another section", InOtherSection()},
        {"does not parse", "<Config><MainConfig><CloseApp>0</CloseApp><TransDataConfig><IsAutoTrans>1</Is"},
        {"no file", ""},
    };
    for (const auto& c : cases) {
        fs::remove(marker);
        fs::remove(config);
        if (!c.content.empty())
            Write(config, c.content);
        PlaceKestrun(program, "beside");
        PlaceKestrun(elsewhere, "path");
        const tessary::ProcessResult result = Run(elsewhere + ":/usr/bin:/bin");
        ASSERT_EQ(result.outcome, tessary::ProcessOutcome::Exited) << c.legend;
        EXPECT_EQ(result.exitCode, 0) << c.legend;
        EXPECT_TRUE(Starts().empty()) << c.legend;
        if (c.content.empty())
            EXPECT_FALSE(fs::exists(config)) << c.legend;
        else
            EXPECT_EQ(Read(config), c.content) << c.legend;
    }
}
