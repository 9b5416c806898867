#include "app/SettingsWindow.h"

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/LaunchPlaceholderView.h"
#include "settings/SettingsView.h"

#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(BrisvaneApp& app, ContentFactory factory, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_factory(std::move(factory))
{
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    auto* placeholder = new LaunchPlaceholderView(m_stack);
    placeholder->follow(m_app.bootstrapper());
    m_placeholder = placeholder;
    m_stack->addWidget(placeholder);
    // The settings keep one size whatever is shown.
    setFixedSize(SettingsView::fixedWidth, SettingsView::fixedHeight);

    connect(&m_app.bootstrapper(), &AppBootstrapper::ready, this, &SettingsWindow::showContentWhenReady);
    showContentWhenReady();
}

SettingsWindow::~SettingsWindow() = default;

LaunchPlaceholderView* SettingsWindow::placeholder() const
{
    return qobject_cast<LaunchPlaceholderView*>(m_placeholder.data());
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first window shown starts the opening; later calls do nothing.
    m_app.bootstrapper().start();
}

void SettingsWindow::showContentWhenReady()
{
    if (m_content || !m_app.bootstrapper().isReady() || !m_factory)
        return;
    m_content = m_factory(m_app, m_stack);
    if (!m_content)
        return;
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
    if (m_placeholder) {
        m_stack->removeWidget(m_placeholder);
        m_placeholder->deleteLater();
    }
}
