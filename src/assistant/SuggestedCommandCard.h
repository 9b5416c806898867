#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QPushButton;
class SelectableTextView;

// One command the assistant suggested: the command in a monospaced,
// selectable box that wraps as it needs, and below it the buttons Run,
// Insert and Copy (icon only), at the leading edge. The card does nothing of
// its own: each button calls the action its owner handed in, once per press.
class SuggestedCommandCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int padding = 10;
    static constexpr int spacing = 8;
    static constexpr int cornerRadius = 10;

    SuggestedCommandCard(const QString& command, std::function<void()> onInsert, std::function<void()> onCopy,
                         std::function<void()> onRun, QWidget* parent = nullptr);

    QString command() const { return m_command; }

    // Parts, for tests.
    SelectableTextView* commandView() const { return m_commandView; }
    QPushButton* runButton() const { return m_run; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    QString m_command;
    SelectableTextView* m_commandView = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_copy = nullptr;
};
