// The binary-packet board's firmware upgrade over the handheld's serial
// port.
//
// The upgrade stops the receiver component's tracking, opens the serial
// port itself (a port object of its own, the component's port is left
// alone), sends a start packet, the image in numbered chunks of 480 bytes
// (each acknowledged by the board), and then asks the board for its status
// until it reports the result. Afterwards the handheld is restarted;
// tracking is not started again.
//
// Packet (both directions):
//
//   02 | status | type | length L (2, MSB first) | command (2) | data (L-2) | checksum | 03
//
// status 0x28 and type 0x9B from the handheld, type 0x9F from the board; the
// checksum is the sum of bytes 1 to 4+L modulo 256. Commands: 06 02 start,
// 06 00 data (4-byte file offset, MSB first, then the image bytes), 07 00
// status request. The board's status byte: 7 failed, 6 done, 0 idle.
//
// Image files whose name does not end in "timg" carry a 256-byte header
// that goes first as its own packet at offset 0; the chunks then start at
// offset 256.
//
// Nothing repeats for ever: a reply is awaited 2 s, the start packet is
// repeated for at most 60 s, any other packet goes out at most 20 times and
// the status is polled for at most 10 minutes; reaching a limit ends the
// upgrade with "failed". Input left over from an earlier packet is dropped
// before each send, so a late acknowledgement is never taken for the next
// one. All waits go through an injectable clock.
//
// Everything blocks the calling thread for minutes: the command terminal
// runs it on a worker thread, whose stop (the program's exit) ends it as
// far as the board allows:
//
//   phase                        a stop
//   until the start is           ends it at once: "stopped" (the board
//   acknowledged                 keeps its firmware)
//   header and image, the        waits for the last chunk (termination
//   board answering              signals are held; a chunk that misses an
//                                acknowledgement is sent again), then ends
//                                it: "unconfirmed"
//   header and image, the        ends it at once: "failed" (the board may
//   board gone                   hold part of an image). Gone: the port is
//                                lost, a write fails, or three sends in a
//                                row went unacknowledged (about 6 s)
//   flash wait, status polls     ends it at once: "unconfirmed" (the board
//                                writes its flash by itself, unasked)
//
// A reply wait looks at the stop at least every 100 ms. Without a stop a
// board that is gone meets the limits above (20 sends of a chunk, each with
// its reply time-out, a failed write included).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/upgrade/TrackingControl.h"
#include "platform/wintypes.h"
#include "service/CommPort_Serial.h"

class CFirmwareUpgrade {
public:
    // Result texts.
    static constexpr const char* kDone = "done";
    // A limit reached, the board's own failure, or a board gone during the
    // transfer while a stop was asked for.
    static constexpr const char* kFailed = "failed";
    // Ended by a stop before the board accepted the start.
    static constexpr const char* kStopped = "stopped";
    // Ended by a stop once the image had gone out: the board's result was
    // not awaited.
    static constexpr const char* kUnconfirmed = "unconfirmed";
    static constexpr const char* kFileOpenFailed = "文件打开失败";  // string 251
    static constexpr const char* kPortOpenFailed = "串口打开失败";  // string 196

    // Waits and limits [ms, or sends].
    struct Timing {
        DWORD replyTimeoutMs = 2000;  // for each reply
        DWORD startLimitMs = 60000;   // the start packet is repeated this long
        int maxSends = 20;            // any other packet goes out this often
        DWORD pollLimitMs = 600000;   // the status is asked for this long
        DWORD settleMs = 1000;        // after the port opened
        DWORD flashWaitMs = 120000;   // after the last chunk: the board writes its flash
        DWORD pollPauseMs = 100;      // between two status requests
        DWORD donePauseMs = 10;       // after the status "done"
    };

    // Time and waiting; the default is the steady clock and the stop of the
    // calling worker (tessary::WorkerThread).
    class Clock {
    public:
        virtual ~Clock() = default;
        virtual uint64_t NowMs();
        // Sleeps `ms` whole, whether a stop is asked for or not.
        virtual void Sleep(DWORD ms);
        // Whether the calling worker is asked to stop, waiting up to `ms`
        // for that (0: no wait).
        virtual bool WaitForStop(DWORD ms);
    };

