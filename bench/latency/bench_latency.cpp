// Time from writing a rover's epoch to its NewPosition event, at 10 Hz, and
// the CPU the component uses meanwhile and on a silent port.
//
// A client of the Receiver object as any other: librovina.so registers into a
// temporary registry store, the object is created by ProgID, COM7 names the
// port end of a pseudo-terminal, and this program writes one NMEA epoch (GGA,
// GSA, two GSV, RMC) to the line end every 100 ms. The latency of an epoch
// runs from the moment its bytes are written to the NewPosition event
// that carries its latitude.
//
// Usage: bench_latency [epochs]   (default 300: 30 s)
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/pty.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/ReceiverObjectFixtures.h"
#include "tests/support/TempRegistryFolder.h"

using namespace receiver_test;
using Clock = std::chrono::steady_clock;

namespace {

// Epoch n: the latitude's minutes carry n, so each event names its epoch.
std::string Epoch(int n)
{
    char time[16], lat[24];
    std::snprintf(time, sizeof time, "08%02d%02d.%02d", n / 600 % 60, n / 10 % 60, n % 10 * 10);
    std::snprintf(lat, sizeof lat, "3113.%08d", n);
    const std::string t = time, la = lat;
    return Sentence("GPGGA," + t + "," + la + ",N,12128.4258,E,1,08,0.9,12.5,M,9.9,M,,") +
           Sentence("GPGSA,A,3,02,05,12,15,18,24,25,29,,,,,1.8,0.9,1.5") +
           Sentence("GPGSV,2,1,08,02,62,045,52,05,35,130,41,12,71,210,55,15,28,300,39") +
           Sentence("GPGSV,2,2,08,18,15,095,38,24,44,260,48,25,22,020,37,29,19,170,37") +
           Sentence("GPRMC," + t + ",A," + la + ",N,12128.4258,E,0.5,45.0,140326,,,A");
}

// The epoch number in a NewPosition latitude [deg].
int EpochOf(double latDeg) { return static_cast<int>(std::lround((latDeg - 31.0) * 60.0 * 1e8 - 13.0 * 1e8)); }

// CPU of the component's threads: the process's less this (main) thread's,
// which only writes the epochs.
double Seconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}
double CpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID) - Seconds(CLOCK_THREAD_CPUTIME_ID); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int epochs = argc > 1 ? std::atoi(argv[1]) : 300;
    tessary::test::TempRegistryFolder registry;
    if (tessary::com::CallServerRegistration(tessary::Utf8ToUtf16(BENCH_ROVINA_LIBRARY)) != S_OK) {
        std::fprintf(stderr, "cannot register the component\n");
        return 1;
    }
    const std::string profile = tessary::ProgramFolder() + "/Receiver.dat";
    std::ofstream(profile, std::ios::binary | std::ios::trunc) << ScrambleProfile(kUnicoreProfileXml);

    tessary::PseudoTerminal line;
    if (!line.Open()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    tessary::RegPutString(
        HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", u"COM7", tessary::Utf8ToUtf16(line.PortPath()));

    std::vector<Clock::time_point> written(static_cast<size_t>(epochs) + 1);
    std::vector<double> latencyMs;
    std::mutex lock;
    int positions = 0;
    {
        CLSID clsid{};
        CLSIDFromProgID(kReceiverProgId, &clsid);
        CComPtr<IReceiver> receiver;
        if (receiver.CoCreateInstance(clsid) != S_OK) {
            std::fprintf(stderr, "cannot create the component\n");
            return 1;
        }
        CComPtr<EventSink> sink = MakeEventSink();
        sink->onEvent = [&](const EventRecord& e) {
            if (e.dispid != DISPID_NewPosition || e.args.size() != 3)
                return;
            const auto now = Clock::now();
            const int n = EpochOf(e.args[2].dblVal);  // rgvarg: last argument first
            std::lock_guard<std::mutex> guard(lock);
            ++positions;
            if (n >= 0 && n < static_cast<int>(written.size()) && written[n] != Clock::time_point())
                latencyMs.push_back(std::chrono::duration<double, std::milli>(now - written[n]).count());
        };
        DWORD cookie = 0;
        tessary::com::AdviseSink(receiver, sink->GetUnknown(), DIID__IReceiverEvents, &cookie);
        VARIANT_BOOL ok = VARIANT_FALSE;
        receiver->StartTracking(&ok);
        if (ok != VARIANT_TRUE) {
            std::fprintf(stderr, "tracking did not start\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        line.ReceiveQueued();  // the start's commands

        // A silent port: the component's threads wait.
        const double silentStart = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double silentCpu = (CpuSeconds() - silentStart) / 3.0;

        // 10 Hz.
        const double start = CpuSeconds();
        const auto t0 = Clock::now();
        for (int n = 0; n <= epochs; ++n) {
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(100 * n));
            const std::string e = Epoch(n);
            {
                std::lock_guard<std::mutex> guard(lock);
                written[n] = Clock::now();
            }
            line.Send(e);
            line.ReceiveQueued();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double busy = (CpuSeconds() - start) / std::chrono::duration<double>(Clock::now() - t0).count();

        receiver->StopTracking(&ok);
        tessary::com::UnadviseSink(receiver, DIID__IReceiverEvents, cookie);

        std::lock_guard<std::mutex> guard(lock);
        std::printf("epochs written     %d at 10 Hz\n", epochs + 1);
        std::printf(
            "NewPosition events %d (%zu matched to their epoch; the first update after the start is held back)\n",
            positions,
            latencyMs.size());
        std::printf("latency [ms]       median %.2f  p99 %.2f  max %.2f\n",
                    Percentile(latencyMs, 0.5),
                    Percentile(latencyMs, 0.99),
                    Percentile(latencyMs, 1.0));
        std::printf("CPU of the component's threads [%% of one core]  at 10 Hz %.2f  silent port %.3f\n",
                    busy * 100.0,
                    silentCpu * 100.0);
    }
    ::remove(profile.c_str());
    ::remove((tessary::ProgramFolder() + "/Config.xml").c_str());
    CoFreeUnusedLibraries();
    return 0;
}
