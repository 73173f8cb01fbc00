// rxmonitor: the receiver component on the console, as a client uses it.
//
//   rxmonitor [--port N] [--baud B] [--seconds S] [--device NAME]
//
//   --port N        serial port number, COMn (default 1)
//   --baud B        baud rate (default 9600)
//   --seconds S     stop after S seconds (default: run until SIGINT or SIGTERM)
//   --device NAME   device of Device.xml in the program folder (default: the
//                   last one in the file)
//
// Like any client, the program links nothing of the component: it
// registers librovina.so from its own folder (DllRegisterServer), creates
// "Rovina.Receiver.1" with CoCreateInstance, advises its event sink on
// _IReceiverEvents, sets port and baud rate and starts tracking. Events are
// printed as they arrive (see ReceiverMonitor.h). On the way out it stops
// tracking and releases everything.
//
// The component reads its files from the program folder: a device profile
// (Receiver.dat, Device.dat, or Device.xml read through IReceiver::Init) and
// Config.xml (written with the defaults when missing). COMn is the device
// named by HKEY_LOCAL_MACHINE\Software\Tessary\Ports, value COMn, of the
// registry store ($TESSARY_REGISTRY).
//
// Exit status: 0 done, 1 the component could not be registered, created or
// started, 2 wrong usage.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/com/com.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "service/ReceiverInterfaces.h"
#include "tools/rxmonitor/ReceiverMonitor.h"

namespace {

std::atomic<bool> g_quit{false};

extern "C" void OnSignal(int) { g_quit = true; }

struct Options {
    ULONG port = 1;
    ULONG baud = 9600;
    int32_t seconds = -1;  // -1: until a signal
    std::string device;
};

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "rxmonitor: %s\n"
                 "usage: rxmonitor [--port N] [--baud B] [--seconds S] [--device NAME]\n",
                 why);
    return 2;
}

// A whole decimal number in [low, high].
bool WholeNumber(const char* text, int32_t low, int32_t high, int32_t& value)
{
    const std::string_view view(text);
    size_t used = 0;
    const int32_t parsed = tessary::ParseInt(view, &used);
    if (view.empty() || used != view.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options, int& status)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        int32_t number = 0;
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: rxmonitor [--port N] [--baud B] [--seconds S] [--device NAME]\n");
            status = 0;
            return false;
        }
        if (!value) {
            status = Usage(("missing value after " + arg).c_str());
            return false;
        }
        ++i;
        if (arg == "--port" && WholeNumber(value, 1, 255, number)) {
            options.port = static_cast<ULONG>(number);
        } else if (arg == "--baud" && WholeNumber(value, 1, 4000000, number)) {
            options.baud = static_cast<ULONG>(number);
        } else if (arg == "--seconds" && WholeNumber(value, 0, 86400 * 365, number)) {
            options.seconds = number;
        } else if (arg == "--device") {
            options.device = value;
        } else {
            status = Usage(("bad option " + arg + " " + value).c_str());
            return false;
        }
    }
    return true;
}

std::string Hex(HRESULT hr) { return tessary::FormatNarrow("0x%08X", static_cast<unsigned>(hr)); }

std::string Utf8(BSTR text) { return text ? tessary::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : ""; }

// Runs until a signal or the end of the time given; one value line at most
// per second.
void Watch(ReceiverMonitor& monitor, int32_t seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point nextLine = start;
    while (!g_quit) {
        const Clock::time_point now = Clock::now();
        if (seconds >= 0 && now - start >= std::chrono::seconds(seconds))
            break;
        if (now >= nextLine && monitor.PrintValues())
            nextLine = now + std::chrono::seconds(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int Monitor(const Options& options)
{
    CComObject<ReceiverMonitor>* monitorObject = nullptr;
    if (FAILED(CComObject<ReceiverMonitor>::CreateInstance(&monitorObject)))
        return 1;
    CComPtr<ReceiverMonitor> monitor(monitorObject);

    const std::string folder = tessary::ProgramFolder();
    const std::string library = folder + "/librovina.so";
    HRESULT hr = tessary::com::CallServerRegistration(tessary::Utf8ToUtf16(library));
    if (FAILED(hr)) {
        std::fprintf(stderr, "rxmonitor: cannot register %s (%s)\n", library.c_str(), Hex(hr).c_str());
        return 1;
    }

    CLSID clsid{};
    CComPtr<IReceiver> receiver;
    hr = CLSIDFromProgID(kReceiverProgId, &clsid);
    if (SUCCEEDED(hr))
        hr = receiver.CoCreateInstance(clsid);
    if (FAILED(hr)) {
        std::fprintf(stderr,
                     "rxmonitor: cannot create %s (%s)\n",
                     tessary::Utf16ToUtf8(kReceiverProgId).c_str(),
                     Hex(hr).c_str());
        return 1;
    }

    // A device list beside the program: the chosen device, then the port
    // and baud rate of the command line over those of the profile.
    if (std::filesystem::exists(folder + "/Device.xml"))
        receiver->Init(CComBSTR(tessary::Utf8ToUtf16(options.device)));
    receiver->put_CommPort(options.port);
    receiver->put_CommBaud(options.baud);

    CComBSTR deviceId;
    receiver->get_DeviceID(&deviceId);
    OEM_TYPE board = OEM_TYPE_UNKONWTYPE;
    receiver->get_GetOEMType(&board);
    monitor->PrintNote(tessary::FormatNarrow("%s created: device \"%s\", board type %d, COM%u at %u baud",
                                             tessary::Utf16ToUtf8(kReceiverProgId).c_str(),
                                             Utf8(deviceId).c_str(),
                                             static_cast<int>(board),
                                             static_cast<unsigned>(options.port),
                                             static_cast<unsigned>(options.baud)));

    DWORD cookie = 0;
    hr = tessary::com::AdviseSink(receiver, monitor->GetUnknown(), DIID__IReceiverEvents, &cookie);
    if (FAILED(hr)) {
        std::fprintf(stderr, "rxmonitor: cannot advise the event sink (%s)\n", Hex(hr).c_str());
        return 1;
    }

    int status = 0;
    VARIANT_BOOL started = VARIANT_FALSE;
    receiver->StartTracking(&started);
    if (started == VARIANT_TRUE) {
        monitor->PrintNote(options.seconds >= 0
                               ? tessary::FormatNarrow("tracking for %d s", static_cast<int>(options.seconds))
                               : std::string("tracking; Ctrl+C stops"));
        Watch(*monitor, options.seconds);
        monitor->PrintValues();
        VARIANT_BOOL stopped = VARIANT_FALSE;
        receiver->StopTracking(&stopped);
        monitor->PrintNote(monitor->HasPosition() ? "tracking stopped" : "tracking stopped; no position arrived");
    } else {
        std::fprintf(stderr,
                     "rxmonitor: cannot start tracking on COM%u at %u baud (is the port mapped in the registry "
                     "store and free?)\n",
                     static_cast<unsigned>(options.port),
                     static_cast<unsigned>(options.baud));
        status = 1;
    }

    tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, cookie);
    receiver.Release();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    int status = 0;
    if (!ParseOptions(argc, argv, options, status))
        return status;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    status = Monitor(options);
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
