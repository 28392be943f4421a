#pragma once

#include "kit/designwidgets.h"
#include "kit/windowkey.h"

class Shell;

// A top-level window of the program, its client area a design surface.
class ShellWindow : public DesignSurface
{
    Q_OBJECT

public:
    ShellWindow(Shell &shell, WindowKey id);

    WindowKey windowId() const { return id_; }

    // The opening sequence, run once when the window is created; false when
    // the window cannot be used and must not be shown.
    virtual bool load() { return true; }

    // Kept out of the desktop's task bar.
    void setOutOfTaskBar(bool out) { outOfTaskBar_ = out; }
    bool isOutOfTaskBar() const { return outOfTaskBar_; }

    // Design size of the client area in twips.
    void setClientSize(int widthTwips, int heightTwips, bool fixed);

    // The program is ending: the window closes without asking.
    void letClose() { ending_ = true; }

Q_SIGNALS:
    // The window was closed and is about to go; the shell lets go of it.
    void closed();

protected:
    Shell &shell() { return shell_; }
    const Shell &shell() const { return shell_; }
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Asked when the user closes the window by its close box; false keeps it open.
    virtual bool canClose() { return true; }
    // Run once the window is closed, before it is destroyed: let go of what it holds.
    virtual void unload() {}

private:
    Shell &shell_;
    WindowKey id_;
    bool outOfTaskBar_ = false;
    bool ending_ = false;
};
