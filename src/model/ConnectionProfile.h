#pragma once

#include "platform/PersistentRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

// How a profile signs in. Stored by its raw value.
enum class AuthType { password, sshKey, local };

// Every case, in declaration order.
QList<AuthType> allAuthTypes();
QString authTypeRawValue(AuthType type);
// Exact and case-sensitive: any other text gives no value.
std::optional<AuthType> authTypeFromRawValue(const QString& rawValue);

// One saved connection: where to connect, as whom, how to sign in, which
// keyring items hold the secret and the host key last accepted. Kept in the
// object store; the local shell's profile is built on demand and never stored.
// Equality is identity: compare the pointers, never the field values.
class ConnectionProfile : public PersistentRecord
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(qint64 port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(bool hostKeyTrusted READ hostKeyTrusted WRITE setHostKeyTrusted NOTIFY changed)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY changed)
public:
    static constexpr qint64 defaultPort = 22;

    // A profile with a new random id and every field at its default.
    explicit ConnectionProfile(QObject* parent = nullptr);
    ConnectionProfile(const QUuid& id, const QString& name, const QString& host, qint64 port,
                      const QString& username, AuthType authType, QObject* parent = nullptr);
    ~ConnectionProfile() override;

    static std::shared_ptr<ConnectionProfile> create(const QUuid& id, const QString& name,
                                                     const QString& host, qint64 port,
                                                     const QString& username, AuthType authType);

    // The stored record kind "ConnectionProfile" with its fourteen fields.
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;
    QVariant storedValue(const QString& field) const override;
    void setStoredValue(const QString& field, const QVariant& value) override;

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    QString host() const { return m_host; }
    qint64 port() const { return m_port; }
    QString username() const { return m_username; }
    AuthType authType() const { return m_authType; }
    std::optional<QString> keychainPasswordTag() const { return m_keychainPasswordTag; }
    std::optional<QString> keychainKeyTag() const { return m_keychainKeyTag; }
    std::optional<QString> hostKeyFingerprint() const { return m_hostKeyFingerprint; }
    bool hostKeyTrusted() const { return m_hostKeyTrusted; }
    std::optional<QDateTime> lastConnectedAt() const { return m_lastConnectedAt; }
    QDateTime createdAt() const { return m_createdAt; }
    std::optional<QString> colorLabel() const { return m_colorLabel; }
    std::optional<QString> group() const { return m_group; }

    void setId(const QUuid& id);
    void setName(const QString& name);
    void setHost(const QString& host);
    void setPort(qint64 port);
    void setUsername(const QString& username);
    void setAuthType(AuthType authType);
    void setKeychainPasswordTag(const std::optional<QString>& tag);
    void setKeychainKeyTag(const std::optional<QString>& tag);
    void setHostKeyFingerprint(const std::optional<QString>& fingerprint);
    void setHostKeyTrusted(bool trusted);
    void setLastConnectedAt(const std::optional<QDateTime>& at);
    void setCreatedAt(const QDateTime& at);
    void setColorLabel(const std::optional<QString>& label);
    void setGroup(const std::optional<QString>& group);

    // Points the profile at another address. A host key trusted for the old
    // host or port says nothing about the new one: a change forgets it, so
    // the next connection asks again.
    void setAddress(const QString& host, qint64 port);
    // The key the user trusted: the next connections must present it.
    void trustHostKey(const QString& fingerprint);
    // The next connection asks about the server's key again.
    void forgetHostKey();

    // In memory only: never stored, never observed; empty on a profile read
    // from the store. Used by local-shell profiles.
    std::optional<QString> workingDirectory() const { return m_workingDirectory; }
    std::optional<QUrl> workingDirectoryURL() const { return m_workingDirectoryURL; }
    void setWorkingDirectory(const std::optional<QString>& path) { m_workingDirectory = path; }
    void setWorkingDirectoryURL(const std::optional<QUrl>& url) { m_workingDirectoryURL = url; }

private:
    template <typename T>
    void assign(T& member, const T& value);

    QUuid m_id;
    QString m_name;
    QString m_host;
    qint64 m_port = defaultPort;
    QString m_username;
    AuthType m_authType = AuthType::password;
    std::optional<QString> m_keychainPasswordTag;
    std::optional<QString> m_keychainKeyTag;
    std::optional<QString> m_hostKeyFingerprint;
    bool m_hostKeyTrusted = false;
    std::optional<QDateTime> m_lastConnectedAt;
    QDateTime m_createdAt;
    std::optional<QString> m_colorLabel;
    std::optional<QString> m_group;

    std::optional<QString> m_workingDirectory;
    std::optional<QUrl> m_workingDirectoryURL;
};

using ConnectionProfilePtr = std::shared_ptr<ConnectionProfile>;
