/*
 * Implements a stored shell snippet: its fields, the by-name reads and writes the object store
 * uses, and the placeholder scan and fill done before sending. The store lists the seven fields
 * and makes blank instances through entityDescription, then fills each field with setStoredValue.
 * Every setter goes through assign, which raises storedFieldChanged only on a real change.
 * placeholders and filledContent share one compiled pattern, so the names found and the tokens
 * replaced agree.
 */
#include "model/CommandSnippet.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& placeholderPattern()
{
    // The capture is one or more non-'}' characters between doubled braces. So "{{host}}" yields
    // "host", "{{}}" matches nothing, and "{{a}b}}" contains no token.
    static const QRegularExpression pattern(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    return pattern;
}

} // namespace

CommandSnippet::CommandSnippet(QObject* parent)
    : CommandSnippet(QString(), QString(), QStringList(), parent)
{
}

CommandSnippet::CommandSnippet(const QString& title, const QString& content, const QStringList& tags,
                               QObject* parent)
    : PersistentRecord(parent)
    , m_id(QUuid::createUuid())
    , m_title(title)
    , m_content(content)
    , m_tags(tags)
{
    // Both dates use one timestamp, so a new snippet starts with createdAt equal to updatedAt.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_createdAt = now;
    m_updatedAt = now;
}

CommandSnippet::~CommandSnippet() = default;

std::shared_ptr<CommandSnippet> CommandSnippet::create(const QString& title, const QString& content,
                                                       const QStringList& tags)
{
    return std::make_shared<CommandSnippet>(title, content, tags);
}

const EntityDescription& CommandSnippet::entityDescription()
{
    // Being static, it is built once and every entity() call returns the same description. Its
    // factory makes blank snippets that the store then fills field by field.
    static const EntityDescription description{
        QStringLiteral("CommandSnippet"),
        {
            {QStringLiteral("id"), StoredFieldType::uuid, false},
            {QStringLiteral("title"), StoredFieldType::text, false},
            {QStringLiteral("content"), StoredFieldType::text, false},
            {QStringLiteral("tags"), StoredFieldType::textList, false},
            {QStringLiteral("usageCount"), StoredFieldType::integer, false},
            {QStringLiteral("createdAt"), StoredFieldType::dateTime, false},
            {QStringLiteral("updatedAt"), StoredFieldType::dateTime, false},
        },
        [] { return std::make_shared<CommandSnippet>(); },
    };
    return description;
}

const EntityDescription& CommandSnippet::entity() const
{
    return entityDescription();
}

QVariant CommandSnippet::storedValue(const QString& field) const
{
    if (field == QLatin1String("id"))
        return m_id;
    if (field == QLatin1String("title"))
        return m_title;
    if (field == QLatin1String("content"))
        return m_content;
    if (field == QLatin1String("tags"))
        return m_tags;
    if (field == QLatin1String("usageCount"))
        return m_usageCount;
    if (field == QLatin1String("createdAt"))
        return m_createdAt;
    if (field == QLatin1String("updatedAt"))
        return m_updatedAt;
    // Unknown field names read as an invalid QVariant.
    return QVariant();
}

void CommandSnippet::setStoredValue(const QString& field, const QVariant& value)
{
    // Unknown names are ignored. Each known field goes through its setter, so a loaded value that
    // differs also raises the change notification.
    if (field == QLatin1String("id"))
        setId(value.toUuid());
    else if (field == QLatin1String("title"))
        setTitle(value.toString());
    else if (field == QLatin1String("content"))
        setContent(value.toString());
    else if (field == QLatin1String("tags"))
        setTags(value.toStringList());
    else if (field == QLatin1String("usageCount"))
        setUsageCount(value.toLongLong());
    else if (field == QLatin1String("createdAt"))
        setCreatedAt(value.toDateTime());
    else if (field == QLatin1String("updatedAt"))
        setUpdatedAt(value.toDateTime());
}

template <typename T>
void CommandSnippet::assign(T& member, const T& value)
{
    // An equal value leaves the member unchanged and raises no storedFieldChanged.
    if (member == value)
        return;
    member = value;
    storedFieldChanged();
}

void CommandSnippet::setId(const QUuid& id) { assign(m_id, id); }
void CommandSnippet::setTitle(const QString& title) { assign(m_title, title); }
void CommandSnippet::setContent(const QString& content) { assign(m_content, content); }
void CommandSnippet::setTags(const QStringList& tags) { assign(m_tags, tags); }
void CommandSnippet::setUsageCount(qint64 count) { assign(m_usageCount, count); }
void CommandSnippet::setCreatedAt(const QDateTime& at) { assign(m_createdAt, at); }
void CommandSnippet::setUpdatedAt(const QDateTime& at) { assign(m_updatedAt, at); }

QStringList CommandSnippet::placeholders(const QString& content)
{
    QStringList names;
    auto matches = placeholderPattern().globalMatch(content);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        // The contains check keeps the first-appearance order without duplicates: "{{a}} {{b}}
        // {{a}}" gives [a, b].
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QString CommandSnippet::filledContent(const QString& content, const QHash<QString, QString>& values)
{
    QString result;
    result.reserve(content.size());
    qsizetype last = 0;
    auto matches = placeholderPattern().globalMatch(content);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto value = values.constFind(match.captured(1));
        // A token with no value is skipped without moving last, so its text is copied later as
        // part of the next stretch. For example, "ssh {{user}}@{{host}}" with only user = "root"
        // gives "ssh root@{{host}}".
        if (value == values.cend())
            continue;
        // This appends the text from the end of the previous replaced token up to this token, then
        // the value.
        result += QStringView(content).mid(last, match.capturedStart(0) - last);
        result += *value;
        last = match.capturedEnd(0);
    }
    // This appends the tail after the last replaced token, or the whole content when nothing was
    // replaced.
    result += QStringView(content).mid(last);
    return result;
}

bool CommandSnippet::allPlaceholdersFilled(const QStringList& names, const QHash<QString, QString>& values)
{
    for (const QString& name : names) {
        // A missing name reads as an empty string, so it counts as unfilled, just like an entry of
        // "". A value of " " counts as filled.
        if (values.value(name).isEmpty())
            return false;
    }
    return true;
}
