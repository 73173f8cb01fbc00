// The receiver's property dialog through the real Receiver object: opened by
// ShowPropertyDialog on the Qt application's thread, it shows the current
// port, baud and masks; OK writes all six back through the setters (their
// log lines in order), Cancel writes nothing. A test plays the user once the
// dialog is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "dialog_test_app.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Fonts.h"
#include "service/CReceiver.h"
#include "temp_folder.h"
#include "text_fit.h"
#include "ui_test_util.h"

namespace {

using tessary::ui::Dialog;
constexpr int kPort = 1076, kBaud = 1077, kHdop = 1078, kVdop = 1079, kHMask = 1080, kVMask = 1081;

struct Values {
    ULONG port = 0, baud = 0;
    double hdop = 0, vdop = 0, h = 0, v = 0;
    bool operator==(const Values& o) const
    {
        return port == o.port && baud == o.baud && hdop == o.hdop && vdop == o.vdop && h == o.h && v == o.v;
    }
};

std::ostream& operator<<(std::ostream& out, const Values& v)
{
    return out << v.port << " " << v.baud << " " << v.hdop << " " << v.vdop << " " << v.h << " " << v.v;
}

std::vector<std::string> ComboTexts(Dialog& dialog, int id)
{
    std::vector<std::string> texts;
    for (int i = 0; i < dialog.ComboCount(id); ++i)
        texts.push_back(tessary::Utf16ToUtf8(dialog.ComboText(id, i)));
    return texts;
}

std::string Text(Dialog& dialog, int id) { return tessary::Utf16ToUtf8(dialog.ItemText(id)); }

void Type(Dialog& dialog, int id, const char* text) { dialog.ItemAs<QLineEdit>(id)->setText(QString::fromUtf8(text)); }

void Press(Dialog& dialog, int id) { dialog.ItemAs<QPushButton>(id)->click(); }

class ReceiverDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CComObject<CReceiver>::CreateInstance(&object)));
        receiver = object;
        log = folder.path() + "/receiver.log";
    }
    void TearDown() override
    {
        receiver.Release();
        ::remove((tessary::ProgramFolder() + "/Config.xml").c_str());
    }

    // Sets the values, then starts an empty debug log.
    void Prepare(ULONG port, ULONG baud, double mask = 100.0)
    {
        receiver->put_CommPort(port);
        receiver->put_CommBaud(baud);
        receiver->put_MaximumHDOPMask(mask);
        receiver->put_MaximumVDOPMask(mask);
        receiver->put_MaximumHMask(mask);
        receiver->put_MaximumVMask(mask);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ASSERT_EQ(receiver->EnableDebugLog(CComBSTR(tessary::Utf8ToUtf16(log)), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
    }

    Values Read()
    {
        Values v;
        receiver->get_CommPort(&v.port);
        receiver->get_CommBaud(&v.baud);
        receiver->get_MaximumHDOPMask(&v.hdop);
        receiver->get_MaximumVDOPMask(&v.vdop);
        receiver->get_MaximumHMask(&v.h);
        receiver->get_MaximumVMask(&v.v);
        return v;
    }

    // The messages of the debug log, without their time prefixes.
    std::vector<std::string> LogLines()
    {
        std::ifstream in(log, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            const size_t prefix = line.find(']');
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(prefix == std::string::npos ? line : line.substr(prefix + 1));
        }
        return lines;
    }

    // Calls ShowPropertyDialog; once the dialog is up, `user` looks at it
    // and presses a button. `shown` tells whether the dialog came up.
    VARIANT_BOOL ShowWith(const std::function<void(Dialog&)>& user, bool* shown = nullptr)
    {
        bool acted = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || acted)
                return;
            acted = true;
            user(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->End(tessary::ui::IDCANCEL);
            }
        });
        poll.start(10);
        VARIANT_BOOL result = VARIANT_TRUE;
        EXPECT_EQ(receiver->ShowPropertyDialog(&result), S_OK);
        if (shown)
            *shown = acted;
        return result;
    }

    TempFolder folder;
    std::string log;
    CComObject<CReceiver>* object = nullptr;
    CComPtr<IReceiver> receiver;
};

const std::vector<std::string> kPorts = {
    "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "COM10"};
const std::vector<std::string> kBauds = {"4800", "9600", "19200", "38400", "56000", "57600", "115200"};

}  // namespace

TEST_F(ReceiverDialog, OpensOnTheCurrentValuesAndOkWritesAllSixInOrder)
{
    TestApplication app;
    Prepare(3, 38400);
    bool shown = false;
    const VARIANT_BOOL result = ShowWith(
        [](Dialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("接收机属性"));
            EXPECT_EQ(ComboTexts(dialog, kPort), kPorts);
            EXPECT_EQ(ComboTexts(dialog, kBaud), kBauds);
            EXPECT_EQ(dialog.ComboSelected(kPort), 2) << "COM3";
            EXPECT_EQ(dialog.ComboSelected(kBaud), 3) << "38400";
            for (int id : {kHdop, kVdop, kHMask, kVMask})
                EXPECT_EQ(Text(dialog, id), "100.0") << id;
            uitest::SaveScreenshot(&dialog, "receiver_property_dialog");

            dialog.ItemAs<QComboBox>(kPort)->setCurrentIndex(9);
            dialog.ItemAs<QComboBox>(kBaud)->setCurrentIndex(6);
            Type(dialog, kHdop, "2.5");
            Type(dialog, kVdop, "3");
            Type(dialog, kHMask, " 0.5m");
            Type(dialog, kVMask, "12");
            Press(dialog, tessary::ui::IDOK);
        },
        &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(Read(), (Values{10, 115200, 2.5, 3.0, 0.5, 12.0}));
    EXPECT_EQ(
        LogLines(),
        (std::vector<std::string>{
            "NewPort 10", "NewBaud 115200", "NewHDOPMask 2.5", "NewVDOPMask 3.0", "NewHMask 0.5", "NewVMask 12.0"}));
}

