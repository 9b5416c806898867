#pragma once

#include <QPointer>
#include <QWidget>

class ChipButton;
class QLabel;
class QScrollArea;
class TerminalViewModel;

// The strip under a session's terminal after a command seems to have
// failed: the heading "Command Failed" and four follow-ups, "Fix this",
// "Explain error", "Retry with sudo" and "Show logs", in a row that scrolls
// sideways when the pane is too narrow. The strip keeps no state and never
// hides itself; the session shows and hides it.
class AISuggestionChips : public QWidget
{
    Q_OBJECT
public:
    static const QString headingText;     // "Command Failed"
    static const QString fixPrompt;       // "Fix this command error"
    static constexpr int outerMargin = 12;
    static constexpr int verticalMargin = 8;

    explicit AISuggestionChips(TerminalViewModel& viewModel, QWidget* parent = nullptr);

    // The chip titled `title`, or null.
    ChipButton* chip(const QString& title) const;
    QList<ChipButton*> chips() const { return m_chips; }
    QLabel* heading() const { return m_heading; }
    QScrollArea* chipRow() const { return m_row; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();

    QPointer<TerminalViewModel> m_viewModel;
    QLabel* m_heading = nullptr;
    QScrollArea* m_row = nullptr;
    QList<ChipButton*> m_chips;
};
