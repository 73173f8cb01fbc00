/*
 * Implements the Windows serial-port calls over POSIX terminals. CreateFileW turns a COM name into
 * a device path, opens it non-blocking and takes an exclusive flock. It puts a terminal into raw
 * mode and registers a SerialDevice as the handle. Every other call finds that device through Find
 * and fails with ERROR_INVALID_HANDLE when there is none. ReadFile and WriteFile turn the
 * per-device time-outs set by SetCommTimeouts into poll deadlines. PurgeComm reports each call to
 * an optional observer set with SetPurgeObserver, and WaitCommInput and CommLineLost let callers
 * wait for input and notice a lost line.
 */
#include "platform/serial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/registry.h"
#include "platform/text.h"

using namespace tessary::detail;

namespace {

// One open port: owns the descriptor and the time-outs that ReadFile and WriteFile read on each
// call.
class SerialDevice : public KernelObject {
public:
    explicit SerialDevice(int fd) : fd(fd) {}
    // Exclusive mode is cleared before close; closing the descriptor also drops the flock taken in
    // CreateFileW.
    ~SerialDevice() override
    {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    // A port is never reported as signalled to a waiter.
    bool IsSignalled(std::thread::id) const override { return false; }

    // Copied under the lock, so a reader never sees a struct half updated by SetCommTimeouts on
    // another thread.
    COMMTIMEOUTS Timeouts()
    {
        std::lock_guard<std::mutex> guard(lock);
        return timeouts;
    }
    void SetTimeouts(const COMMTIMEOUTS& t)
    {
        std::lock_guard<std::mutex> guard(lock);
        timeouts = t;
    }

    const int fd;

private:
    std::mutex lock;
    COMMTIMEOUTS timeouts{};  // all zero: reads wait for the full count
};

// Looks up a handle under WaitLock; when the lookup gives no SerialDevice it sets
// ERROR_INVALID_HANDLE, and each caller below then returns FALSE.
std::shared_ptr<SerialDevice> Find(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(WaitLock());
    auto device = FindObjectAs<SerialDevice>(handle);
    if (!device)
        SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

// Maps errno to the last error and yields FALSE, so call sites can return it directly.
BOOL Fail(int err)
{
    SetLastError(tessary::ErrorFromErrno(err));
    return FALSE;
}

struct BaudRow {
    DWORD baud;
    speed_t code;
};
// Speeds valid in both directions. SetCommState accepts only the rates listed here, so 14400 fails
// with EINVAL, and GetCommState leaves BaudRate 0 for a speed missing from the table.
const BaudRow kBauds[] = {
    {110, B110},       {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

using Clock = std::chrono::steady_clock;

std::mutex g_purgeObserverLock;
std::function<void(HANDLE, DWORD)> g_purgeObserver;  // tessary::SetPurgeObserver

// Returns a copy, so the observer runs outside the lock.
std::function<void(HANDLE, DWORD)> PurgeObserver()
{
    std::lock_guard<std::mutex> guard(g_purgeObserverLock);
    return g_purgeObserver;
}

// Milliseconds left until `deadline`, for poll; -1 without a deadline.
int Remaining(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0..INT_MAX; a passed deadline gives 0, so poll only checks and returns.
    return left <= 0 ? 0 : static_cast<int>(left > 0x7fffffff ? 0x7fffffff : left);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD, HANDLE)
{
    // Only opening an existing device is supported.
    if (!name || creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view text(name, tessary::WideLength(name));
    // A COM name maps through ComPortDevice and any other name is used as a path; for example,
    // \\.\COM3 opens COM3's device and /dev/ttyUSB0 opens itself.
    int number = tessary::ComPortNumber(text);
    std::string path = number ? tessary::ComPortDevice(number) : tessary::Utf16ToUtf8(text);
    // O_NONBLOCK keeps open from waiting on modem lines and makes read and write return at once,
    // so all waiting is done with poll. O_NOCTTY keeps the port from becoming the controlling
    // terminal.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // A port held exclusively by another opener reads as "in use".
        if (errno == EBUSY)
            SetLastError(ERROR_ACCESS_DENIED);
        else
            Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    // Not shared: one holder at a time, in this process or another.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Terminals only. TIOCEXCL makes later opens by others fail with EBUSY, reported above as
    // access denied. Raw mode with CLOCAL ignores modem lines, CREAD turns the receiver on,
    // RTS/CTS flow control is off, and VMIN/VTIME 0 makes read return whatever is queued.
    if (::isatty(fd)) {
        ::ioctl(fd, TIOCEXCL);
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    // RegisterObject turns the device into the handle that the other calls look up through Find.
    return RegisterObject(std::make_shared<SerialDevice>(fd));
}

BOOL SetupComm(HANDLE port, DWORD, DWORD)
{
    // The kernel's queues have a fixed size; only the handle is checked.
    return Find(port) ? TRUE : FALSE;
}

BOOL GetCommState(HANDLE port, LPDCB dcb)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (!dcb)
        return Fail(EINVAL);
    termios tio{};
    if (::tcgetattr(device->fd, &tio) != 0)
        return Fail(errno);
    *dcb = DCB{};
    dcb->DCBlength = sizeof(DCB);
    dcb->fBinary = 1;
    // The output speed is taken as the port's rate; SetCommState always sets both speeds equal.
    speed_t speed = ::cfgetospeed(&tio);
    for (const auto& row : kBauds)
        if (row.code == speed)
            dcb->BaudRate = row.baud;
    switch (tio.c_cflag & CSIZE) {
    case CS5: dcb->ByteSize = 5; break;
    case CS6: dcb->ByteSize = 6; break;
    case CS7: dcb->ByteSize = 7; break;
    default: dcb->ByteSize = 8; break;
    }
    if (tio.c_cflag & PARENB) {
        dcb->fParity = 1;
        bool odd = tio.c_cflag & PARODD;
        // CMSPAR makes the parity bit fixed: mark with PARODD, space without it.
        if (tio.c_cflag & CMSPAR)
            dcb->Parity = odd ? MARKPARITY : SPACEPARITY;
        else
            dcb->Parity = odd ? ODDPARITY : EVENPARITY;
    }
    dcb->StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return TRUE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (!dcb)
        return Fail(EINVAL);
    const BaudRow* baud = nullptr;
    for (const auto& row : kBauds)
        if (row.baud == dcb->BaudRate)
            baud = &row;
    // Checked before the terminal is touched, so a rejected DCB leaves the line unchanged.
    if (!baud || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        (dcb->StopBits != ONESTOPBIT && dcb->StopBits != TWOSTOPBITS))
        return Fail(EINVAL);
    termios tio{};
    if (::tcgetattr(device->fd, &tio) != 0)
        return Fail(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize is 5..8 here; for example, 7 picks sizes[2], CS7.
    tio.c_cflag |= sizes[dcb->ByteSize - 5];
    switch (dcb->Parity) {
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    // Any other value leaves parity off, since the bits were cleared above.
    default: break;
    }
    if (dcb->StopBits == TWOSTOPBITS)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, baud->code) != 0 || ::cfsetospeed(&tio, baud->code) != 0)
        return Fail(errno);
    if (::tcsetattr(device->fd, TCSANOW, &tio) != 0)
        return Fail(errno);
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (!timeouts)
        return Fail(EINVAL);
    *timeouts = device->Timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (!timeouts)
        return Fail(EINVAL);
    device->SetTimeouts(*timeouts);
    return TRUE;
}

BOOL SetCommMask(HANDLE port, DWORD)
{
    // No line events are watched on this platform.
    return Find(port) ? TRUE : FALSE;
}

BOOL PurgeComm(HANDLE port, DWORD flags)
{
    // The observer is told first, even when the handle turns out to be invalid.
    if (auto observer = PurgeObserver())
        observer(port, flags);
    auto device = Find(port);
    if (!device)
        return FALSE;
    // Clear and abort flags both flush; for example, PURGE_RXCLEAR | PURGE_TXABORT flushes both
    // queues with TCIOFLUSH.
    bool rx = flags & (PURGE_RXCLEAR | PURGE_RXABORT), tx = flags & (PURGE_TXCLEAR | PURGE_TXABORT);
    if (!rx && !tx)
        return TRUE;
    int which = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
    // A descriptor that is not a terminal has no queues to flush and succeeds.
    if (::isatty(device->fd) && ::tcflush(device->fd, which) != 0)
        return Fail(errno);
    return TRUE;
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    int in = 0, out = 0;
    // A failing FIONREAD fails the call, while an output count the device cannot give reads as 0.
    // No line errors are tracked, so *errors is always 0.
    if (::ioctl(device->fd, FIONREAD, &in) != 0)
        return Fail(errno);
    if (::ioctl(device->fd, TIOCOUTQ, &out) != 0)
        out = 0;
    if (errors)
        *errors = 0;
    if (status) {
        status->cbInQue = static_cast<DWORD>(in < 0 ? 0 : in);
        status->cbOutQue = static_cast<DWORD>(out < 0 ? 0 : out);
    }
    return TRUE;
}

// TIOCSBRK starts a break on the line that lasts until TIOCCBRK.
static BOOL Break(HANDLE port, unsigned long request)
{
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (::ioctl(device->fd, request) != 0)
        return Fail(errno);
    return TRUE;
}

BOOL SetCommBreak(HANDLE port) { return Break(port, TIOCSBRK); }
BOOL ClearCommBreak(HANDLE port) { return Break(port, TIOCCBRK); }

BOOL ReadFile(HANDLE port, LPVOID buffer, DWORD count, LPDWORD read, LPVOID overlapped)
{
    if (read)
        *read = 0;
    auto device = Find(port);
    if (!device)
        return FALSE;
    // Overlapped I/O is refused; a null buffer is allowed only with a zero count.
    if (overlapped || (!buffer && count))
        return Fail(EINVAL);
    if (count == 0)
        return TRUE;
    const COMMTIMEOUTS t = device->Timeouts();
    // A MAXDWORD interval with zero totals returns at once with what is queued. Nonzero totals set
    // a deadline of multiplier × count + constant ms; for example, 10 × 20 + 100 = 300 ms. An
    // interval limit applies only after the first byte.
    const bool immediate =
        t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
    const bool totalLimited = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    const bool intervalLimited = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<uint64_t>(t.ReadTotalTimeoutMultiplier) * count +
                                                 t.ReadTotalTimeoutConstant);
    auto* bytes = static_cast<uint8_t*>(buffer);
    DWORD got = 0;
    while (got < count) {
        // With all fields zero the wait is -1, so poll blocks until the full count has come.
        int wait = 0;
        if (!immediate) {
            wait = Remaining(totalLimited, deadline);
            // The interval counts from each poll; for example, a 50 ms interval with 120 ms left
            // waits 50 ms. Without a total limit the interval alone bounds the wait.
            if (got > 0 && intervalLimited) {
                int interval = static_cast<int>(std::min<DWORD>(t.ReadIntervalTimeout, 0x7fffffff));
                wait = wait < 0 ? interval : std::min(wait, interval);
            }
        }
        pollfd p{device->fd, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            if (read)
                *read = got;
            return Fail(errno);
        }
        if (ready == 0)
            break;  // time-out: what came so far is the result
        // Reads at most what is still missing, so the buffer is never overrun; EAGAIN or EINTR
        // loops back to poll.
        ssize_t n = ::read(device->fd, bytes + got, count - got);
        if (n > 0) {
            got += static_cast<DWORD>(n);
        } else if (n == 0) {
            if (p.revents & POLLHUP) {  // the other end of the line is gone
                if (read)
                    *read = got;
                return Fail(EPIPE);
            }
            break;  // end of a file
        } else if (errno != EAGAIN && errno != EINTR) {
            if (read)
                *read = got;
            return Fail(errno);  // EIO: the other end of the line is gone
        }
    }
    // A time-out is success with *read possibly below count.
    if (read)
        *read = got;
    return TRUE;
}

BOOL WriteFile(HANDLE port, LPCVOID data, DWORD count, LPDWORD written, LPVOID overlapped)
{
    if (written)
        *written = 0;
    auto device = Find(port);
    if (!device)
        return FALSE;
    if (overlapped || (!data && count))
        return Fail(EINVAL);
    const COMMTIMEOUTS t = device->Timeouts();
    // Only the write totals are used, e.g. 5 × 100 + 50 = 550 ms; with both zero the write waits
    // without limit.
    const bool limited = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<uint64_t>(t.WriteTotalTimeoutMultiplier) * count +
                                                 t.WriteTotalTimeoutConstant);
    const auto* bytes = static_cast<const uint8_t*>(data);
    DWORD put = 0;
    while (put < count) {
        // Writes until the kernel buffer is full (EAGAIN), then polls for room until the deadline;
        // a count of 0 writes nothing and succeeds.
        ssize_t n = ::write(device->fd, bytes + put, count - put);
        if (n > 0) {
            put += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            if (written)
                *written = put;
            return Fail(errno);
        }
        pollfd p{device->fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, Remaining(limited, deadline));
        if (ready == 0)
            break;  // time-out: a short write
        // EINTR from poll falls through and the write is retried.
        if (ready < 0 && errno != EINTR) {
            if (written)
                *written = put;
            return Fail(errno);
        }
    }
    if (written)
        *written = put;
    return TRUE;
}

namespace tessary {

// Gives the number for names like COM3, com12: or \\.\COM12, else 0. Letters match without case by
// setting bit 0x20, and numbers above 255 give 0, so COM256, COM1a, a bare COM and COM0 are not
// ports.
int ComPortNumber(std::u16string_view name)
{
    if (name.size() >= 4 && name.substr(0, 4) == u"\\\\.\\")
        name.remove_prefix(4);
    if (!name.empty() && name.back() == u':')
        name.remove_suffix(1);
    if (name.size() < 4 || (name[0] | 0x20) != u'c' || (name[1] | 0x20) != u'o' || (name[2] | 0x20) != u'm')
        return 0;
    int number = 0;
    for (char16_t c : name.substr(3)) {
        if (c < u'0' || c > u'9')
            return 0;
        number = number * 10 + (c - u'0');
        if (number > 255)
            return 0;
    }
    return number;
}

bool WaitCommInput(HANDLE port, DWORD timeoutMs)
{
    // The deadline is fixed first, so retries after EINTR use only the time left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto device = Find(port);
    if (!device) {
        // An unknown handle still takes the full time, so a caller polling in a loop does not
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    for (;;) {
        pollfd p{device->fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(true, deadline));
        // A hung-up terminal also reports POLLIN, yet has nothing to read.
        if (ready > 0 && (p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
            return true;
        if (ready == 0)
            return false;
        if (ready < 0 && errno == EINTR)
            continue;
        // Hang-up or error without bytes: nothing will come before the time is up.
        std::this_thread::sleep_until(deadline);
        return false;
    }
}

bool CommLineLost(HANDLE port)
{
    auto device = Find(port);
    if (!device)
        return false;
    pollfd p{device->fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A zero-time poll; the line counts as lost only when it reports hang-up or error.
    if (ready <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return false;
    // A hung-up line may still hold bytes that came before: those are read first.
    int queued = 0;
    if (::ioctl(device->fd, FIONREAD, &queued) == 0 && queued > 0)
        return false;
    return true;
}

// An empty function removes the observer.
void SetPurgeObserver(std::function<void(HANDLE port, DWORD flags)> observer)
{
    std::lock_guard<std::mutex> guard(g_purgeObserverLock);
    g_purgeObserver = std::move(observer);
}

std::string ComPortDevice(int number)
{
    std::u16string path;
    std::u16string value = FormatWide("COM%d", number);
    // Reads COMn from the Ports key, e.g. COM1=sz:/dev/ttyUSB0. An empty or missing value falls
    // back to /dev/ttyS with the number less one, so COM1 gives /dev/ttyS0.
    if (RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Tessary\\Ports", value, path) && !path.empty())
        return Utf16ToUtf8(path);
    return FormatNarrow("/dev/ttyS%d", number - 1);
}

}  // namespace tessary
