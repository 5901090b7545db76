/*
 * Turns each shortcut into a QAction that the window owns.
 */
#include "shortcuts.h"

#include <QAction>

void AddShortcuts(QWidget* window, std::initializer_list<Shortcut> shortcuts) {
    for (const Shortcut& s : shortcuts) {
        auto* action = new QAction(window);
        action->setShortcut(s.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, window, s.run);
        // Parentage alone is not enough: the key works only once the action is added to a widget.
        window->addAction(action);
    }
}
