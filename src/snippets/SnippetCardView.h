#pragma once

#include "model/CommandSnippet.h"
#include "snippets/RoundedPanel.h"

#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QToolButton;

// One snippet in the manager: the title with edit and delete buttons, the
// command cut to three lines, and a footer with the first four tags, the
// number of placeholders and the use count. The footer is left out when the
// snippet has neither tags nor placeholders. A card keeps no state.
class SnippetCardView : public RoundedPanel
{
    Q_OBJECT
public:
    static constexpr int maximumTagChips = 4;
    static constexpr int maximumPreviewLines = 3;

    SnippetCardView(CommandSnippetPtr snippet, std::function<void()> onEdit, std::function<void()> onDelete,
                    QWidget* parent = nullptr);

    // "1 placeholder", "2 placeholders".
    static QString placeholderCountText(int count);
    // "Used 3×"; empty below one use.
    static QString usageText(qint64 count);
    // The tags shown as chips: the first four, in stored order.
    static QStringList shownTags(const QStringList& tags);
    // The command as the preview shows it: at most three lines, the last
    // ending in "…" when more follow.
    static QString previewText(const QString& content);

    CommandSnippetPtr snippet() const { return m_snippet; }

    // Parts, for tests.
    QToolButton* editButton() const { return m_editButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QWidget* footer() const { return m_footer; }
    QStringList chipTexts() const;
    QLabel* placeholderLabel() const { return m_placeholderLabel; }
    QLabel* usageLabel() const { return m_usageLabel; }

private:
    CommandSnippetPtr m_snippet;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QWidget* m_footer = nullptr;
    QList<QLabel*> m_chips;
    QLabel* m_placeholderLabel = nullptr;
    QLabel* m_usageLabel = nullptr;
};
