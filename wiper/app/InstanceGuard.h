#pragma once
// One running copy of the wiping program per user: a lock file held for the life of the guard,
// and a local socket beside it on which a later start asks the running copy to come forward.
// Both live in the user's runtime folder ($XDG_RUNTIME_DIR), which only the user can enter.
//
// GUI thread: the activation request is delivered from the event loop.
#include <QObject>
#include <QString>

class QLocalServer;

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class State {
        Owner,           // this process holds the lock and listens
        AlreadyRunning,  // another process holds the lock
        Failed           // the guard could not be set up (see Error)
    };

    // Takes the lock named after name in folder; an empty folder is the user's runtime folder.
    explicit InstanceGuard(const QString& name, QString folder = QString());
    ~InstanceGuard() override;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    State GetState() const { return m_state; }
    // Why the guard failed, for the user.
    QString GetError() const { return m_strError; }
    // What stands in the way of asking a running copy to come forward (empty while it works).
    QString GetSocketError() const { return m_strSocketError; }

    // Asks the copy that holds the lock to bring its window forward; false when it cannot be
    // reached.
    bool ActivateRunning() const;

Q_SIGNALS:
    // A later start asked this copy to come forward.
    void activationRequested();

private:
    void Fail(const QString& what, int error);
    void Listen();

    State m_state = State::Failed;
    QString m_strError;
    QString m_strSocketError;
    QString m_strLockPath;
    QString m_strSocketPath;
    int m_fdLock = -1;
    QLocalServer* m_pServer = nullptr;
};
