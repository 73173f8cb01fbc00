// The box the board firmware upgrade runs behind: modal, without buttons,
// "升级板卡固件" and the share of the image the board has acknowledged. The
// upgrade itself runs on a worker thread, so the interface thread keeps
// serving its timers and posted calls meanwhile; the box ends when the
// worker has returned and keeps its result text.
//
// Neither Escape nor the window's close ends the box while the worker runs:
// the upgrade owns the serial port until it is over. The program's exit
// (CloseForExit) asks the worker to stop instead and says under the share
// that the program exits once this step is done (string 312); the upgrade
// decides what it still finishes, and the box ends with the worker as
// always. The box keeps whether the exit asked and the last progress, so
// that the terminal can log an upgrade the exit cut short.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/thread.h"
#include "platform/ui/Dialog.h"

class CUpgradeProgressDlg : public tessary::ui::Dialog {
public:
    static constexpr int kTemplateId = 256;
    static constexpr int kText = 1001;      // "升级板卡固件"
    static constexpr int kProgress = 1002;  // "<n>%" once the first chunk is acknowledged
    static constexpr int kNote = 1003;      // string 312 once the exit asked
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 120;

    // Bytes acknowledged so far and the image size; called on the worker.
    using Progress = std::function<void(uint64_t done, uint64_t total)>;
    // The work; gives the result text.
    using Job = std::function<std::u16string(const Progress& progress)>;

    explicit CUpgradeProgressDlg(Job job, QWidget* parent = nullptr);
    // Waits for the worker (it ends on its own; the box never leaves it behind).
    ~CUpgradeProgressDlg() override;

    // The job's result; empty before it ended.
    std::u16string Result() const;
    bool Finished() const;
    // Whether the program's exit asked the box to go while the job ran.
    bool ExitAsked() const;
    // The last progress the job reported (0 and 0 before the first).
    uint64_t AcknowledgedBytes() const;
    uint64_t ImageBytes() const;

    // "<n>%" of `done` out of `total` (0 to 100; empty for a total of 0).
    static std::u16string PercentText(uint64_t done, uint64_t total);

    // While the worker runs: the note, and a stop for the worker; the box
    // stays. Afterwards it closes as Escape closes it.
    void CloseForExit() override;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, tessary::ui::Notify code) override;

private:
    void Work();

    Job m_job;
    tessary::WorkerThread m_worker;
    mutable std::mutex m_lock;  // what follows
    std::u16string m_result;
    bool m_finished = false;
    bool m_exitAsked = false;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
};