// In the settings program, on its 480 x 640 screen: the dialog lies on the
// screen and its texts fit their controls in the program's font.
TEST_F(ReceiverDialog, TextsFitTheirControlsOnTheScreen)
{
    TestApplication app;
    tessary::ui::AddProgramFont(tessary::ProgramFolder());
    bool shown = false;
    ShowWith(
        [](Dialog& dialog) {
            EXPECT_LE(dialog.width(), 480);
            EXPECT_LE(dialog.height(), 640);
            for (const uitest::TextMisfit& misfit : uitest::TextsThatDoNotFit(&dialog))
                ADD_FAILURE() << uitest::Describe("receiver property dialog", misfit);
            Press(dialog, tessary::ui::IDCANCEL);
        },
        &shown);
    EXPECT_TRUE(shown);
}

TEST_F(ReceiverDialog, ValuesOutsideTheListsAndFieldsWithoutANumber)
{
    TestApplication app;
    Prepare(12, 14400, 2.0);
    const VARIANT_BOOL result = ShowWith([](Dialog& dialog) {
        EXPECT_EQ(dialog.ComboSelected(kPort), -1) << "port 12 is not in the list";
        EXPECT_EQ(dialog.ComboSelected(kBaud), 0) << "14400 shows as 4800";
        EXPECT_EQ(Text(dialog, kHdop), "2.0");
        Type(dialog, kHdop, "abc");
        Type(dialog, kVdop, "");
        Press(dialog, tessary::ui::IDOK);
    });
    EXPECT_EQ(result, VARIANT_TRUE);
    // No port chosen keeps port 12 rather than setting a port 0 nobody chose.
    EXPECT_EQ(Read(), (Values{12, 4800, 0.0, 0.0, 2.0, 2.0}));
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{
                  "NewPort 12", "NewBaud 4800", "NewHDOPMask 0.0", "NewVDOPMask 0.0", "NewHMask 2.0", "NewVMask 2.0"}));
}

TEST_F(ReceiverDialog, CancelWritesNothing)
{
    TestApplication app;
    Prepare(3, 38400);
    const Values before = Read();
    const VARIANT_BOOL result = ShowWith([](Dialog& dialog) {
        dialog.ItemAs<QComboBox>(kPort)->setCurrentIndex(0);
        Type(dialog, kHdop, "1.0");
        Press(dialog, tessary::ui::IDCANCEL);
    });
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ReceiverDialog, MasksAreShownAndReadInTheCLocale)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale on this machine";
    TestApplication app;  // Qt takes the process locale too
    Prepare(1, 9600, 2.5);
    const VARIANT_BOOL result = ShowWith([](Dialog& dialog) {
        EXPECT_EQ(Text(dialog, kHdop), "2.5");
        Type(dialog, kVdop, "1.75");
        Type(dialog, kHMask, "1,5");
        Press(dialog, tessary::ui::IDOK);
    });
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(Read(), (Values{1, 9600, 2.5, 1.75, 1.0, 2.5})) << "a comma ends the number";
}

TEST_F(ReceiverDialog, OwnedByTheActiveWindow)
{
    TestApplication app;
    Prepare(1, 9600);
    QWidget window;
    window.resize(480, 640);
    window.show();
    window.activateWindow();
    if (!uitest::WaitUntil([&] { return QApplication::activeWindow() == &window; }, 5000))
        GTEST_SKIP() << "this platform plugin activates no window";
    QWidget* owner = nullptr;
    ShowWith([&](Dialog& dialog) {
        owner = dialog.parentWidget();
        Press(dialog, tessary::ui::IDCANCEL);
    });
    EXPECT_EQ(owner, &window);
}

TEST_F(ReceiverDialog, OffTheApplicationsThreadNothingIsShownOrWritten)
{
    TestApplication app;
    Prepare(3, 38400);
    const Values before = Read();
    bool shown = true;
    auto other = std::async(std::launch::async, [&] {
        VARIANT_BOOL result = VARIANT_TRUE;
        receiver->ShowPropertyDialog(&result);
        return result;
    });
    EXPECT_EQ(other.get(), VARIANT_FALSE);
    shown = QApplication::activeModalWidget() != nullptr;
    EXPECT_FALSE(shown);
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ReceiverDialog, WithoutAQtApplicationNothingIsShownOrWritten)
{
    Prepare(3, 38400);
    const Values before = Read();
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(receiver->ShowPropertyDialog(&result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_EQ(Read(), before);
    EXPECT_TRUE(LogLines().empty());
}
