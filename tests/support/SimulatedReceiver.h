// A receiver core on the simulated receiver: a temporary folder with its own
// registry store, the simulator's pseudo-terminal mapped to COMn there, and
// a core with timings short enough for tests.
//
// Header only: the programs that use it link the service layer and the
// simulator.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/text.h"
#include "service/CReceiverCore.h"
#include "service/DeviceProfile.h"
#include "tests/support/TempRegistryFolder.h"
#include "tools/simulator/ReceiverSimulator.h"

namespace tessary::test {

// Every pause of the core's start and commands at 10 ms.
inline ReceiverCoreTimings FastCoreTimings()
{
    ReceiverCoreTimings fast;
    fast.initStepMs = 10;
    fast.commandPauseMs = 10;
    fast.breakMs = 10;
    fast.afterBreakMs = 10;
    fast.ppkRepeatMs = 10;
    return fast;
}

// COMn names the simulator's terminal in the current registry store.
inline bool MapPortToSimulator(const sim::ReceiverSimulator& simulator, int n)
{
    return RegPutString(HKEY_LOCAL_MACHINE,
                        u"Software\\Tessary\\Ports",
                        u"COM" + Utf8ToUtf16(std::to_string(n)),
                        Utf8ToUtf16(simulator.DevicePath())) == ERROR_SUCCESS;
}

class SimulatedReceiver {
public:
    explicit SimulatedReceiver(const std::string& prefix = "tessary-core", int port = 7) : folder(prefix), m_port(port)
    {
    }
    ~SimulatedReceiver() { Stop(); }
    SimulatedReceiver(const SimulatedReceiver&) = delete;
    SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

    // Opens the simulator, maps the port to it and makes the core.
    bool Open(std::string* error = nullptr)
    {
        if (!sim.Open(error))
            return false;
        if (!MapPortToSimulator(sim, m_port)) {
            if (error)
                *error = "the port could not be mapped in the registry store";
            return false;
        }
        core = std::make_unique<CReceiverCore>();
        core->SetTimings(FastCoreTimings());
        return true;
    }
    // The hand-written profile of that name from a test data file (plain
    // XML), with the temporary folder as program and system folder.
    bool LoadProfile(const std::string& file, const char16_t* name)
    {
        DeviceProfileLoader::Places places{folder.path(), folder.path()};
        DeviceProfileLoader loader(core->Profile(), places);
        return loader.LoadPlainFile(file, name);
    }
    // Stops tracking, ends the core, then the simulator.
    void Stop()
    {
        if (core)
            core->StopTracking();
        core.reset();
        sim.Stop();
    }
    // What the board received so far, as text.
    std::string Received() const
    {
        const sim::Bytes bytes = sim.Received();
        return std::string(bytes.begin(), bytes.end());
    }

    TempRegistryFolder folder;  // first made, last removed
    sim::ReceiverSimulator sim;
    std::unique_ptr<CReceiverCore> core;

private:
    int m_port;
};

}  // namespace tessary::test
