/*
 * Implements a stored SSH connection profile and its authentication kind, mapping each field to
 * and from the object store by name. The store takes the fourteen fields from entityDescription,
 * reads them with storedValue and writes them back through setStoredValue, which routes each to
 * its setter. The setters go through assign, so storedFieldChanged is raised only for real
 * changes. Optional fields cross the store boundary as invalid QVariants, and the auth kind as its
 * raw text. setAddress, trustHostKey and forgetHostKey tie the host key to the address: moving the
 * profile to another host or port drops the trusted fingerprint.
 */
#include "model/ConnectionProfile.h"

namespace {

QVariant optionalToVariant(const std::optional<QString>& value)
{
    // An empty optional becomes an invalid QVariant, while a set string, even an empty one,
    // becomes a valid QVariant.
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> variantToOptionalString(const QVariant& value)
{
    // Null or invalid reads as no value; anything else is converted to text.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

QList<AuthType> allAuthTypes()
{
    // This order is also the search order of authTypeFromRawValue.
    return {AuthType::password, AuthType::sshKey, AuthType::local};
}

QString authTypeRawValue(AuthType type)
{
    switch (type) {
    case AuthType::password:
        return QStringLiteral("password");
    case AuthType::sshKey:
        return QStringLiteral("sshKey");
    case AuthType::local:
        return QStringLiteral("local");
    }
    // Reached only for a value outside the three enumerators, for example one cast from an
    // integer; it yields an empty string.
    return QString();
}

std::optional<AuthType> authTypeFromRawValue(const QString& rawValue)
{
    // The match is exact and case-sensitive, so "SSHKey" gives nullopt.
    for (AuthType type : allAuthTypes()) {
        if (authTypeRawValue(type) == rawValue)
            return type;
    }
    return std::nullopt;
}

// Used by the store's factory, which then overwrites the fields from saved data. The id and
// createdAt start fresh.
ConnectionProfile::ConnectionProfile(QObject* parent)
    : PersistentRecord(parent)
    , m_id(QUuid::createUuid())
    , m_createdAt(QDateTime::currentDateTimeUtc())
{
}

// Unlike the default constructor this takes the caller's id; createdAt is still the current UTC
// time.
ConnectionProfile::ConnectionProfile(const QUuid& id, const QString& name, const QString& host,
                                     qint64 port, const QString& username, AuthType authType,
                                     QObject* parent)
    : PersistentRecord(parent)
    , m_id(id)
    , m_name(name)
    , m_host(host)
    , m_port(port)
    , m_username(username)
    , m_authType(authType)
    , m_createdAt(QDateTime::currentDateTimeUtc())
{
}

ConnectionProfile::~ConnectionProfile() = default;

std::shared_ptr<ConnectionProfile> ConnectionProfile::create(const QUuid& id, const QString& name,
                                                             const QString& host, qint64 port,
                                                             const QString& username,
                                                             AuthType authType)
{
    return std::make_shared<ConnectionProfile>(id, name, host, port, username, authType);
}

const EntityDescription& ConnectionProfile::entityDescription()
{
    // The order of the fourteen fields here is how the store sees the record. The factory makes
    // blank profiles for loading.
    static const EntityDescription description{
        QStringLiteral("ConnectionProfile"),
        {
            {QStringLiteral("id"), StoredFieldType::uuid, false},
            {QStringLiteral("name"), StoredFieldType::text, false},
            {QStringLiteral("host"), StoredFieldType::text, false},
            {QStringLiteral("port"), StoredFieldType::integer, false},
            {QStringLiteral("username"), StoredFieldType::text, false},
            {QStringLiteral("authType"), StoredFieldType::text, false},
            {QStringLiteral("keychainPasswordTag"), StoredFieldType::text, true},
            {QStringLiteral("keychainKeyTag"), StoredFieldType::text, true},
            {QStringLiteral("hostKeyFingerprint"), StoredFieldType::text, true},
            {QStringLiteral("hostKeyTrusted"), StoredFieldType::boolean, false},
            {QStringLiteral("lastConnectedAt"), StoredFieldType::dateTime, true},
            {QStringLiteral("createdAt"), StoredFieldType::dateTime, false},
            {QStringLiteral("colorLabel"), StoredFieldType::text, true},
            {QStringLiteral("group"), StoredFieldType::text, true},
        },
        [] { return std::make_shared<ConnectionProfile>(); },
    };
    return description;
}

const EntityDescription& ConnectionProfile::entity() const
{
    return entityDescription();
}

QVariant ConnectionProfile::storedValue(const QString& field) const
{
    if (field == QLatin1String("id"))
        return m_id;
    if (field == QLatin1String("name"))
        return m_name;
    if (field == QLatin1String("host"))
        return m_host;
    if (field == QLatin1String("port"))
        return m_port;
    if (field == QLatin1String("username"))
        return m_username;
    // The kind is stored as raw text: AuthType::sshKey, for example, is written as "sshKey", not
    // as an enum number.
    if (field == QLatin1String("authType"))
        return authTypeRawValue(m_authType);
    if (field == QLatin1String("keychainPasswordTag"))
        return optionalToVariant(m_keychainPasswordTag);
    if (field == QLatin1String("keychainKeyTag"))
        return optionalToVariant(m_keychainKeyTag);
    if (field == QLatin1String("hostKeyFingerprint"))
        return optionalToVariant(m_hostKeyFingerprint);
    if (field == QLatin1String("hostKeyTrusted"))
        return m_hostKeyTrusted;
    if (field == QLatin1String("lastConnectedAt"))
        return m_lastConnectedAt ? QVariant(*m_lastConnectedAt) : QVariant();
    if (field == QLatin1String("createdAt"))
        return m_createdAt;
    if (field == QLatin1String("colorLabel"))
        return optionalToVariant(m_colorLabel);
    if (field == QLatin1String("group"))
        return optionalToVariant(m_group);
    // Unknown field names read as an invalid QVariant.
    return QVariant();
}

void ConnectionProfile::setStoredValue(const QString& field, const QVariant& value)
{
    // Unknown names are ignored. Host and port are loaded through setHost and setPort, not
    // setAddress, so loading never clears a stored fingerprint. lastConnectedAt is empty only for
    // a null QVariant; any other value is converted with toDateTime.
    if (field == QLatin1String("id"))
        setId(value.toUuid());
    else if (field == QLatin1String("name"))
        setName(value.toString());
    else if (field == QLatin1String("host"))
        setHost(value.toString());
    else if (field == QLatin1String("port"))
        setPort(value.toLongLong());
    else if (field == QLatin1String("username"))
        setUsername(value.toString());
    else if (field == QLatin1String("authType"))
        // An unknown raw value (written by some other program) reads as the default.
        setAuthType(authTypeFromRawValue(value.toString()).value_or(AuthType::password));
    else if (field == QLatin1String("keychainPasswordTag"))
        setKeychainPasswordTag(variantToOptionalString(value));
    else if (field == QLatin1String("keychainKeyTag"))
        setKeychainKeyTag(variantToOptionalString(value));
    else if (field == QLatin1String("hostKeyFingerprint"))
        setHostKeyFingerprint(variantToOptionalString(value));
    else if (field == QLatin1String("hostKeyTrusted"))
        setHostKeyTrusted(value.toBool());
    else if (field == QLatin1String("lastConnectedAt"))
        setLastConnectedAt(value.isNull() ? std::nullopt : std::optional<QDateTime>(value.toDateTime()));
    else if (field == QLatin1String("createdAt"))
        setCreatedAt(value.toDateTime());
    else if (field == QLatin1String("colorLabel"))
        setColorLabel(variantToOptionalString(value));
    else if (field == QLatin1String("group"))
        setGroup(variantToOptionalString(value));
}

template <typename T>
void ConnectionProfile::assign(T& member, const T& value)
{
    // An equal value, including two empty optionals, changes nothing and raises no
    // storedFieldChanged.
    if (member == value)
        return;
    member = value;
    storedFieldChanged();
}

void ConnectionProfile::setId(const QUuid& id) { assign(m_id, id); }
void ConnectionProfile::setName(const QString& name) { assign(m_name, name); }
void ConnectionProfile::setHost(const QString& host) { assign(m_host, host); }
void ConnectionProfile::setPort(qint64 port) { assign(m_port, port); }
void ConnectionProfile::setUsername(const QString& username) { assign(m_username, username); }
void ConnectionProfile::setAuthType(AuthType authType) { assign(m_authType, authType); }
void ConnectionProfile::setKeychainPasswordTag(const std::optional<QString>& tag) { assign(m_keychainPasswordTag, tag); }
void ConnectionProfile::setKeychainKeyTag(const std::optional<QString>& tag) { assign(m_keychainKeyTag, tag); }
void ConnectionProfile::setHostKeyFingerprint(const std::optional<QString>& fingerprint) { assign(m_hostKeyFingerprint, fingerprint); }
void ConnectionProfile::setHostKeyTrusted(bool trusted) { assign(m_hostKeyTrusted, trusted); }

void ConnectionProfile::setAddress(const QString& host, qint64 port)
{
    // This is compared before the setters overwrite m_host and m_port. Changing only the port,
    // from 22 to 2222, counts as a move and forgets the host key; saving the same address keeps
    // it.
    const bool moved = host != m_host || port != m_port;
    setHost(host);
    setPort(port);
    if (moved)
        forgetHostKey();
}

void ConnectionProfile::trustHostKey(const QString& fingerprint)
{
    // This sets the fingerprint and marks it trusted. Calling it again with the same fingerprint
    // raises no change.
    setHostKeyFingerprint(fingerprint);
    setHostKeyTrusted(true);
}

void ConnectionProfile::forgetHostKey()
{
    // Clears the fingerprint and the trust flag together.
    setHostKeyFingerprint(std::nullopt);
    setHostKeyTrusted(false);
}
// nullopt compares unequal to any set time, so clearing a set time raises a change.
void ConnectionProfile::setLastConnectedAt(const std::optional<QDateTime>& at) { assign(m_lastConnectedAt, at); }
void ConnectionProfile::setCreatedAt(const QDateTime& at) { assign(m_createdAt, at); }
void ConnectionProfile::setColorLabel(const std::optional<QString>& label) { assign(m_colorLabel, label); }
void ConnectionProfile::setGroup(const std::optional<QString>& group) { assign(m_group, group); }
