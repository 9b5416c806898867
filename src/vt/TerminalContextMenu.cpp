/*
 * Builds the right-click menu of a terminal widget, a fresh one per opening, whose entries call
 * the widget's own commands. Each entry reaches the widget through a guarded pointer, and the menu
 * deletes itself once closed.
 */
#include "vt/TerminalContextMenu.h"

#include "vt/TerminalWidget.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace {

// The guarded pointer makes a trigger after the widget is destroyed do nothing; the connection is
// tied to the menu, so it ends with the menu.
QAction* addCommand(QMenu* menu, const QString& text, const QKeySequence& keys,
                    const QPointer<TerminalWidget>& terminal, void (TerminalWidget::*command)())
{
    QAction* action = menu->addAction(text);
    // Shown for the user's benefit; the window's own commands own the keys.
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, menu, [terminal, command] {
        if (terminal)
            (terminal->*command)();
    });
    return action;
}

} // namespace

QMenu* TerminalContextMenu::create(TerminalWidget* terminal)
{
    auto* menu = new QMenu(terminal);
    menu->setObjectName(QStringLiteral("terminalContextMenu"));
    // popup() keeps no pointer to the menu, so closing it is what frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<TerminalWidget> target(terminal);

    QAction* copy = addCommand(menu, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+Shift+C")),
                               target, &TerminalWidget::copy);
    // Enabled states are read once here, so they reflect the moment the menu opens.
    copy->setEnabled(terminal->hasSelection());
    QAction* paste = addCommand(menu, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+Shift+V")),
                                target, &TerminalWidget::paste);
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Paste is disabled when the clipboard holds no text or only an empty string.
    paste->setEnabled(clipboard && clipboard->hasText() && !clipboard->text().isEmpty());
    addCommand(menu, QStringLiteral("Select All"), QKeySequence(), target, &TerminalWidget::selectAll);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("Find…"), QKeySequence(QStringLiteral("Ctrl+Shift+F")), target,
               &TerminalWidget::showFindBar);
    addCommand(menu, QStringLiteral("Clear Scrollback"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+K")),
               target, &TerminalWidget::clearScrollback);
    return menu;
}

void TerminalContextMenu::popup(TerminalWidget* terminal, const QPoint& globalPosition)
{
    create(terminal)->popup(globalPosition);
}
