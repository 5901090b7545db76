// A window's keyboard shortcuts: each key runs its action while the window is active.
#pragma once

#include <QKeySequence>
#include <QWidget>
#include <functional>
#include <initializer_list>

struct Shortcut {
    QKeySequence keys;
    std::function<void()> run;
};

void AddShortcuts(QWidget* window, std::initializer_list<Shortcut> shortcuts);
