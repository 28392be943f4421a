#pragma once

class QWidget;

// Asks the desktop to leave a window out of its task bar and pager. Unlike a
// tool window, such a window is stacked like any other, so a maximised window
// opened later still covers it. Must run before each mapping of the window,
// since the desktop forgets the wish when the window is hidden.
void askToSkipTaskBar(QWidget *window);
