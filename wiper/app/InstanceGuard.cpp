/*
 * Keeps one running copy per user. The constructor builds the lock and socket paths in the runtime
 * folder, opens and checks the lock file and takes a non-blocking exclusive flock on it. The
 * holder becomes Owner and listens on the socket. A refused lock means AlreadyRunning, and
 * ActivateRunning then only connects to that socket, which the owner turns into
 * activationRequested. Any other failure leaves State::Failed with a message in m_strError.
 */
#include "wiper/app/InstanceGuard.h"

#include "platform/base/SystemErrorText.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// How long a later start waits to reach the running copy's socket.
constexpr int kConnectMilliseconds = 2000;

}  // namespace

InstanceGuard::InstanceGuard(const QString& name, QString folder) {
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        m_strError = QStringLiteral("The user's runtime folder is not known.");
        return;
    }
    m_strLockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_strSocketPath = folder + QLatin1Char('/') + name + QStringLiteral(".socket");

    // A link in place of the lock file is refused, never followed.
    const QByteArray lockPath = QFile::encodeName(m_strLockPath);
    // O_CREAT lets the first start make the lock file, with mode 0600 so only the user can read or
    // write it.
    m_fdLock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fdLock < 0) {
        Fail(QStringLiteral("cannot open"), errno);
        return;
    }
    struct stat facts {};
    if (::fstat(m_fdLock, &facts) != 0) {
        Fail(QStringLiteral("cannot examine"), errno);
        return;
    }
    // A lock file that is not a regular file or belongs to another user is refused, leaving the
    // state Failed.
    if (!S_ISREG(facts.st_mode) || facts.st_uid != ::geteuid()) {
        m_strError =
            QStringLiteral("The lock file %1 is not a file of this user.").arg(m_strLockPath);
        return;
    }
    // The lock lasts while m_fdLock stays open: the destructor's close releases it, and the kernel
    // does too when the process ends.
    if (::flock(m_fdLock, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another descriptor already holds the lock, that is, another running
        // copy.
        if (errno == EWOULDBLOCK) {
            m_state = State::AlreadyRunning;
            return;
        }
        Fail(QStringLiteral("cannot lock"), errno);
        return;
    }
    m_state = State::Owner;
    // The socket is set up only once the lock is held, so only the owner removes and re-creates
    // it.
    Listen();
}

InstanceGuard::~InstanceGuard() {
    if (m_pServer != nullptr)
        m_pServer->close();
    if (m_fdLock >= 0)
        ::close(m_fdLock);
}

void InstanceGuard::Fail(const QString& what, int error) {
    m_strError = QStringLiteral("The program %1 its lock file %2: %3.")
                     .arg(what, m_strLockPath, platform::systemErrorText(error));
}

void InstanceGuard::Listen() {
    // Whoever holds the lock owns the socket: one left behind by a copy that ended without
    // cleaning up is removed.
    QLocalServer::removeServer(m_strSocketPath);
    m_pServer = new QLocalServer(this);
    // UserAccessOption restricts the socket to the same user.
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(m_strSocketPath)) {
        // A failed listen keeps the state Owner. Only the forwarding of later starts is lost,
        // which GetSocketError reports.
        m_strSocketError = m_pServer->errorString();
        return;
    }
    connect(m_pServer, &QLocalServer::newConnection, this, [this] {
        // A connection is the whole request: nothing is read from it.
        while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
            Q_EMIT activationRequested();
        }
    });
}

bool InstanceGuard::ActivateRunning() const {
    if (m_state != State::AlreadyRunning)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_strSocketPath);
    // If the owner does not accept within kConnectMilliseconds, for example because its listen
    // failed, the request gives false.
    if (!socket.waitForConnected(kConnectMilliseconds))
        return false;
    socket.disconnectFromServer();
    return true;
}
