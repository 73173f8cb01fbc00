// The signals that ask a program to end (SIGTERM: a desktop log-out or
// `kill`; SIGINT: Ctrl+C; SIGHUP: the terminal went away) as a call on the
// user-interface thread, so that the program ends through its own exit
// instead of dying where it stands.
//
// The signal handler only writes the signal's number into a pipe; a socket
// notifier on the pipe's other end makes the call from whatever event loop
// runs (a modal one, or a wait that processes events, included), once per
// signal that arrived.
//
// - A signal that was ignored when the object was made (nohup, a background
//   job of a script) stays ignored.
// - The first signal of each kind is turned into a call. A second one of
//   the same kind takes the kind's default action, so that a second Ctrl+C
//   ends a program whose exit does not come to an end, except while a
//   sequence the board must get whole runs (tessary::TerminationHold):
//   then it is turned into a call as well (the exit is asked for again) and
//   the program ends through its exit once the sequence is over.
// - One object at a time per process (a second one does nothing); the
//   object gives every signal its previous action back when it goes.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace tessary::ui {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Receives the signal's number, on the thread that made the object.
    using Handler = std::function<void(int signal)>;

    // Make it on the user-interface thread, once the application object exists.
    explicit TerminationSignals(Handler handler, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The signals this object turns into calls (those not ignored at its
    // making); empty when another object has them, or no pipe could be made.
    std::vector<int> Watched() const;

    // SIGTERM, SIGINT and SIGHUP.
    static std::vector<int> TerminationSignalNumbers();

private:
    void OnReadable();

    struct Saved;
    Handler m_handler;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Saved>> m_saved;
};

}  // namespace tessary::ui
