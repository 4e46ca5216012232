/*
 * Sets up the shared look of the skinned dialogs. The constructor picks a 12-pixel font and the
 * background and text colours. These are the skin values when the language document loaded, the
 * application palette in the dark theme, and white and black otherwise. It then copies them into
 * the widget palette. A resize, or a call to SetClientSize, reruns the derived dialog's
 * LayoutControls. Escape, Return and Enter are swallowed so they never close a dialog.
 */
#include "shell/skin/skin_dlg.h"

#include "shell/skin/colour_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>

namespace zym {
namespace {

QColor FromRgb(std::uint32_t rgb)
{
    // Unpacks 0xRRGGBB: for example 0x336699 gives red 0x33, green 0x66 and blue 0x99, and any
    // bits above the low 24 are dropped.
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

} // namespace

CSkinDlg::CSkinDlg(const LanguageDocument& language, QWidget* parent) : QDialog(parent), language_(language)
{
    setWindowIcon(QApplication::windowIcon());
    // The dialogs paint their whole client area themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = QApplication::font();
    font_.setPixelSize(12);
    font_.setWeight(QFont::Normal);
    setFont(font_);
    if (SkinLoaded()) {
        background_ = FromRgb(language.Color("skindlg", "bkg"));
        text_ = FromRgb(language.Color("skindlg", "text"));
    }
    // The dark colour theme replaces the skin's light colours.
    if (DarkPalette()) {
        background_ = QApplication::palette().color(QPalette::Window);
        text_ = QApplication::palette().color(QPalette::WindowText);
    }
    // Qt's own controls take the skin colours through the palette.
    QPalette colours = palette();
    // The background roles and the text roles get the same two colours, so Qt's child controls
    // match the background the dialog paints.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        colours.setColor(role, background_);
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(role, text_);
    }
    setPalette(colours);
}

QRect CSkinDlg::Anchor(const LanguageRect& layout, const QRect& container)
{
    // AnchorRect works on edge boxes, so the container goes in with right = left + width and
    // bottom = top + height, and the result comes back as width and height.
    const Box box = AnchorRect(AnchorLayout{layout.left, layout.top, layout.right, layout.bottom},
                               Box{container.left(), container.top(), container.left() + container.width(),
                                   container.top() + container.height()});
    return QRect(box.left, box.top, box.Width(), box.Height());
}

void CSkinDlg::SetClientSize(int width, int height)
{
    setFixedSize(width, height);
    // Places the controls at once instead of waiting for resizeEvent, which a hidden dialog
    // receives only when it is shown.
    LayoutControls(width, height);
}

void CSkinDlg::LayoutControls(int, int) {}

void CSkinDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls(width(), height());
    update();
}

void CSkinDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is accepted so it does not reach QDialog, whose handler would reject on Escape
        // or press the default button on Enter.
        event->accept(); // neither key ends these dialogs
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace zym
