#include "service/EmGnss_Receiver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/Em_Critcal_Section.h"
#include "engine/Em_Gnss.h"
#include "platform/thread_reaper.h"
#include "platform/timed_mutex.h"
#include "service/EmGnss_CommandQueue.h"
#include "service/EmGnss_DeviceSession.h"
#include "service/PortFactory.h"

namespace Tessary2011 {
namespace VnDevice {

using VnComm::CommPort;
using VnParse::_STR_CMD;
using VnParse::Em_CrtSect_Lock;
using VnParse::Em_Gnss;
using VnParse::GNSS_MANUFACTURER;
using VnParse::MAINBD_OEM_TYPE;
using Cmds = std::vector<_STR_CMD>;

namespace {

constexpr DWORD kMaxReadBlock = 2048;
// How late the writer may run against one record's port time before a drain
// stops waiting for it [ms]: far beyond a sleep's overshoot, far below a
// write's time-out.
constexpr uint64_t kLateAllowanceMs = 20;
// The maker's receivers want the 200-data request on the first reader cycle
// and then every 170 reader periods (8.5 s with the 50 ms period).
constexpr int32_t k200DataCycles = 170;

// Process-wide, shared by every device object.
std::atomic<bool> g_receive{true};
std::atomic<int32_t> g_200DataCycle{k200DataCycles};
std::atomic<DWORD> g_activeThreads{0};

std::mutex g_timingsMutex;
EmGnss_Timings g_timings;

}  // namespace

void SetEmGnssTimings(const EmGnss_Timings& timings)
{
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    g_timings = timings;
}

DWORD EmGnss_ActiveThreads() { return g_activeThreads.load(); }

EmGnss_Timings GetEmGnssTimings()
{
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    return g_timings;
}

// What the threads share with the object and outlive it with, when a thread
// is still inside a callback: the engine, its data lock and the queue.
struct EmGnss_DeviceCore {
    EmGnss_DeviceCore() { dataLock.InitializeSection(); }
    ~EmGnss_DeviceCore()
    {
        engine.reset();
        dataLock.DeleteSection();
    }

    // Queues the records and wakes the session's writer (also for none).
    void Queue(const Cmds& records, EmGnss_DeviceSession* session)
    {
        queue.Append(records);
        if (session != nullptr)
            session->SetEvent(EmGnss_DeviceSession::kWriteEvent);
    }

    // Under the data lock: the engine builds records into a fresh vector,
    // which is queued; the builder's result is returned (fallback without engine).
    template <class R, class Build>
    R BuildAndQueue(EmGnss_DeviceSession* session, R fallback, Build build)
    {
        Em_CrtSect_Lock lock(&dataLock);
        Cmds records;
        R result = fallback;
        if (engine)
            result = build(*engine, records);
        Queue(records, session);
        return result;
    }
    template <class Build>
    void BuildAndQueue(EmGnss_DeviceSession* session, Build build)
    {
        BuildAndQueue(session, 0, [&](Em_Gnss& e, Cmds& v) {
            build(e, v);
            return 0;
        });
    }

