#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own that can start no service: only what
// the test starts runs on it. It can host a gnome-keyring daemon (unlocked,
// secrets only, its files in the bus's folder) that the test may stop, to
// see what the program does when the keyring goes away. Everything started
// is stopped when the object goes.
class PrivateSessionBus
{
public:
    // `directory` holds the bus socket and the keyring's files; it must
    // outlive this object.
    explicit PrivateSessionBus(const QString& directory);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the bus; false with the reason in `why` on failure.
    bool start(QString* why = nullptr);

    enum class Keyring { none, running };
    // Starts the bus and makes it this process's session bus
    // (DBUS_SESSION_BUS_ADDRESS), then with Keyring::running the keyring
    // daemon on it; false with the reason in `why` on failure.
    bool startAsSessionBus(Keyring keyring, QString* why = nullptr);
    QString address() const { return m_address; }

    // Starts the keyring daemon on the bus and waits until it answers.
    bool startKeyring(QString* why = nullptr);
    // Ends the keyring daemon and waits until its name has left the bus.
    bool stopKeyring();
    // Stops the keyring daemon where it is (SIGSTOP) and lets it go on
    // (SIGCONT): calls to the keyring wait meanwhile, as they do while a
    // keyring asks for its unlock password. The destructor resumes it.
    bool pauseKeyring();
    bool resumeKeyring();
    // Whether some program owns the Secret Service's name on the bus.
    bool secretServiceOwned() const;

private:
    QString m_directory;
    QString m_address;
    QProcess m_bus;
    QProcess m_keyring;
    bool m_keyringPaused = false;
    // The process's session bus (startAsSessionBus).
    bool m_sessionBus = false;
};
