// One running copy of the program per user. The first copy holds a lock file
// and listens on a local socket, both in the user's runtime folder
// ($XDG_RUNTIME_DIR; the socket has mode 0600). A second copy finds the lock
// taken, asks the first to show itself over the socket, and ends. Other
// programs of the same user (the launcher) ask the running copy to hide the
// same way.
//
// A copy whose exit has begun (SetEnding) still holds the lock until it
// ends, but no longer acts on requests: it answers that it is ending, so that
// a new start waits for the lock instead of taking a window that is about to
// go for the running program.
//
// Wire: the client sends one line, "show\n" or "hide\n"; the server answers
// "ok\n", "ending\n" once its exit has begun, or "denied\n" when the peer is
// not the same user (checked from the socket's peer credentials) or the
// request is unknown, and closes.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace tessary::ui {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Request { Show, Hide };
    // What the running copy answered: done, ending (its exit has begun, the
    // request was not carried out), or nothing (no copy listens, it refused,
    // or it did not answer in time).
    enum class Answer { Done, Ending, None };

    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True in the first instance, which then listens for
    // requests; false when another process holds it. May be called again
    // (a start that waits for an ending copy).
    bool CreateInstanceLock();
    bool IsFirst() const { return m_first; }

    void SetShowHandler(std::function<void()> handler) { m_onShow = std::move(handler); }
    void SetHideHandler(std::function<void()> handler) { m_onHide = std::move(handler); }
    // The program's exit has begun: from now on requests are answered
    // "ending" and no handler runs. For good: an exit is not taken back.
    void SetEnding() { m_ending = true; }
    bool IsEnding() const { return m_ending; }

    // Requests of peers whose user id differs from this one are refused.
    // The current user by default; tests change it to see a refusal.
    void SetAcceptedUser(uid_t uid) { m_acceptedUid = uid; }
    int RefusedRequests() const { return m_refused; }
    // Requests answered "ending".
    int EndingAnswers() const { return m_endingAnswers; }

    // Sends a request to the running first instance and waits up to
    // `timeout_ms` for its answer, asleep on the socket. On the
    // user-interface thread the wait lets that thread's events run (a
    // signal's call, and the first instance itself when it lives in the
    // same thread, as in tests).
    static Answer Ask(const QString& name, Request request, int timeout_ms = 2000);
    // Ask, true when the request was carried out.
    static bool SendRequest(const QString& name, Request request, int timeout_ms = 2000);

    // The user's runtime folder: $XDG_RUNTIME_DIR when it is ours with mode
    // 0700, else /tmp/tessary-<uid> (created 0700); empty when neither is safe,
    // and then every start is a first instance. The socket and lock paths
    // inside it.
    static QString RuntimeFolder();
    static QString SocketPath(const QString& name);
    static QString LockPath(const QString& name);

private:
    void OnNewConnection();
    void OnReadable(QLocalSocket* socket);

    QString m_name;
    int m_lockFd = -1;
    bool m_first = false;
    bool m_ending = false;
    QLocalServer* m_server = nullptr;
    uid_t m_acceptedUid;
    int m_refused = 0;
    int m_endingAnswers = 0;
    std::function<void()> m_onShow;
    std::function<void()> m_onHide;
};

}  // namespace tessary::ui