    VnParse::Em_Critcal_Section dataLock;
    EmGnss_CommandQueue queue;
    std::unique_ptr<Em_Gnss> engine;
    std::atomic<MAINBD_OEM_TYPE> pendingBoard{static_cast<MAINBD_OEM_TYPE>(0)};
    std::atomic<GNSS_MANUFACTURER> pendingMaker{static_cast<GNSS_MANUFACTURER>(0)};
    std::atomic<bool> send200Data{true};
    std::atomic<bool> receiveEnable{true};
    std::atomic<DWORD> readBlock{kMaxReadBlock};
    // The port's rate as last opened or set [bit/s]: the pace of the
    // corrections and the bounds of their backlog.
    std::atomic<DWORD> baud{EmGnss_CommandQueue::kFallbackBaud};
    // The message callback as registered, for the reader's lost-port report.
    std::atomic<VnParse::Em_MsgCallback> msgCallback{nullptr};
    std::atomic<void*> msgContext{nullptr};
    // One ParseData at a time, also across open periods: a parser thread of
    // an earlier period may still be inside a callback.
    tessary::TimedMutex parseGate;
};

namespace {

using Session = EmGnss_DeviceSession;
using CorePtr = std::shared_ptr<EmGnss_DeviceCore>;
using SessionPtr = std::shared_ptr<EmGnss_DeviceSession>;

// A thread's last act. Its references go first: when it is the last owner
// (closed while it was inside a callback), the session and the core end here.
void ThreadEnd(CorePtr& core, SessionPtr& s, Session::Worker& me)
{
    s->MarkEnded(me);
    s.reset();
    core.reset();
    --g_activeThreads;
}

// Moves what the port holds into the engine: block after block until the
// port has nothing more, or the input buffer has no room left (the rest stays
// in the port until the parser made room). Bytes read while receiving is
// disabled are dropped. What it reports: whether bytes went to the engine,
// and whether it stopped for want of room.
struct ReadPass {
    bool appended = false;
    bool full = false;
};
ReadPass ReadUntilEmpty(EmGnss_DeviceCore& core, CommPort& port, Em_Gnss& engine, std::vector<BYTE>& block)
{
    ReadPass pass;
    // The replay file is never empty before its end: one block per period
    // keeps its pace.
    const bool once = port.GetKind() == VnComm::PortKind_File;
    for (;;) {
        const bool receive = core.receiveEnable.load();
        DWORD want = std::min<DWORD>(core.readBlock.load(), kMaxReadBlock);
        if (receive)
            want = std::min(want, engine.RcvRoom());
        if (want == 0) {
            pass.full = receive;
            return pass;
        }
        const DWORD got = static_cast<DWORD>(port.Read(block.data(), want));
        if (got == 0 || got > want)
            return pass;
        if (receive) {
            engine.RcvData(block.data(), got);
            pass.appended = true;
        }
        if (once || got < want)
            return pass;
    }
}

// A port whose device is gone reads nothing for ever: it is closed (the
// reader then sleeps in the closed port's wait) and the loss reported once.
// A parse under way ends before the port closes, so that what it reports
// comes before the loss; later parses find the port closed.
void ClosePortWhenLost(EmGnss_DeviceCore& core, Session& s, CommPort& port)
{
    if (!port.IsLost())
        return;
    {
        std::unique_lock<tessary::TimedMutex> gate(core.parseGate, std::defer_lock);
        const EmGnss_Timings t = GetEmGnssTimings();
        (void)gate.try_lock_for(std::chrono::milliseconds(t.resetPollMs));
        port.Close();
    }
    s.WriterProgress();  // a drain stops waiting for a port that is gone
    if (VnParse::Em_MsgCallback callback = core.msgCallback.load())
        callback(EMGNSS_MSG_PORT_LOST, 0, core.msgContext.load());
}

// Reader thread: port -> engine. It sleeps in the port's readable-wait (at
// most its period), reads until the port is empty and wakes the parser.
void ThreadRdData(CorePtr core, SessionPtr s)
{
    s->WaitForStart();
    Session::Worker& me = s->reader;
    std::vector<BYTE> block(kMaxReadBlock);
    // The 200-data request counts reader periods of time, not reads: the
    // wait may end early when bytes arrive.
    auto periodStart = std::chrono::steady_clock::now();
    bool readable = true;  // after a wait that timed out the port is not asked again
    while (me.state.load() != kThreadStop && !s->Stopping()) {
        const EmGnss_Timings t = GetEmGnssTimings();
        if (!g_receive.load()) {
            s->Sleep(t.noReceiveSleepMs);
            continue;
        }
        Em_Gnss* engine = core->engine.get();
        CommPort* port = s->Port();
        ReadPass pass;
        if (engine != nullptr && port != nullptr && readable) {
            pass = ReadUntilEmpty(*core, *port, *engine, block);
            if (pass.appended)
                s->DataArrived();
        }
        if (engine != nullptr && port != nullptr && !pass.appended && !pass.full)
            ClosePortWhenLost(*core, *s, *port);
        if (engine != nullptr && engine->Get_Mnfctr() == VnParse::GNSS_MANUFACTURER_TREMO && core->send200Data.load()) {
            const auto period = std::chrono::milliseconds(std::max<DWORD>(t.readerSleepMs, 1));
            const auto now = std::chrono::steady_clock::now();
            const auto periods = static_cast<int32_t>(std::min<int64_t>((now - periodStart) / period, k200DataCycles));
            periodStart += periods * period;
            if (g_200DataCycle.load() >= k200DataCycles) {
                g_200DataCycle = 1;
                core->BuildAndQueue(s.get(), [](Em_Gnss& e, Cmds& v) { e.Get_200Data(v, true); });
            } else {
                g_200DataCycle += periods;
            }
        }
        s->PausePoint(me);
        readable = true;
        if (pass.full) {
            s->WaitForParse(t.readerSleepMs);  // the parser makes room
        } else if (port != nullptr && engine != nullptr) {
            readable = port->WaitReadable(t.readerSleepMs);
        } else {
            s->Sleep(t.readerSleepMs);
        }
    }
    ThreadEnd(core, s, me);
}

// Parser thread: framing and decoding, callbacks. It runs when the reader
// appended bytes, and at the latest one period after its last run.
void ThreadPrcData(CorePtr core, SessionPtr s)
{
    s->WaitForStart();
    Session::Worker& me = s->parser;
    while (me.state.load() != kThreadStop && !s->Stopping()) {
        const EmGnss_Timings t = GetEmGnssTimings();
        if (core->engine) {
            std::unique_lock<tessary::TimedMutex> gate(core->parseGate, std::defer_lock);
            while (!gate.try_lock_for(std::chrono::milliseconds(t.parserSleepMs)) && !s->Stopping()) {
            }
            if (gate.owns_lock() && !s->Stopping())
                core->engine->ParseData();
        }
        s->ParseRan();
        s->PausePoint(me);
        s->WaitForData(t.parserSleepMs);
    }
    ThreadEnd(core, s, me);
}

// A reset waits for the queued commands but not for queued corrections,
// which a caster keeps coming.
bool ResetBeforeCorrections(EmGnss_DeviceCore& core, Session& s)
{
    return (s.IsSet(Session::kBoardResetEvent) || s.IsSet(Session::kMakerResetEvent)) &&
           core.queue.Size() == core.queue.CorrectionCount();
}

// Writes the queued records one at a time; a command queued meanwhile goes
// before the corrections. After a command the writer waits its delay (at most
// 3000 ms), after a correction record its time on the wire at the port's
// baud: the line is taken to be busy until the bytes written so far have
// gone, so rounding and a late wake-up do not slow the corrections down. A
// correction record with a delay of its own (the maker's VD frames) is
// followed by at least that delay from its write, rounded up, whatever its
// time on the wire. A drain hears of every record whose wait is over and of
// the end of the run, when the queue has nothing in hand any more; the
// session's account follows the run, record by record, for a drain's bound.
void ThrdWrtDt_Evnt1(EmGnss_DeviceCore& core, Session& s)
{
    using Clock = std::chrono::steady_clock;
    struct RunEnd {
        EmGnss_DeviceCore& core;
        Session& s;
        ~RunEnd()
        {
            core.queue.Done();
            s.WriterRunEnds(Clock::now());
            s.WriterProgress();
        }
    } runEnd{core, s};
    s.ResetEvent(Session::kWriteEvent);
    _STR_CMD record;
    EmGnss_CommandQueue::Kind kind = EmGnss_CommandQueue::Kind::Command;
    Clock::time_point lineBusyUntil = Clock::now();
    s.WriterRunStarts(lineBusyUntil);
    for (;;) {
        CommPort* port = s.Port();
        if (s.writer.state.load() == kThreadStop || s.Stopping() || port == nullptr)
            break;
        if (ResetBeforeCorrections(core, s)) {
            if (core.queue.Size() > 0)
                s.SetEvent(Session::kWriteEvent);  // the rest after the reset
            break;
        }
        if (!core.queue.TakeNext(record, &kind))
            break;
        const DWORD baud = core.baud.load();
        s.WriterTook(EmGnss_CommandQueue::RecordTimeUs(record, kind, baud));
        const DWORD length = EmGnss_CommandQueue::ValidLength(record);
        const Clock::time_point start = Clock::now();
        if (length > 0)
            port->Write(record.data, length);
        DWORD wait = EmGnss_CommandQueue::CappedDelay(record);
        if (kind == EmGnss_CommandQueue::Kind::Correction) {
            lineBusyUntil = std::max(lineBusyUntil, start) +
                            std::chrono::microseconds(EmGnss_CommandQueue::WireTimeUs(length, baud));
            const Clock::time_point now = Clock::now();
            int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(lineBusyUntil - now).count();
            if (EmGnss_CommandQueue::HasOwnDelay(record)) {
                const Clock::time_point due = start + std::chrono::milliseconds(wait);
                left = std::max<int64_t>(left, std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
            }
            wait = static_cast<DWORD>(std::max<int64_t>(left, 0));
        }
        if (!s.Sleep(wait))
            break;
        core.queue.Done();
        s.WriterDone(Clock::now());
        s.WriterProgress();
    }
}

// Board reset (maker == false) and maker reset (maker == true): pause the
// reader and parser at their pause points, rebuild the engine's objects under
// the data lock, empty the input buffer and report through the device-state
// callback; report false when the threads did not pause in time.
void ThrdWrtDt_Reset(EmGnss_DeviceCore& core, Session& s, bool maker)
{
    s.ResetEvent(maker ? Session::kMakerResetEvent : Session::kBoardResetEvent);
    Em_Gnss* engine = core.engine.get();
    if (engine == nullptr)
        return;
    const EmGnss_Timings t = GetEmGnssTimings();
    s.RequestPause(s.parser);
    s.RequestPause(s.reader);
    bool paused = s.WaitBothPaused(s.parser, s.reader, t.resetPollMs * t.resetPolls);
    if (s.Stopping())
        return;  // closing: the threads end, nothing is reset
    std::unique_lock<tessary::TimedMutex> gate(core.parseGate, std::defer_lock);
    if (paused)
        paused = gate.try_lock_for(std::chrono::milliseconds(t.resetPollMs));
    if (!paused) {
        s.Resume(s.parser);
        s.Resume(s.reader);
        engine->IsOemChanged(false);
        return;
    }
    {
        Em_CrtSect_Lock lock(&core.dataLock);
        if (maker) {
            MAINBD_OEM_TYPE board = engine->Get_GnsMd();
            engine->Reset_Mnfctr(core.pendingMaker.load());
            engine->Reset_GnsMd(board);
        } else {
            engine->Reset_GnsMd(core.pendingBoard.load());
        }
        engine->Data_Clear();
        gate.unlock();
        engine->IsOemChanged(true);
    }
    s.Resume(s.parser);
    s.Resume(s.reader);
    if (maker) {
        core.pendingMaker = engine->Get_Mnfctr();
    } else {
        core.pendingBoard = engine->Get_GnsMd();
    }
}

// Writer thread: commands and resets, until the exit event.
void ThreadWrtData(CorePtr core, SessionPtr s)
{
    s->WaitForStart();
    for (;;) {
        Session::Event e = s->WaitAnyEvent();
        if (e == Session::kWriteEvent && ResetBeforeCorrections(*core, *s)) {
            s->SetEvent(Session::kWriteEvent);  // the corrections after the reset
            e = s->IsSet(Session::kMakerResetEvent) ? Session::kMakerResetEvent : Session::kBoardResetEvent;
        }
        if (e == Session::kExitEvent || s->Stopping()) {
            s->ResetEvent(Session::kExitEvent);
            break;
        }
        switch (e) {
        case Session::kWriteEvent: ThrdWrtDt_Evnt1(*core, *s); break;
        case Session::kBoardResetEvent: ThrdWrtDt_Reset(*core, *s, false); break;
        case Session::kMakerResetEvent: ThrdWrtDt_Reset(*core, *s, true); break;
        default: break;
        }
    }
    ThreadEnd(core, s, s->writer);
}

// A path that does not fit is refused, never cut: the first 255 bytes of a
// long path may name another file.
bool CopyPath(char (&dest)[256], const char* path)
{
    size_t n = path ? strnlen(path, sizeof dest) : sizeof dest;
    if (n >= sizeof dest) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, path, n);
    dest[n] = '\0';
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

EmGnss_Receiver::EmGnss_Receiver(GNSS_MANUFACTURER maker, MAINBD_OEM_TYPE board)
{
    InitInstance(maker, board);
    g_receive = true;
}

EmGnss_Receiver::~EmGnss_Receiver() { ExitInstance(); }

void EmGnss_Receiver::InitInstance(GNSS_MANUFACTURER maker, MAINBD_OEM_TYPE board)
{
    m_readBlock = kMaxReadBlock;
    m_paramCom = VnComm::PARAM_COM{};
    m_paramCom.Port = 1;
    m_paramCom.BaudRate = 9600;
    m_paramCom.DataBits = 8;
    m_paramCom.Parity = 0;
    m_paramCom.StopBits = 0;
    m_paramCom.RxQueue = 1024;
    m_paramCom.TxQueue = 1024;
    m_paramBt = VnComm::PARAM_BT{};
    m_paramBt.Port = 8;
    m_paramSock = VnComm::PARAM_SOCK{};
    std::memset(m_filePath, 0, sizeof m_filePath);
    m_portKind = -1;
    m_core = std::make_shared<EmGnss_DeviceCore>();
    m_core->engine = std::make_unique<Em_Gnss>(maker, VnParse::MAINBD_NOVATEL);
    m_core->engine->Reset_GnsMd(board);
    m_core->pendingMaker = m_core->engine->Get_Mnfctr();
    m_core->pendingBoard = m_core->engine->Get_GnsMd();
}

void EmGnss_Receiver::ExitInstance()
{
    if (Session())
        Port_Close();
    m_core.reset();  // a thread still inside a callback keeps it until it ends
}

std::shared_ptr<EmGnss_DeviceSession> EmGnss_Receiver::Session() const { return std::atomic_load(&m_session); }

Em_Gnss* EmGnss_Receiver::Engine() const { return m_core ? m_core->engine.get() : nullptr; }

// ---------------------------------------------------------------------------
// Port
// ---------------------------------------------------------------------------

void EmGnss_Receiver::Set_PortPar(const VnComm::PARAM_COM& param) { m_paramCom = param; }
void EmGnss_Receiver::Set_PortPar(const VnComm::PARAM_BT& param) { m_paramBt = param; }
void EmGnss_Receiver::Set_PortPar(const VnComm::PARAM_SOCK& param) { m_paramSock = param; }
void EmGnss_Receiver::Set_PortPar(const char* path) { CopyPath(m_filePath, path); }

// Everything of the object that an open needs is done before the threads
// start: from then on a callback may release the object (a client stopping
// tracking from its first message), and the opening thread touches nothing
// of it any more.
bool EmGnss_Receiver::OpenKind(int32_t kind, const void* param, const std::function<void(Em_Gnss&)>& setUp)
{
    if (Session())
        return false;
    CommPort* port = nullptr;
    if (::CreatePortInstance(kind, param, port) != 0 || port == nullptr)
        return false;
    m_portKind = kind;
    const DWORD baud = kind == VnComm::PortKind_Bluetooth ? m_paramBt.BaudRate : m_paramCom.BaudRate;
    m_core->baud = baud != 0 ? baud : EmGnss_CommandQueue::kFallbackBaud;
    if (setUp) {
        Em_CrtSect_Lock lock(&m_core->dataLock);
        setUp(*m_core->engine);
    }
    return Port_StarThrd(port, kind);
}

bool EmGnss_Receiver::Port_Open(const VnComm::PARAM_COM& param)
{
    if (Session())
        return false;
    m_paramCom = param;
    return OpenKind(VnComm::PortKind_Serial, &m_paramCom, [](Em_Gnss& engine) {
        engine.Set_Com_Status(VnParse::COM_STATUS_CABLE);
    });
}

bool EmGnss_Receiver::Port_Open(const VnComm::PARAM_BT& param)
{
    if (Session())
        return false;
    m_paramBt = param;
    const unsigned outputPort = static_cast<unsigned>(m_paramBt.Port) - 1u;
    return OpenKind(VnComm::PortKind_Bluetooth, &m_paramBt, [outputPort](Em_Gnss& engine) {
        engine.Set_Com_Status(VnParse::COM_STATUS_BLUETOOTH);
        engine.SetOutputPort(outputPort);
    });
}

bool EmGnss_Receiver::Port_Open(const VnComm::PARAM_SOCK& param)
{
    if (Session())
        return false;
    m_paramSock = param;
    return OpenKind(VnComm::PortKind_Socket, &m_paramSock, nullptr);
}

bool EmGnss_Receiver::Port_Open(const char* path)
{
    if (Session())
        return false;
    if (!CopyPath(m_filePath, path))
        return false;
    return OpenKind(VnComm::PortKind_File, m_filePath, nullptr);
}

bool EmGnss_Receiver::Port_ReOpen(const VnComm::PARAM_COM& param) { return Port_Close() && Port_Open(param); }
bool EmGnss_Receiver::Port_ReOpen(const VnComm::PARAM_BT& param) { return Port_Close() && Port_Open(param); }
bool EmGnss_Receiver::Port_ReOpen(const VnComm::PARAM_SOCK& param) { return Port_Close() && Port_Open(param); }
bool EmGnss_Receiver::Port_ReOpen(const char* path) { return Port_Close() && Port_Open(path); }

// Starts the three threads; they run once the session is stored. The caller
// must not touch the object after a true return.
bool EmGnss_Receiver::Port_StarThrd(CommPort* port, int32_t kind)
{
    auto s = std::make_shared<EmGnss_DeviceSession>(port, kind);
    try {
        ++g_activeThreads;
        s->parser.thread = std::thread(ThreadPrcData, m_core, s);
        s->parser.id = s->parser.thread.get_id();
        ++g_activeThreads;
        s->reader.thread = std::thread(ThreadRdData, m_core, s);
        s->reader.id = s->reader.thread.get_id();
        ++g_activeThreads;
        s->writer.thread = std::thread(ThreadWrtData, m_core, s);
        s->writer.id = s->writer.thread.get_id();
    } catch (const std::system_error&) {
        --g_activeThreads;  // counted for the thread that did not start
        // No thread could be started: undo, the port closes with the session.
        s->RequestStop();
        for (Session::Worker* w : {&s->parser, &s->reader, &s->writer}) {
            if (w->thread.joinable())
                w->thread.join();
        }
        return false;
    }
    std::atomic_store(&m_session, s);
    s->Start();
    return true;
}

bool EmGnss_Receiver::Port_Close()
{
    SessionPtr s = std::atomic_exchange(&m_session, SessionPtr());
    if (!s)
        return true;
    s->RequestStop();
    const DWORD bound = GetEmGnssTimings().stopBoundMs;
    for (Session::Worker* w : {&s->writer, &s->parser, &s->reader}) {
        if (!w->thread.joinable())
            continue;
        if (!s->IsCurrentThread(*w) && !s->WaitEnded(*w, bound)) {
            // Still inside a client callback: let it finish; it holds the
            // session and the core until then.
            tessary::ThreadReaper::Adopt(std::move(w->thread));
        } else {
            // Closing from a callback on this very thread, it ends on its
            // own once the callback returns, and the reaper joins it.
            tessary::ThreadReaper::JoinOrAdopt(w->thread);
        }
    }
    // The port is closed and destroyed with the session's last owner: now,
    // unless a thread still holds it.
    return true;
}

namespace {

// Nothing queued and nothing in hand: true, and the open port is told that
// its close may let what it still holds go out (unless the line is lost by
// then).
bool DrainedKeepingOutput(EmGnss_CommandQueue& queue, Session& s)
{
    if (!queue.Drained())
        return false;
    if (CommPort* port = s.Port())
        port->KeepOutputAtClose();
    return true;
}

}  // namespace

// The bound is taken once, from what is queued and in hand when the drain
// begins, and grows by the writer's lateness from then on (the record in
// hand's as it runs); records queued meanwhile are waited for while it lasts.
bool EmGnss_Receiver::Cmds_Drain()
{
    using Clock = std::chrono::steady_clock;
    EmGnss_CommandQueue& queue = m_core->queue;
    SessionPtr s = Session();
    if (!s)
        return queue.Drained();
    Session::Worker* me = s->CurrentWorker();
    if (me == &s->writer)
        return DrainedKeepingOutput(queue, *s);  // the writer cannot write while it waits here
    const Clock::time_point start = Clock::now();
    const uint64_t lateAtStart = s->WriterLatenessUs(start);
    const uint64_t boundUs =
        queue.PendingTimeUs(m_core->baud.load()) + static_cast<uint64_t>(GetEmGnssTimings().drainMarginMs) * 1000u;
    const Clock::time_point bound = start + std::chrono::microseconds(boundUs);
    // The writer's lateness stretches the bound by at most its own length
    // and kLateAllowanceMs for every record it waits for: a writer that
    // oversleeps on every record, however busy the machine, still finishes,
    // while one held in its writes by a line that takes nothing (each write
    // waits its time-out of a second or more) does not hold the stop for ever.
    const uint64_t mostLateUs = boundUs + static_cast<uint64_t>(queue.Size() + 1) * kLateAllowanceMs * 1000u;
    for (;;) {
        if (DrainedKeepingOutput(queue, *s))
            return true;
        CommPort* port = s->Port();
        if (s->Stopping() || port == nullptr || !port->IsOpen() || port->IsLost())
            return false;
        // The writer's reset waits for this very thread to pause.
        if (me != nullptr && me->state.load() == kThreadPauseRequested)
            return false;
        const Clock::time_point now = Clock::now();
        const uint64_t late = s->WriterLatenessUs(now);
        const Clock::time_point deadline =
            bound + std::chrono::microseconds(std::min(late > lateAtStart ? late - lateAtStart : 0, mostLateUs));
        const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0)
            return DrainedKeepingOutput(queue, *s);  // done just now
        s->WaitWriterProgress(static_cast<DWORD>(left));
    }
}

bool EmGnss_Receiver::IsPortOpen()
{
    SessionPtr s = Session();
    return s && s->Port() != nullptr && s->Port()->IsOpen();
}

void EmGnss_Receiver::Port_SetBuf(unsigned n)
{
    if (Session() && n < kMaxReadBlock) {
        m_readBlock = n;
        m_core->readBlock = n;
    }
}

void EmGnss_Receiver::Port_SetBaud(unsigned baud)
{
    switch (baud) {
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
        ::SetBaud(baud);
        m_core->baud = baud;
        break;
    default: break;
    }
}

bool EmGnss_Receiver::SetBreak()
{
    SessionPtr s = Session();
    return s && s->Port() != nullptr && s->Port()->SetBreak();
}

bool EmGnss_Receiver::ClearBreak()
{
    SessionPtr s = Session();
    return s && s->Port() != nullptr && s->Port()->ClearBreak();
}

void EmGnss_Receiver::IsReadData(bool on) { g_receive = on; }

// ---------------------------------------------------------------------------
// Resets and the pause handshake
// ---------------------------------------------------------------------------

void EmGnss_Receiver::ReSetGnsMd(MAINBD_OEM_TYPE board)
{
    if (Engine() == nullptr)
        return;
    m_core->pendingBoard = board;
    if (SessionPtr s = Session())
        s->SetEvent(Session::kBoardResetEvent);
}

void EmGnss_Receiver::ReSetMnfctr(GNSS_MANUFACTURER maker)
{
    if (Engine() == nullptr)
        return;
    m_core->pendingMaker = maker;
    if (SessionPtr s = Session())
        s->SetEvent(Session::kMakerResetEvent);
}

void EmGnss_Receiver::SetSupdThreads()
{
    SessionPtr s = Session();
    if (!s)
        return;
    s->RequestPause(s->parser);
    s->RequestPause(s->reader);
    s->Sleep(GetEmGnssTimings().resetPollMs);
}

bool EmGnss_Receiver::ThrdsSupded()
{
    SessionPtr s = Session();
    return s && s->IsPaused(s->parser) && s->IsPaused(s->reader);
}

void EmGnss_Receiver::ThrdsRusm()
{
    SessionPtr s = Session();
    if (!s)
        return;
    if (s->IsPaused(s->parser))
        s->Resume(s->parser);
    if (s->IsPaused(s->reader))
        s->Resume(s->reader);
}

void EmGnss_Receiver::RegisterCbs_Receiver(const VnParse::_CALLBACKS_RECEIVER* callbacks, const void* context)
{
    if (Em_Gnss* engine = Engine())
        engine->Reg_Callbacks(callbacks, context);
    if (callbacks != nullptr)
        m_core->msgCallback = callbacks->msgCallback;
    if (context != nullptr)
        m_core->msgContext = const_cast<void*>(context);
}

void EmGnss_Receiver::ThrdWrtDt_Evnt0(EmGnss_Receiver* object)
{
    if (object == nullptr)
        return;
    if (SessionPtr s = object->Session())
        s->ResetEvent(Session::kExitEvent);
}

void EmGnss_Receiver::Cmd_WrtEnvt()
{
    if (SessionPtr s = Session())
        s->SetEvent(Session::kWriteEvent);
}

// ---------------------------------------------------------------------------
// Queueing and writing
// ---------------------------------------------------------------------------

void EmGnss_Receiver::Cmds_Write(const std::vector<_STR_CMD>& records) { m_core->Queue(records, Session().get()); }

void EmGnss_Receiver::Send_DataToPort(const BYTE* data, unsigned length)
{
    Em_CrtSect_Lock lock(&m_core->dataLock);
    if (data == nullptr || length == 0)
        return;
    Cmds_Write(EmGnss_CommandQueue::Split(data, length));
}

size_t EmGnss_Receiver::Send_DiffDataToGnss(const BYTE* data, unsigned length)
{
    if (data == nullptr || length == 0)
        return 0;
    SessionPtr s = Session();
    Cmds records;
    {
        Em_CrtSect_Lock lock(&m_core->dataLock);
        if (m_core->engine)
            m_core->engine->Send_DiffDataToGnss(records, const_cast<BYTE*>(data), length);
    }
    const size_t dropped =
        m_core->queue.AppendCorrections(records, EmGnss_CommandQueue::BacklogBound(m_core->baud.load()));
    if (s)
        s->SetEvent(Session::kWriteEvent);
    return dropped;
}

size_t EmGnss_Receiver::Flush_DiffData()
{
    const size_t dropped = m_core->queue.PromoteCorrections(EmGnss_CommandQueue::StopBacklog(m_core->baud.load()));
    Cmd_WrtEnvt();
    return dropped;
}

size_t EmGnss_Receiver::Queued_DiffData() { return m_core->queue.CorrectionBytes(); }

void EmGnss_Receiver::Send_TmMdl(unsigned mode)
{
    Em_CrtSect_Lock lock(&m_core->dataLock);
    if (m_portKind == VnComm::PortKind_File || !m_core->engine)
        return;
    SessionPtr s = Session();
    Cmds records;
    m_core->engine->Get_TmMdl(records, mode);
    m_core->Queue(records, s.get());
    if (s)
        s->Sleep(GetEmGnssTimings().modeSwitchSleepMs);
    m_core->engine->Data_Clear();
    m_core->pendingMaker = mode == 1 ? VnParse::GNSS_MANUFACTURER_OTHER : VnParse::GNSS_MANUFACTURER_TREMO;
    if (s)
        s->SetEvent(Session::kMakerResetEvent);
}

}  // namespace VnDevice
}  // namespace Tessary2011

// ---------------------------------------------------------------------------
// Board commands: built by the engine under the data lock, then queued
// ---------------------------------------------------------------------------

namespace Tessary2011 {
namespace VnDevice {

// One row per command method: the engine builder it forwards to.
#define EMGNSS_QUEUE(method, params, call)                                                                             \
    void EmGnss_Receiver::method params                                                                                \
    {                                                                                                                  \
        SessionPtr s = Session();                                                                                      \
        m_core->BuildAndQueue(s.get(), [&](Em_Gnss& e, Cmds& v) {                                                      \
            (void)v;                                                                                                   \
            e.call;                                                                                                    \
        });                                                                                                            \
    }
#define EMGNSS_QUEUE_R(type, fallback, method, params, call)                                                           \
    type EmGnss_Receiver::method params                                                                                \
    {                                                                                                                  \
        SessionPtr s = Session();                                                                                      \
        return m_core->BuildAndQueue<type>(s.get(), fallback, [&](Em_Gnss& e, Cmds& v) { return e.call; });            \
    }

EMGNSS_QUEUE(Send_Gnss_Init, (), Get_Gnss_Inite(v))
EMGNSS_QUEUE(Send_Gnss_StartRv, (), Get_Gnss_StartRover(v))
EMGNSS_QUEUE(Send_Gnss_StartBs, (), Get_Gnss_StartBase(v))
EMGNSS_QUEUE(Send_Gnss_Reset, (), Get_Gnss_Reset(v))
EMGNSS_QUEUE(Set_Gnss_ElevMask, (unsigned degrees), Set_Gnss_ElevDgre(degrees, v))
EMGNSS_QUEUE(Set_Gnss_PosFrq, (VnParse::GNSS_FRQ rate), Set_Gnss_PosFrq(v, rate))
EMGNSS_QUEUE(Send_Gnss_Obs, (VnParse::GNSS_FRQ rate), Send_Gnss_Obs(v, rate))
EMGNSS_QUEUE(Send_Gnss_Ephemeris, (VnParse::GNSS_FRQ rate), Send_Gnss_Ephemeris(v, rate))
EMGNSS_QUEUE(Send_Gnss_EphemSat, (unsigned satellite), Send_Gnss_EphemSat(v, static_cast<int>(satellite)))
EMGNSS_QUEUE(Set_Gnss_SatUse, (unsigned satellite, bool use, unsigned system),
             Set_Gnss_SatUse(v, static_cast<int>(satellite), use, static_cast<int>(system)))
EMGNSS_QUEUE(Send_Gnss_ElevMask, (), Get_Gnss_ElevMask(v))
EMGNSS_QUEUE(Set_Gnss_Nmea, (DWORD sentenceMask, VnParse::GNSS_FRQ rate), Set_Gnss_Nmea(v, sentenceMask, rate))
EMGNSS_QUEUE(Set_Gnss_RawData, (), Set_Cmd_RawData(v))
EMGNSS_QUEUE(Send_Gnss_UnlogData, (), Send_Gnss_UnlogData(v))
EMGNSS_QUEUE(Send_PassCom_Char, (int port), Get_Cmd_PassCom(v, static_cast<DWORD>(port)))
EMGNSS_QUEUE(Set_GNSS_OEMBaud, (unsigned baud), Set_GNSS_OEMBaud(v, baud))
EMGNSS_QUEUE(Send_DeviceInfo, (), Get_DeviceInfo(v))
EMGNSS_QUEUE(Send_Battery, (), Get_Battery(v))
EMGNSS_QUEUE(Send_CloseReceiver, (), Get_CloseReceiver(v))
EMGNSS_QUEUE(Send_200Data, (bool on), Get_200Data(v, on))
EMGNSS_QUEUE_R(bool, false, Send_Gprs_Version, (), Send_Gprs_Version(v))
EMGNSS_QUEUE(Send_Gprs_Info, (), Get_Gprs_Info(v))
EMGNSS_QUEUE(Send_Gprs_Signal, (), Get_Gprs_Signal(v))
EMGNSS_QUEUE(Send_Gprs_Status, (), Get_Gprs_Status(v))
EMGNSS_QUEUE(Send_Gprs_Eroinfo, (), Get_Gprs_Eroinfo(v))
EMGNSS_QUEUE(Send_Gprs_Reset, (), Get_Gprs_Reset(v))
EMGNSS_QUEUE(Send_Gprs_CosMdl, (), Get_Gprs_CosMdl(v))
EMGNSS_QUEUE_R(int, -1, Send_Radio_Frq, (), Get_Radio_Frq(v))
EMGNSS_QUEUE_R(int, 0, Send_Radio_Power, (), Get_Radio_Power(v))
EMGNSS_QUEUE_R(int, 0, Send_Radio_Baudrate, (), Get_Cmd_Radio_Baudrate(v))
EMGNSS_QUEUE_R(int, 0, Set_Radio_Power, (VnParse::Radio_Power power), Set_Radio_Power(v, power))
EMGNSS_QUEUE_R(int, 0, Set_Radio_Baudrate, (VnParse::Radio_Baudrate baud), Set_Radio_Baudrate(v, baud))
EMGNSS_QUEUE(Set_Radio_Frq, (double mhz), Set_Radio_Frq(v, mhz))
EMGNSS_QUEUE(Set_Radio_Mdl, (VnParse::Rdo_Mdl model), Set_Radio_Mdl(v, model))
EMGNSS_QUEUE(Set_Gprs_Ip, (const VnParse::IP_ADRES& address, unsigned port, VnParse::Protocol_Net protocol),
             Set_Gprs_Ip(v, address, port, protocol))
EMGNSS_QUEUE(Set_Gprs_SvcInfo, (const VnParse::SvcInfo& info), Set_Gprs_SvcInfo(v, info))
EMGNSS_QUEUE(Set_Gprs_Modle, (VnParse::Gprs_Modle model), Set_Gprs_Modle(v, model))
EMGNSS_QUEUE(Set_Gprs_Baseid, (const BYTE* id, DWORD length), Set_Gprs_BaseId(v, id, length))
EMGNSS_QUEUE(Set_Cors_Login, (const VnParse::cors_info& login), Set_Cors_Login(v, login))
EMGNSS_QUEUE(Send_DevcInfo_Update_Str, (), Send_DevcInfo_Update_Str(v))
EMGNSS_QUEUE(Send_DevcInfo_Update_Crs, (unsigned kind, const BYTE* data, unsigned length),
             Send_DevcInfo_Update_Crs(v, static_cast<int>(kind), data, length))
EMGNSS_QUEUE(Set_DevcInfo_Mask, (unsigned value), Set_DevcInfo_Mask(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_RrdTp, (unsigned value), Set_DevcInfo_RrdTp(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_RrdTime, (unsigned value), Set_DevcInfo_RrdTime(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_RrdFrq, (unsigned value), Set_DevcInfo_RrdFrq(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_OutPut, (unsigned value), Set_DevcInfo_OutPut(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_StrtTp, (unsigned value), Set_DevcInfo_StrtTp(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_TrsmtPort, (unsigned value), Set_DevcInfo_TrsmtPort(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_DevcInfo_TrsmtFmat, (unsigned value), Set_DevcInfo_TrsmtFmat(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_Gprs_CosMdl, (unsigned value), Set_Gprs_CosMdl(v, static_cast<int>(value)))
EMGNSS_QUEUE(Send_Dial_Prtl, (), Send_Dial_Prtl(v))
EMGNSS_QUEUE(Set_Dial_Prtl, (unsigned value), Set_Dial_Prtl(v, static_cast<int>(value)))
EMGNSS_QUEUE(Set_Cors_Info_Auto, (const VnParse::cors_info& login, unsigned mode),
             Set_Cors_Info_Auto(v, login, static_cast<int>(mode)))
EMGNSS_QUEUE(Send_Cors_Info_Auto, (), Send_Cors_Info_Auto(v))
EMGNSS_QUEUE(Send_Gprs_GetList, (), Send_Gprs_GetList(v))
EMGNSS_QUEUE(Send_Gprs_DisConct, (), Send_Gprs_DisConct(v))
EMGNSS_QUEUE(Send_Gprs_DiffInfo, (), Send_Gprs_DiffInfo(v))
// The stored record is read; the empty vector then only wakes the writer.
EMGNSS_QUEUE(Get_Cors_Info_Auto, (VnParse::cors_info & login, int& mode), Get_Cors_Info_Auto(login, mode))

#undef EMGNSS_QUEUE
#undef EMGNSS_QUEUE_R

// ---------------------------------------------------------------------------
// Getters
// ---------------------------------------------------------------------------

// Every getter and setter runs under the data lock, so that none overlaps a
// reset replacing the engine's manufacturer object (the writer thread) nor
// reads what it frees. The engine's own locks are never held across a
// callback, so a callback on the parser thread may call these too.
#define EMGNSS_GET(type, fallback, method, params, call)                                                               \
    type EmGnss_Receiver::method params                                                                                \
    {                                                                                                                  \
        Em_CrtSect_Lock lock(&m_core->dataLock);                                                                       \
        Em_Gnss* e = m_core->engine.get();                                                                             \
        if (e == nullptr)                                                                                              \
            return fallback;                                                                                           \
        return e->call;                                                                                                \
    }

EMGNSS_GET(void, , Get_Gnss_SatInfo, (int system, unsigned* count, VnParse::SATLLITE_STR* satellites),
           Get_Gnss_SatInfo(system, count, satellites))
EMGNSS_GET(void, , Get_Gnss_SatUse, (int which, VnParse::SAT_USE* use), Get_Gnss_SatUse(which, use))
EMGNSS_GET(void, , Get_Gnss_SatTypeNum, (int& count), Get_Gnss_SatTypeNum(count))
EMGNSS_GET(void, , Get_Gnss_Dops, (VnParse::Dops * dops), Get_Gnss_Dops(dops))
EMGNSS_GET(void, , Get_Gnss_Precision, (VnParse::Precisions * precisions), Get_Gnss_Precision(precisions))
EMGNSS_GET(void, , Get_Gnss_Gpgga, (BYTE * text, unsigned* length), Get_Gnss_Gpgga(text, length))
EMGNSS_GET(void, , Get_Gnss_Gprmc, (double& speed, double& course), Get_Gnss_Gprmc(speed, course))
EMGNSS_GET(void, , Get_Gnss_Baseinfo, (VnParse::BASEINFO & info), Get_Gnss_Baseinfo(info))
EMGNSS_GET(void, , Get_Gnss_Data, (BYTE * text, unsigned* length), Get_Gnss_Gpgga(text, length))
EMGNSS_GET(GNSS_MANUFACTURER, static_cast<GNSS_MANUFACTURER>(0), Get_Gnss_Manufacturer, (), Get_Mnfctr())
EMGNSS_GET(MAINBD_OEM_TYPE, static_cast<MAINBD_OEM_TYPE>(0), Get_MAINBD_OEM_TYPE, (), Get_GnsMd())
EMGNSS_GET(const VnParse::Base_Config*, nullptr, Get_Gnss_BsCfg, (), Get_Gnss_BsCfg())
EMGNSS_GET(void, , Set_Gnss_BsCfg, (const VnParse::Base_Config& config), Set_Gnss_BsCfg(config))
EMGNSS_GET(const VnParse::Rover_Config*, nullptr, Get_Gnss_RvCfg, (), Get_Gnss_RvCfg())
EMGNSS_GET(void, , Set_Gnss_RvCfg, (const VnParse::Rover_Config& config), Set_Gnss_RvCfg(config))
EMGNSS_GET(VnParse::Radio_Power, static_cast<VnParse::Radio_Power>(0), Get_Radio_Power, (), Get_Radio_Power())
EMGNSS_GET(VnParse::Radio_Baudrate, VnParse::RADIO_BAUDRATE_UNKNOWN, Get_Radio_Baudrate, (), Get_Radio_Baudrate())
EMGNSS_GET(VnParse::Rdo_Mdl, VnParse::RDO_MDL_UNKNOWN, Get_Transmit_Mdl, (), Get_Transmit_Mdl())
EMGNSS_GET(int, -1, Get_Battery_Grd, (), Get_Battery_Grd())
EMGNSS_GET(double, -1.0, Get_Radio_Frq, (), Get_Radio_Frq())
EMGNSS_GET(int, -1, Get_Radio_Range, (VnParse::Radio_Range & range), Get_Radio_Range(range))
EMGNSS_GET(int, -1, Get_Radio_Info, (VnParse::Radio_Info & info), Get_Radio_Info(info))
EMGNSS_GET(unsigned, 0, Get_Dial_Prtl, (), Get_Dial_Prtl())
EMGNSS_GET(void, , GetInfo_DevcInfo, (VnParse::DEVICE_STR & info), GetInfo_DevcInfo(info))
EMGNSS_GET(void, , GetInfo_Gprs_Info, (VnParse::WirelessInfo & info), GetInfo_Gprs_Info(info))
EMGNSS_GET(int, -1, GetInfo_Gprs_Signal, (), GetInfo_Gprs_Signa())
EMGNSS_GET(VnParse::gprs_status, VnParse::GPRS_STATUS_UNKNOWN, GetInfo_Gprs_Status, (), GetInfo_Gprs_Status())
EMGNSS_GET(VnParse::gprs_ero, VnParse::GPRS_ERO_UNKNOWN, GetInfo_Gprs_Eroinfo, (), GetInfo_Gprs_Eroinfo())
EMGNSS_GET(int, -1, GetInfo_Gprs_CosMdl, (), GetInfo_Gprs_CosMdl())
EMGNSS_GET(double, -1.0, GetInfo_Gprs_Version, (), GetInfo_Gprs_Version())
EMGNSS_GET(unsigned, 0, GetInfo_Gnss_ElevMask, (), GetInfo_Gnss_ElevMask())
EMGNSS_GET(DWORD, 0, GetInfo_Gnss_Solutions, (), GetInfo_Gnss_Solutions())
EMGNSS_GET(void, , Set_TimeZone, (int hours), Set_TimeZone(hours))
EMGNSS_GET(int, 0, Get_TimeZone, (), Get_TimeZone())

EMGNSS_GET(void, , Get_Gnss_Ephemeris, (unsigned* system, VnParse::em_eph_t* ephemeris),
           Get_Gnss_Ephemeris(system, ephemeris))
EMGNSS_GET(void, , Get_Gnss_Obs_t, (VnParse::em_obs_t * observations), Get_Gnss_Obs_t(observations))
EMGNSS_GET(void, , Get_Gprs_GetList, (char* list, int* length), Get_Gprs_GetList(list, length))
EMGNSS_GET(void, , Get_Gprs_DiffInfo, (BYTE * info, int* length), Get_Gprs_DiffInfo(info, length))
EMGNSS_GET(void, , Get_Gnss_Trsinfo, (VnParse::TRSMT_INFO & info), Get_Gnss_Trsinfo(info))
EMGNSS_GET(void, , Get_FirmWare_Db, (DWORD key, VnParse::FIRMWARE_DEBUG& debug), Get_FirmWare_Db(key, debug))
EMGNSS_GET(void, , Get_PassCom_Char, (VnParse::PASSCOMCHAR & chars), Get_PassCom_Char(chars))
EMGNSS_GET(void, , Set_GNSS_ParseNmea, (bool on), Set_GNSS_ParseNmea(on))
EMGNSS_GET(bool, false, GetEphemerisData, (BYTE * buffer, int size, int& length),
           GetEphemerisData(buffer, size, length))
EMGNSS_GET(bool, false, GetEphemerisObservations, (BYTE * buffer, int size, int& length),
           GetEphemerisObservations(buffer, size, length))

// Recording.
EMGNSS_GET(void, , Set_RcrdPPKHeadData,
           (const char* oemType, const char* receiverId, const char* fileTime, const char* model, const char* height,
            const char* antennaType, const char* measuredTo),
           SetRcrdPPKHeadData(oemType, receiverId, fileTime, model, height, antennaType, measuredTo))
EMGNSS_GET(void, , Set_PPKGoPoint, (double p1, double p2, double p3, int n, double t, const char* pointName, double h),
           SetGoInfo(p1, p2, p3, n, t, pointName, h))
EMGNSS_GET(void, , Set_PPKStopPoint,
           (double p1, double p2, double p3, int n, double t, const char* first, const char* second, DWORD k),
           SetStop(p1, p2, p3, n, t, first, second, k))
EMGNSS_GET(void, , Set_RcrdData, (bool on, const char* path), SetRcrdData(on, path))
EMGNSS_GET(bool, false, Set_RcrdPPKData, (bool on, const char* path), SetRcrdPPKData(on, path))
EMGNSS_GET(bool, false, Get_IsRcrdPPKData, (), GetIsRcrdPPKData())

#undef EMGNSS_GET

// A null record gets nothing.
void EmGnss_Receiver::Get_Gnss_Pos(VnParse::POS_INFO* pos)
{
    if (pos == nullptr)
        return;
    Em_CrtSect_Lock lock(&m_core->dataLock);
    if (m_core->engine)
        m_core->engine->Get_Gnss_Pos(pos);
}

void EmGnss_Receiver::Get_Gnss_Time(VnParse::Time_Str* time)
{
    if (time == nullptr)
        return;
    Em_CrtSect_Lock lock(&m_core->dataLock);
    if (m_core->engine)
        m_core->engine->Get_Gnss_Time(time);
}

}  // namespace VnDevice
}  // namespace Tessary2011
