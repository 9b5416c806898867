#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// A one-line note of the assistant's state in a view: "Thinking…" behind a
// small spinning indicator in the secondary colour while a request waits for
// its first text, or a failure's message behind a warning triangle in red.
// The message wraps and is never read as markup.
class AssistantStatusRow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { thinking, error };

    static constexpr const char* thinkingText = "Thinking…";

    // `filledIcon`: the error's triangle filled (the panel) or outlined (the sheets).
    AssistantStatusRow(Kind kind, const QString& message, bool filledIcon, QWidget* parent = nullptr);
    static AssistantStatusRow* thinking(QWidget* parent = nullptr);
    static AssistantStatusRow* error(const QString& message, bool filledIcon, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString text() const;
    QLabel* textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColors();
    void drawSpinner();

    Kind m_kind;
    bool m_filledIcon;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QTimer* m_spin = nullptr;
    int m_angle = 0;
};
