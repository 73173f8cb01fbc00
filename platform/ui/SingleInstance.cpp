#include "platform/ui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ui/UiThread.h"

namespace tessary::ui {
namespace {

constexpr qint64 kMaxRequestBytes = 64;
constexpr int kClientIdleMs = 2000;
// A client waits for the answer asleep on its socket, and looks at it at
// least this often [ms].
constexpr uint32_t kAnswerCheckMs = 100;

// A folder only we may enter: owned by us, not a link, mode 0700.
bool PrivateFolder(const QByteArray& path)
{
    struct stat info {};
    if (lstat(path.constData(), &info) != 0) {
        if (errno != ENOENT || mkdir(path.constData(), 0700) != 0)
            return false;
        if (lstat(path.constData(), &info) != 0)
            return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_name(name), m_acceptedUid(getuid())
{
}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QLocalServer::removeServer(SocketPath(m_name));
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
}

QString SingleInstance::RuntimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && PrivateFolder(xdg))
        return QString::fromLocal8Bit(xdg);
    const QByteArray fallback = QByteArray("/tmp/tessary-") + QByteArray::number(static_cast<qulonglong>(getuid()));
    if (PrivateFolder(fallback))
        return QString::fromLocal8Bit(fallback);
    return QString();  // nowhere safe: no single-instance guard
}

QString SingleInstance::SocketPath(const QString& name) { return RuntimeFolder() + '/' + name; }
QString SingleInstance::LockPath(const QString& name) { return RuntimeFolder() + '/' + name + QStringLiteral(".lock"); }

bool SingleInstance::CreateInstanceLock()
{
    if (m_first)
        return true;
    if (RuntimeFolder().isEmpty()) {
        // Another user owns the folder we would use: run unguarded rather than
        // share a lock or a socket with them.
        m_first = true;
        return true;
    }
    const QByteArray lock_path = QFile::encodeName(LockPath(m_name));
    const int fd = open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_lockFd = fd;
    m_first = true;
    // We hold the lock, so a socket file left there belongs to a copy that ended.
    const QString path = SocketPath(m_name);
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    if (m_server->listen(path)) {
        chmod(QFile::encodeName(path).constData(), 0600);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    }
    return true;
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        QTimer::singleShot(kClientIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            OnReadable(socket);
    }
}

void SingleInstance::OnReadable(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();

    struct ucred peer {};
    socklen_t size = sizeof(peer);
    const bool known =
        getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
        size == sizeof(peer);
    const bool same_user = known && peer.uid == m_acceptedUid;

    std::function<void()>* handler = nullptr;
    if (line == "show")
        handler = &m_onShow;
    else if (line == "hide")
        handler = &m_onHide;

    const bool accepted = same_user && handler;
    if (!accepted) {
        ++m_refused;
        socket->write("denied\n");
    } else if (m_ending) {
        ++m_endingAnswers;
        socket->write("ending\n");
    } else {
        socket->write("ok\n");
    }
    socket->flush();
    socket->disconnectFromServer();
    if (accepted && !m_ending && *handler)
        (*handler)();
}

SingleInstance::Answer SingleInstance::Ask(const QString& name, Request request, int timeout_ms)
{
    if (RuntimeFolder().isEmpty())
        return Answer::None;
    const QByteArray path = QFile::encodeName(SocketPath(name));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path))
        return Answer::None;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer::None;
    char answer[16] = {};
    size_t got = 0;
    const char* line = request == Request::Show ? "show\n" : "hide\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(fd, line, std::strlen(line), MSG_NOSIGNAL) == static_cast<ssize_t>(std::strlen(line))) {
        // Done when a whole line came, the peer closed, or the buffer is full.
        const auto answered = [&] {
            pollfd ready{fd, POLLIN, 0};
            while (got < sizeof(answer) - 1 && poll(&ready, 1, 0) == 1) {
                const ssize_t n = recv(fd, answer + got, sizeof(answer) - 1 - got, MSG_DONTWAIT);
                if (n <= 0)
                    return true;
                got += static_cast<size_t>(n);
                if (std::memchr(answer, '\n', got))
                    return true;
            }
            return got == sizeof(answer) - 1;
        };
        WaitInEventLoop(answered, timeout_ms > 0 ? static_cast<uint32_t>(timeout_ms) : 0, kAnswerCheckMs, fd);
    }
    close(fd);
    if (std::strncmp(answer, "ok\n", 3) == 0)
        return Answer::Done;
    if (std::strncmp(answer, "ending\n", 7) == 0)
        return Answer::Ending;
    return Answer::None;
}

bool SingleInstance::SendRequest(const QString& name, Request request, int timeout_ms)
{
    return Ask(name, request, timeout_ms) == Answer::Done;
}

}  // namespace tessary::ui
