#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class BrisvaneApp;
class LaunchPlaceholderView;
class QStackedWidget;

// The settings window: the launch placeholder until the workspace has
// opened (showing it starts the opening when nothing else has), then the
// settings content, made by the factory the application was given. It works
// with the application's own session manager, which never holds sessions.
// There is one at a time; closing hides it.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*(BrisvaneApp& app, QWidget* parent)>;

    SettingsWindow(BrisvaneApp& app, ContentFactory factory, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Null until the workspace has opened.
    QWidget* content() const { return m_content; }
    LaunchPlaceholderView* placeholder() const;

    // Centres the window over another (the main window it was opened from),
    // or on the screen without one, kept wholly on the screen.
    void placeOver(const QWidget* window);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showContentWhenReady();

    BrisvaneApp& m_app;
    ContentFactory m_factory;
    QStackedWidget* m_stack = nullptr;
    QPointer<QWidget> m_placeholder;
    QWidget* m_content = nullptr;
};
