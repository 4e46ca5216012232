/*
 * Keeps the self-drawn frame's state. InitFrame swaps in a skin and its images. LayOut places the
 * client widget in the client rectangle and masks off the cut corner pixels. paintEvent hands the
 * current size, maximised state, icon, title and theme to PaintFrame, and caption buttons reach
 * FrameMessage through a queued call. Window events keep buttons and layout in step: a state
 * change resets the buttons and lays out again, and losing activation resets the buttons.
 * SetSkinned(false) turns this off, leaving the desktop frame, the whole widget as client area and
 * no mask.
 */
#include "shell/skin/skin_frame.h"

#include "shell/skin/colour_theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWindow>

namespace zym {

CSkinBaseDlg::CSkinBaseDlg(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), skin_(WebFrameSkin(false))
{
    setMouseTracking(true);
    // LayOut can run here because skin_ is already set by the initialiser list.
    client_ = new QWidget(this); // owned by this widget as its child
    LayOut();
}

CSkinBaseDlg::~CSkinBaseDlg()
{
    // Qt override cursors are application-wide, so one still set when the window goes is restored
    // here and does not outlive it.
    if (overrideCursor_)
        QGuiApplication::restoreOverrideCursor();
}

void CSkinBaseDlg::InitWebFrame(const QString& installFolder, bool resizable)
{
    InitFrame(installFolder, WebFrameSkin(resizable), resizable);
}

void CSkinBaseDlg::InitLoginFrame(const QString& installFolder)
{
    InitFrame(installFolder, LoginFrameSkin(), false);
}

void CSkinBaseDlg::InitFrame(const QString& installFolder, const FrameSkin& skin, bool resizable)
{
    skin_ = skin;
    resizable_ = resizable;
    // Replaces the previous images on every call; a missing file gives a null image that
    // PaintFrame skips.
    images_ = LoadFrameImages(installFolder, skin_);
    LayOut();
    update();
}

void CSkinBaseDlg::SetSkinned(bool skinned)
{
    // Returning early on no change avoids the hide and re-show that setWindowFlag causes.
    if (skinned == skinned_)
        return;
    skinned_ = skinned;
    const bool visible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, skinned); // hides the window
    // Shown again only if it was visible before, so a hidden window stays hidden.
    if (visible)
        show();
    // Hover and press looks from the previous mode are cleared before the new layout is drawn.
    ResetButtons();
    LayOut();
    update();
}

QRect CSkinBaseDlg::ClientRectangle() const
{
    if (!skinned_)
        return rect();
    const FrameRect r = ClientRect(skin_, width(), height(), isMaximized(), MaximisedOffset());
    return QRect(r.x, r.y, r.width, r.height);
}

int CSkinBaseDlg::ButtonState(int index) const
{
    // An index outside the skin's buttons gives -1 instead of a state.
    if (index < 0 || index >= static_cast<int>(skin_.buttons.size()))
        return -1;
    return skin_.buttons[index].state;
}

void CSkinBaseDlg::SetButtonEnabled(int message, bool enabled)
{
    // Every button with this message changes. Enabling only lifts a disabled button to normal, and
    // a button that is hovered or pressed keeps its state.
    for (FrameButton& b : skin_.buttons) {
        if (b.message != message)
            continue;
        if (!enabled)
            b.state = kButtonDisabled;
        else if (b.state == kButtonDisabled)
            b.state = kButtonNormal;
    }
    update();
}

bool CSkinBaseDlg::FrameMessage(int message)
{
    switch (message) {
    case kFrameMsgNothing:
        return true;
    case kFrameMsgRepaint:
        update();
        return true;
    case kFrameMsgMinimise:
        update();
        OnMinimiseButton();
        return true;
    case kFrameMsgMaximise:
        update();
        OnMaximiseButton();
        return true;
    case kFrameMsgClose:
        update();
        OnCloseButton();
        return true;
    default:
        // False tells the caller this number is not a frame message and is left for it to handle.
        return false;
    }
}

void CSkinBaseDlg::PostFrameMessage(int message)
{
    // Tied to this window: a message still queued when the window goes is dropped.
    QMetaObject::invokeMethod(
        this, [this, message] { FrameMessage(message); }, Qt::QueuedConnection);
}

void CSkinBaseDlg::OnMinimiseButton()
{
    showMinimized();
}

void CSkinBaseDlg::OnMaximiseButton()
{
    ToggleMaximised();
}

void CSkinBaseDlg::OnCloseButton()
{
    // With a hook set, this method does not close the window; the hook alone decides.
    if (closeHook_) {
        closeHook_();
        return;
    }
    // Posted, as a close request from elsewhere would be, so the click handler finishes first.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CSkinBaseDlg::ToggleMaximised()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CSkinBaseDlg::LayOut()
{
    client_->setGeometry(ClientRectangle());
    if (!skinned_) {
        clearMask();
        return;
    }
    // Starts from the whole widget and removes each single pixel listed by CutCornerPixels; the
    // list depends on the size, which is why every resize lays out again.
    QRegion region(rect());
    for (const auto& [x, y] : CutCornerPixels(width(), height()))
        region -= QRegion(x, y, 1, 1);
    setMask(region);
}

void CSkinBaseDlg::ResetButtons()
{
    // ResetButtonStates reports whether anything changed, so the repaint happens only then.
    if (ResetButtonStates(skin_.buttons))
        update();
}

void CSkinBaseDlg::paintEvent(QPaintEvent* event)
{
    if (!skinned_) {
        QWidget::paintEvent(event);
        return;
    }
    // Only the frame is painted here; the client rectangle is covered by the client widget.
    QPainter painter(this);
    FrameLook look;
    look.width = width();
    look.height = height();
    look.maximised = isMaximized();
    look.maximisedOffset = MaximisedOffset();
    look.icon = windowIcon();
    look.title = windowTitle();
    look.titleFont = FrameTitleFont();
    look.dark = DarkPalette();
    PaintFrame(painter, skin_, images_, look);
}

void CSkinBaseDlg::resizeEvent(QResizeEvent* event)
{
    // The client rectangle and the corner mask both depend on the size, so they are recomputed on
    // each resize.
    LayOut();
    QWidget::resizeEvent(event);
    update();
}

void CSkinBaseDlg::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::PaletteChange: // the colour theme changed
        update();
        break;
    case QEvent::WindowStateChange:
        // Maximising or restoring changes the client rectangle and the maximised look of the
        // buttons, so stale button states are cleared and the layout redone.
        ResetButtons();
        LayOut();
        update();
        break;
    case QEvent::ActivationChange:
        // Losing activation clears the button hover and press looks; gaining it leaves them alone.
        if (!isActiveWindow())
            ResetButtons();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void CSkinBaseDlg::showEvent(QShowEvent* event)
{
    // Pointer events over the client area go to the content, not to us; the window sees them all.
    if (!filterInstalled_ && windowHandle()) {
        windowHandle()->installEventFilter(this);
        filterInstalled_ = true;
    }
    QWidget::showEvent(event);
}

} // namespace zym
