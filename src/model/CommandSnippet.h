#pragma once

#include "platform/PersistentRecord.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

// A saved piece of shell text that the user sends to a session from the
// snippet palette. Its content may hold placeholders, names written between
// "{{" and "}}", which are filled in before sending. Kept in the object
// store; equality is identity (compare the pointers, never the fields).
// Nothing here checks or normalises the texts: they are stored as set.
class CommandSnippet : public PersistentRecord
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY changed)
    Q_PROPERTY(qint64 usageCount READ usageCount WRITE setUsageCount NOTIFY changed)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY changed)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY changed)
    Q_PROPERTY(QStringList placeholders READ placeholders NOTIFY changed)
public:
    // A snippet with a fresh id, empty texts, no tags, count 0, dated now.
    explicit CommandSnippet(QObject* parent = nullptr);
    CommandSnippet(const QString& title, const QString& content, const QStringList& tags,
                   QObject* parent = nullptr);
    ~CommandSnippet() override;

    static std::shared_ptr<CommandSnippet> create(const QString& title, const QString& content,
                                                  const QStringList& tags);

    // The stored record kind "CommandSnippet" with its seven fields.
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;
    QVariant storedValue(const QString& field) const override;
    void setStoredValue(const QString& field, const QVariant& value) override;

    QUuid id() const { return m_id; }
    QString title() const { return m_title; }
    QString content() const { return m_content; }
    QStringList tags() const { return m_tags; }
    qint64 usageCount() const { return m_usageCount; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }

    void setId(const QUuid& id);
    void setTitle(const QString& title);
    void setContent(const QString& content);
    void setTags(const QStringList& tags);
    void setUsageCount(qint64 count);
    void setCreatedAt(const QDateTime& at);
    void setUpdatedAt(const QDateTime& at);

    // The placeholder names of content(), each once, in order of first appearance.
    QStringList placeholders() const { return placeholders(m_content); }
    // content() with every placeholder that has an entry in values replaced by it.
    QString filledContent(const QHash<QString, QString>& values) const
    {
        return filledContent(m_content, values);
    }

    // Placeholder scan: every non-overlapping "{{", one or more characters
    // none of which is "}" (line breaks included), "}}", searched from the
    // start; the name is the text between the braces exactly as written.
    static QStringList placeholders(const QString& content);
    // Replaces each placeholder token whose name has an entry in values by
    // that value, in one pass over the content: a value is put in exactly as
    // given and is never itself searched for placeholders. Tokens without a
    // value, and all other text, stay as written.
    static QString filledContent(const QString& content, const QHash<QString, QString>& values);
    // True when every name has a non-empty value (nothing is trimmed); true
    // when there are no names.
    static bool allPlaceholdersFilled(const QStringList& names, const QHash<QString, QString>& values);

private:
    template <typename T>
    void assign(T& member, const T& value);

    QUuid m_id;
    QString m_title;
    QString m_content;
    QStringList m_tags;
    qint64 m_usageCount = 0;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
};

using CommandSnippetPtr = std::shared_ptr<CommandSnippet>;
