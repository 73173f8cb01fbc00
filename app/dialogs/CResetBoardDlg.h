// The progress box of a board reset: a 48 x 48 pixel square in the middle of
// its parent with a turning wheel (12 pictures; the 200 ms timer tick adds 2
// to the elapsed tenths, which pick the picture) and the seconds counted from 1. A worker thread
// resets the board and restores its baud rate meanwhile, under a
// tessary::TerminationHold (a termination signal then only asks for the exit
// again); the box ends with 1 when the board came back, else 2. While it is
// up the receiver client delivers no events. Only its timer ends the box,
// once the worker is done: Escape and the window's close are ignored (the
// reset and the baud restore belong together), so the box never waits for a
// worker that has not finished.
//
// The program's exit (CloseForExit) does not end it either: while the worker
// runs, the box grows to show text 312 "程序将在此步骤完成后退出" in a line
// under the wheel, as wide as that line needs (at most its parent's window),
// still centred on its parent, and the exit asks again until the box has
// ended by itself.
//
//   tick   1  2  3  4  5  6  7 ...
//   frame  2  4  6  8 10  0  2
//   shown  1  1  1  1  2  2  2
#pragma once

#include <QImage>
#include <atomic>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/ui/Dialog.h"
#include "platform/wintypes.h"

class CResetBoardDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 255;
    static constexpr int kTimerId = 123;
    static constexpr int kSide = 48;
    static constexpr int kFrameCount = 12;
    static constexpr int kFirstFrameBitmap = 107;
    static constexpr int kMaskBitmap = 120;
    static constexpr int kSucceeded = 1;
    static constexpr int kFailed = 2;
    static constexpr int kExitText = 1000;  // static text under the wheel, hidden until the exit asks

    explicit CResetBoardDlg(QWidget* parent = nullptr);
    ~CResetBoardDlg() override;

    // Timer period (tests); 0 restores 200 ms. The box and its worker wait
    // through the board control's waits (CGnssBoardControl::SetSleeper).
    static void SetTickInterval(int tick_ms);

    // Picture and number for an elapsed count in tenths of a second.
    static int FrameFor(int elapsed) { return elapsed % kFrameCount; }
    static std::u16string CounterText(int elapsed);

    int Elapsed() const { return m_elapsed; }
    // The worker's result, shared between the worker and the box.
    static bool WorkerDone() { return m_done.load(); }
    static bool WorkerSucceeded() { return m_success.load(); }

    // The exit's request: refused while the worker runs (text 312 shown);
    // once it is done the timer ends the box at its next tick.
    void CloseForExit() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;
    void OnTimer(int id) override;
    void OnDestroy() override;
    void OnPaint(QPainter& painter) override;
    bool OnEraseBkgnd(QPainter& painter) override;

    BOOL StartWorker();
    static DWORD ResetWorkerProc(CResetBoardDlg* dialog);

private:
    void CentreOnParent();
    void JoinWorker();
    // The box's size and the text's place for text 312 under the wheel.
    void LayOutExitText();
    // The wheel's square, at the top in the middle of the box.
    QRect WheelRect() const;

    std::vector<QImage> m_frames;
    QImage m_mask;
    int m_elapsed = 0;
    bool m_workerStarted = false;
    bool m_exitTextShown = false;
    QSize m_size{kSide, kSide};
    tessary::WorkerThread m_worker;

    static std::atomic<bool> m_done;
    static std::atomic<bool> m_success;
};
