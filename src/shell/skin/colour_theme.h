#pragma once
// The colour theme of every window: light or dark, as the desktop's colour scheme has it or as
// the user chose (the Theme setting). Dark and light are application palettes, so the native
// dialogs, message boxes and file dialogs follow them; the drawn frames and the skinned dialogs
// ask DarkPalette(); the pages are told by the bridge.
#include <QObject>
#include <QPalette>
#include <functional>

namespace zym {

// Whether the application's palette is a dark one (its window colour is dark).
bool DarkPalette();

// The palette the program uses for its dark theme.
QPalette DarkThemePalette();

// Whether the desktop asks for dark colours: its colour scheme where Qt knows it, else the
// lightness of the palette's window colour.
bool DesktopIsDark(const QPalette& desktop);

// Dark or light from the choice (0 the desktop's, 1 light, 2 dark) and the desktop's scheme.
bool ThemeIsDark(int choice, bool desktopDark);

class ColourTheme : public QObject
{
    Q_OBJECT
public:
    // choice reads the Theme setting; made once the application object exists.
    explicit ColourTheme(std::function<int()> choice, QObject* parent = nullptr);
    ~ColourTheme() override;

    bool Dark() const { return dark_; }
    int Choice() const { return choice_(); }
    // Whether this choice makes the windows dark on the present desktop.
    bool DarkFor(int choice) const { return ThemeIsDark(choice, desktopDark_); }
    // Reads the choice and the desktop's scheme again and sets the palette; emits changed when
    // the windows turn from light to dark or back.
    void Apply();

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<int()> choice_;
    bool dark_ = false;
    bool desktopDark_ = false;
    bool applying_ = false; // our own palette change is no change of the desktop's
};

} // namespace zym
