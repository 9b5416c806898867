#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// A row under a sheet's form that shows why the last action failed: a
// warning icon and the message in red, word-wrapped plain text. Hidden while
// there is no message. The label is named "errorLabel".
class InlineErrorRow : public QWidget
{
    Q_OBJECT
public:
    explicit InlineErrorRow(QWidget* parent = nullptr);

    // Shows the message, or hides the row when there is none.
    void setMessage(const std::optional<QString>& message);

private:
    QLabel* m_label;
};
