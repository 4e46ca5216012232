/*
 * Chooses among the desktop's own palette, the style's standard light palette and a fixed dark
 * palette, and keeps that choice current. ColourTheme::Apply resets to the desktop palette to read
 * its scheme and asks the choice callback. It then installs the matching palette and emits changed
 * only when darkness flips. A desktop colour-scheme change always re-runs Apply, while an
 * application palette change re-runs it only for choice 0 and never for the palette changes Apply
 * makes itself.
 */
#include "shell/skin/colour_theme.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QStyleHints>

namespace zym {

bool DarkPalette()
{
    // Lightness runs 0 to 255, so below 128 means the window colour lies in the darker half.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPalette DarkThemePalette()
{
    // The pages' dark colours (UI/style.css), so frames, dialogs and pages look alike.
    const QColor window(0x1e, 0x22, 0x28);
    const QColor base(0x16, 0x19, 0x1e);
    const QColor text(0xe6, 0xe8, 0xeb);
    const QColor button(0x2a, 0x2f, 0x37);
    const QColor disabled(0x80, 0x86, 0x90);
    // This constructor derives the other roles from the button and window colours; the calls below
    // then override most of them.
    QPalette p(button, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Highlight, QColor(0x4c, 0x8d, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

bool DesktopIsDark(const QPalette& desktop)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return true;
    case Qt::ColorScheme::Light:
        return false;
    case Qt::ColorScheme::Unknown:
        break;
    }
#endif
    // Used before Qt 6.5 or when the scheme is unknown.
    return desktop.color(QPalette::Window).lightness() < 128;
}

bool ThemeIsDark(int choice, bool desktopDark)
{
    // Choice 2 is always dark and 1 always light; 0, or any other value, follows desktopDark.
    return choice == 2 || (choice != 1 && desktopDark);
}

ColourTheme::ColourTheme(std::function<int()> choice, QObject* parent)
    : QObject(parent), choice_(std::move(choice))
{
    // Watches application events for palette changes; the destructor removes the filter.
    qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] { Apply(); });
#endif
    Apply();
}

ColourTheme::~ColourTheme()
{
    qApp->removeEventFilter(this);
}

void ColourTheme::Apply()
{
    applying_ = true;
    // An empty palette takes every colour from the desktop's, so that is what we read.
    QApplication::setPalette(QPalette());
    desktopDark_ = DesktopIsDark(QApplication::palette());
    const int choice = choice_();
    const bool dark = ThemeIsDark(choice, desktopDark_);
    // The dark palette is set only when dark is wanted and the desktop palette is not already
    // dark; a dark desktop palette is kept as it is. Choice 1, or a light result over a dark
    // desktop palette, gets the standard palette; in all other cases the desktop palette stays.
    if (choice == 2 || (dark && !DarkPalette()))
        QApplication::setPalette(DarkThemePalette());
    else if (choice == 1 || (!dark && DarkPalette()))
        QApplication::setPalette(QApplication::style()->standardPalette());
    applying_ = false;
    // dark_ starts false, so a first Apply that comes out light emits nothing.
    if (dark != dark_) {
        dark_ = dark;
        emit changed(dark);
    }
}

bool ColourTheme::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop changed its palette (a theme switch): follow it when the choice is the desktop's.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !applying_ && choice_() == 0)
        QMetaObject::invokeMethod(this, &ColourTheme::Apply, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

} // namespace zym
