#pragma once
// Single-instance guard: one copy of the program per desktop session and data folder (one user may
// run copies on several displays, each with its own data folder). The first copy holds a lock file
// and listens on a local socket, both named by the program's GUID text and a digest of the session
// and the data folder, in a folder only this user can reach. A later copy asks the running one
// (code 2) to come to the front and waits for its answer (code 1). A lock left behind by a crashed
// copy does not block the next start.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tavrin::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The GUID text at the start of every key.
    static QString defaultKey();
    // The key of one desktop session and data folder: the GUID text, "-" and 16 hex digits of a
    // digest of both (the folder taken as an absolute, cleaned path).
    static QString keyFor(const QString &session, const QString &dataFolder);
    // This process's desktop session: $WAYLAND_DISPLAY when set, else $DISPLAY without its screen
    // number (":0.1" and ":0" are one session), else empty (no display).
    static QString desktopSession();
    // Folder of the lock and the socket: $XDG_RUNTIME_DIR when it is this user's private folder,
    // else <temp>/tavrin-<uid>, created with mode 0700 and checked to belong to this user.
    static QString defaultFolder();

    // Message codes of the hand-over.
    enum Code { Answer = 1, Ask = 2 };
    enum class Role { First, Later, Failed };

    explicit SingleInstance(QString key = defaultKey(), QString folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides between first and later copy. A later copy sends code 2 and waits (at most
    // answerTimeoutMs) for the running copy's code 1; it answers Later whether or not the answer
    // came (answered() tells). First: this copy holds the guard until release() or destruction.
    Role start(int answerTimeoutMs = 5000);
    bool answered() const { return m_answered; }
    bool isFirst() const;

    // Gives the guard up (before a restart starts the fresh copy).
    void release();

    QString socketPath() const;
    QString lockPath() const;

    // The user id of the peer of a connected local socket (SO_PEERCRED); -1 when unknown.
    static long long peerUid(qintptr socketDescriptor);

signals:
    // A later copy of the same user asked this one to come to the front.
    void activationRequested(qint64 peerPid);

private:
    void onNewConnection();
    bool ensureFolder(QString *error) const;
    bool askRunning(int answerTimeoutMs);

    QString m_key;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_answered = false;
};

} // namespace tavrin::platform