    // Image bytes acknowledged so far and the image size.
    using Progress = std::function<void(uint64_t done, uint64_t total)>;
    using ResultCallback = std::function<void(const std::string& result)>;

    CFirmwareUpgrade(ITrackingControl& tracking, Clock& clock);
    CFirmwareUpgrade(const CFirmwareUpgrade&) = delete;
    CFirmwareUpgrade& operator=(const CFirmwareUpgrade&) = delete;

    // The program's instance: tracking through the receiver client, the
    // real clock.
    static CFirmwareUpgrade& GetInstance();

    // The entry of the command terminal: upgrades from the image at `path`
    // over COM`port` at `baud` (the connection's port and baud rate), hands
    // the result text to `onResult` (when given) and returns it. Blocks.
    static std::string Run(const std::u16string& path, int port, DWORD baud, const ResultCallback& onResult = {},
                           const Progress& progress = {});

    void SetImagePath(const std::u16string& path) { m_path = path; }
    void SetLink(int port, DWORD baud)
    {
        m_portNumber = port;
        m_baud = baud;
    }
    void SetTiming(const Timing& timing) { m_timing = timing; }
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // Runs the whole upgrade; one of the result texts.
    std::string Upgrade();

    // Whether the port or the image file is open (only during Upgrade).
    bool IsLinkOpen() { return m_port.IsOpen(); }
    bool IsImageOpen() const { return m_file.is_open(); }

    // The file size in bytes; 0 for an empty path or a file that is not there.
    static uint64_t GetImageSize(const std::u16string& path);
    // Sum of bytes 1 to count of the packet, modulo 256.
    static BYTE Checksum(const BYTE* packet, size_t count);
    // The data packet for `n` image bytes at file offset `offset`.
    static std::vector<BYTE> DataPacket(uint32_t offset, const BYTE* data, size_t n);

private:
    enum class Reply { StartAck, ChunkAck, Status };

    bool OpenLink();
    bool SendStartPacket();
    // The header (unless `timg`) and the image, under a termination hold.
    bool Transfer(bool timg);
    bool SendTimgHeader();
    bool SendImageData(uint64_t size, uint64_t start);
    // The board's result; kUnconfirmed on a stop.
    std::string PollStatus();
    // Sends one data packet at most maxSends times until it is acknowledged.
    bool SendChunk(uint32_t offset, const std::vector<BYTE>& bytes);
    // Reads exactly n bytes at `offset` of the image; false on a short read.
    bool ReadImage(uint64_t offset, size_t n, std::vector<BYTE>& bytes);
    // Drops what is queued, writes the packet and collects reads until the
    // reply is there (true, its first byte's index in `received`) or the
    // reply time-out passed. Outside the transfer a stop ends it (before the
    // write when it came first); in the transfer a stop ends it only once
    // the board is gone (BoardGoneOnStop).
    bool Exchange(const BYTE* packet, size_t n, Reply reply, std::vector<BYTE>& received, size_t& at);
    // Whether a stop ends the upgrade here: asked for, outside the transfer.
    bool Stopping();
    // In the transfer, with a stop asked for: whether the board is taken as
    // gone (its port lost, or kGoneAfterUnanswered sends in a row without an
    // acknowledgement). Once gone, nothing more is sent.
    bool BoardGoneOnStop();
    // Waits `ms` outside the transfer; a stop ends the wait (true then).
    bool Pause(DWORD ms);
    static bool FindReply(const std::vector<BYTE>& bytes, Reply reply, size_t& at);
    void CloseAll();

    ITrackingControl& m_tracking;
    Clock& m_clock;
    Timing m_timing;
    Progress m_progress;
    std::u16string m_path;
    int m_portNumber = 1;
    DWORD m_baud = 115200;
    Tessary2011::VnComm::CommPort_Serial m_port;
    std::ifstream m_file;
    uint64_t m_size = 0;
    bool m_transfer = false;  // the header and image go out: a stop waits for their end
    int m_unanswered = 0;     // sends of the transfer in a row without an acknowledgement
    bool m_gone = false;      // the transfer ended under a stop: the board cannot take the image
};
