#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class SuggestedCommandCard;

// The commands of one answer: the caption "Suggested command" (one) or
// "Suggested commands" (several) and a card for each, in order. Each card's
// buttons call the owner's action with that card's command, exactly as the
// card shows it.
class SuggestedCommandsView : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void(const QString& command)>;

    SuggestedCommandsView(const QStringList& commands, int spacing, Action onInsert, Action onCopy, Action onRun,
                          QWidget* parent = nullptr);

    static QString captionText(int count);
    // What Copy does everywhere: the command replaces the clipboard's content.
    static void copyToClipboard(const QString& command);

    QLabel* caption() const { return m_caption; }
    QList<SuggestedCommandCard*> cards() const { return m_cards; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_caption = nullptr;
    QList<SuggestedCommandCard*> m_cards;
};
