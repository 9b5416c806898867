#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class SuggestedCommandCard;

// The commands of one answer: the caption "Suggested command" (one) or
// "Suggested commands" (several) and a card for each, in order, up to
// shownCardLimit; a line below the last card says how many more the answer
// holds (its text has them all). Each card's buttons call the owner's action
// with that card's command, exactly as the card shows it.
class SuggestedCommandsView : public QWidget
{
    Q_OBJECT
public:
    using Action = std::function<void(const QString& command)>;

    SuggestedCommandsView(const QStringList& commands, int spacing, Action onInsert, Action onCopy, Action onRun,
                          QWidget* parent = nullptr);

    static constexpr int shownCardLimit = 30;

    static QString captionText(int count);
    // The line under the cards when `hidden` commands have none, else empty.
    static QString moreText(qsizetype hidden);
    // What Copy does everywhere: the command replaces the clipboard's content.
    static void copyToClipboard(const QString& command);

    QLabel* caption() const { return m_caption; }
    QList<SuggestedCommandCard*> cards() const { return m_cards; }
    // The line about the commands without a card, or null.
    QLabel* moreLabel() const { return m_more; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    QLabel* m_caption = nullptr;
    QLabel* m_more = nullptr;
    QList<SuggestedCommandCard*> m_cards;
};
