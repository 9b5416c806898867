#pragma once

#include "ai/AIMessage.h"

#include <QWidget>

class QLabel;
class SelectableTextView;

// One message of the assistant's conversation in the panel. The user's own
// messages are tinted bubbles that hug the trailing edge and keep at least
// 36 px from the leading one; every other message (assistant, system) is
// plain text filling the width behind a small "sparkles" mark. The text is
// selectable, never markup, and has no line limit. An assistant's message
// shows its code blocks without their fence lines.
class PanelMessageBubble : public QWidget
{
    Q_OBJECT
public:
    static constexpr int leadingGap = 36;

    PanelMessageBubble(AIMessage::Role role, const QString& content, QWidget* parent = nullptr);

    AIMessage::Role role() const { return m_role; }
    bool isUserBubble() const { return m_role == AIMessage::Role::user; }
    QString content() const { return m_content; }
    // The streaming answer grows in place; while it is `arriving`, what may
    // yet become a fence waits for the next piece.
    void setContent(const QString& content, bool arriving = false);

    // Parts, for tests.
    SelectableTextView* textView() const { return m_text; }
    // The tinted bubble of a user message, else null.
    QWidget* bubble() const { return m_bubble; }
    // The mark of an assistant message, else null.
    QLabel* mark() const { return m_mark; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    AIMessage::Role m_role;
    QString m_content;
    SelectableTextView* m_text = nullptr;
    QWidget* m_bubble = nullptr;
    QLabel* m_mark = nullptr;
};
