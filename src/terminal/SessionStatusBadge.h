#pragma once

#include "session/SessionStatus.h"

#include <QWidget>

// A session's status as a small coloured dot (the status colour) followed by
// its label in a small, medium-weight font in the secondary text colour, on
// one line.
class SessionStatusBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dotDiameter = 6;
    static constexpr int spacing = 5;

    explicit SessionStatusBadge(const SessionStatus& status = SessionStatus(), QWidget* parent = nullptr);

    SessionStatus status() const { return m_status; }
    void setStatus(const SessionStatus& status);
    QString text() const { return m_status.label(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    SessionStatus m_status;
};
