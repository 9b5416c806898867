#include "app/SettingsWindow.h"

#include "app/AppBootstrapper.h"
#include "app/BrisvaneApp.h"
#include "app/LaunchPlaceholderView.h"
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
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

void SettingsWindow::placeOver(const QWidget* window)
{
    const QRect over = window ? window->frameGeometry() : QRect();
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QPoint centre = over.isValid() ? over.center() : room.center();
    // The frame as it will be: the window's size plus what the desktop adds,
    // which before the first showing is known only from the other window.
    QSize frame = frameGeometry().size();
    if (!testAttribute(Qt::WA_WState_Created) && window)
        frame = size() + (window->frameGeometry().size() - window->size());
    QRect placed(QPoint(0, 0), frame);
    placed.moveCenter(centre);
    // Wholly on the screen where it fits.
    if (room.isValid()) {
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    }
    move(placed.topLeft());
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the window, as in a dialog; what a control does with it
    // (an open list, a text field's completion) comes first.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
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
