#pragma once

#include "app/BootstrapPhase.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppBootstrapper;
class QLabel;
class QProgressBar;
class QPushButton;

// What a window shows while the workspace is opening, or after it failed to
// open: the program's icon and name over a dark background, then either the
// progress (bar, step, percentage, caption) or the failure text with
// "Try Again". It keeps no state of its own beyond what it is given.
class LaunchPlaceholderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* retryTitle = "Try Again";
    static constexpr const char* caption = "Opening your saved workspace…";

    explicit LaunchPlaceholderView(QWidget* parent = nullptr);
    LaunchPlaceholderView(const std::optional<QString>& errorMessage, BootstrapPhase phase, double progress,
                          std::function<void()> onRetry, QWidget* parent = nullptr);

    void setErrorMessage(const std::optional<QString>& errorMessage);
    void setPhase(BootstrapPhase phase);
    void setProgress(double progress);
    // The action of "Try Again"; without one the button is not shown.
    void setOnRetry(std::function<void()> onRetry);

    // Shows the bootstrapper's published state from now on, with "Try Again"
    // retrying it.
    void follow(AppBootstrapper& bootstrapper);

    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    BootstrapPhase phase() const { return m_phase; }
    double progress() const { return m_progress; }

    // The text shown for a phase.
    static QString phaseText(BootstrapPhase phase);
    // The percentage shown for a progress: the whole part of progress × 100, then "%".
    static QString percentText(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void updateMessageSize();

    std::optional<QString> m_errorMessage;
    BootstrapPhase m_phase = BootstrapPhase::preparingStorage;
    double m_progress = 0.0;
    std::function<void()> m_onRetry;

    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_progressLayout = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_phaseLabel = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_caption = nullptr;
};
