// Pointer handling of the self-drawn frame: hover, button clicks, caption drags and double clicks,
// sizing by the edges, and the window-level filter that sees the pointer over the content too.
#include "shell/skin/skin_frame.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

namespace zym {

namespace {

// True for the four sides and four corners; any other hit, such as Caption, Button or Outside, is
// not an edge.
bool IsEdge(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
    case FrameHit::Top:
    case FrameHit::Bottom:
    case FrameHit::TopLeft:
    case FrameHit::TopRight:
    case FrameHit::BottomLeft:
    case FrameHit::BottomRight:
        return true;
    default:
        return false;
    }
}

// Maps a sizing hit to the edges startSystemResize takes; a corner sets two edges, and a hit that
// is not an edge gives none.
Qt::Edges EdgesOf(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
        return Qt::LeftEdge;
    case FrameHit::Right:
        return Qt::RightEdge;
    case FrameHit::Top:
        return Qt::TopEdge;
    case FrameHit::Bottom:
        return Qt::BottomEdge;
    case FrameHit::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FrameHit::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FrameHit::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameHit::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// TopLeft and BottomRight use the forward diagonal cursor, TopRight and BottomLeft the backward
// one.
Qt::CursorShape CursorOf(FrameHit hit)
{
    switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
        return Qt::SizeHorCursor;
    case FrameHit::Top:
    case FrameHit::Bottom:
        return Qt::SizeVerCursor;
    case FrameHit::TopLeft:
    case FrameHit::BottomRight:
        return Qt::SizeFDiagCursor;
    case FrameHit::TopRight:
    case FrameHit::BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QPoint GlobalPoint(const QMouseEvent* event)
{
    // Drags use screen coordinates because the window moves under the pointer, which would shift
    // widget coordinates during the drag.
    return event->globalPosition().toPoint();
}

} // namespace

FrameHitResult CSkinBaseDlg::Hit(QPoint point) const
{
    // Built fresh on each call, so the hit test always sees the current resizable setting and
    // maximised state.
    FrameHitOptions options;
    options.resizable = resizable_;
    options.maximised = isMaximized();
    options.maximisedOffset = MaximisedOffset();
    return HitTest(skin_, width(), height(), point.x(), point.y(), options);
}

void CSkinBaseDlg::HoverAt(QPoint point)
{
    // Repaints only when a button's hover state actually changed.
    if (UpdateHoverStates(skin_.buttons, width(), MaximisedOffset(), point.x(), point.y()))
        update();
}

bool CSkinBaseDlg::BeginDrag(FrameHitResult hit, QPoint globalPoint)
{
    const bool edge = IsEdge(hit.hit);
    // False for anything but caption or edge, so the caller passes the press on to QWidget.
    if (hit.hit != FrameHit::Caption && !edge)
        return false;
    // Returning true still consumes the press, so a maximised window cannot be dragged off by its
    // caption.
    if (hit.hit == FrameHit::Caption && isMaximized())
        return true; // a maximised window stays where it is
    // The window system moves and sizes windows best (snapping, screen edges); ask it first.
    if (QWindow* window = windowHandle()) {
        // When the window system refuses, for example with no support for system moves, the manual
        // drag below takes over and records the press point and geometry.
        const bool started = edge ? window->startSystemResize(EdgesOf(hit.hit)) : window->startSystemMove();
        if (started)
            return true;
    }
    drag_ = edge ? Drag::Resize : Drag::Move;
    dragEdge_ = hit.hit;
    dragStart_ = globalPoint;
    dragGeometry_ = geometry();
    return true;
}

void CSkinBaseDlg::DragTo(QPoint globalPoint)
{
    // The delta from the press point is applied to the geometry at press time, so errors do not
    // build up. For example, a press at (100, 50) on a window at (300, 200) followed by a move to
    // (130, 40) gives a delta of (30, -10) and moves the window to (330, 190).
    const QPoint delta = globalPoint - dragStart_;
    if (drag_ == Drag::Move) {
        move(dragGeometry_.topLeft() + delta);
        return;
    }
    const FrameRect start{dragGeometry_.x(), dragGeometry_.y(), dragGeometry_.width(),
                          dragGeometry_.height()};
    // Passes the widget's minimum size so DragResize can keep the window from shrinking below it.
    const FrameRect r = DragResize(start, dragEdge_, delta.x(), delta.y(), minimumWidth(), minimumHeight());
    setGeometry(r.x, r.y, r.width, r.height);
}

void CSkinBaseDlg::ShowSizingCursor(FrameHit hit, bool overClient)
{
    const bool edge = IsEdge(hit);
    // Over the client area the content sets its own cursor; only an override shows through it.
    if (overClient && edge) {
        // Override cursors stack, so an existing one is changed rather than pushed again;
        // overrideCursor_ records the single entry so it is popped exactly once.
        if (overrideCursor_)
            QGuiApplication::changeOverrideCursor(CursorOf(hit));
        else
            QGuiApplication::setOverrideCursor(CursorOf(hit));
        overrideCursor_ = true;
        return;
    }
    if (overrideCursor_) {
        QGuiApplication::restoreOverrideCursor();
        overrideCursor_ = false;
    }
    // Over the client area away from an edge, the content's own cursor is left alone.
    if (overClient)
        return;
    if (edge)
        setCursor(CursorOf(hit));
    else
        unsetCursor();
}

void CSkinBaseDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!skinned_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A drag begun on the frame is tracked here; one begun over the content is tracked in
    // OnWindowEvent.
    if (drag_ != Drag::None && !dragFromClient_) {
        DragTo(GlobalPoint(event));
        return;
    }
    const QPoint point = event->position().toPoint();
    HoverAt(point);
    ShowSizingCursor(Hit(point).hit, false);
}

void CSkinBaseDlg::mousePressEvent(QMouseEvent* event)
{
    if (!skinned_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const FrameHitResult hit = Hit(event->position().toPoint());
    if (hit.hit == FrameHit::Button) {
        const FrameButton& button = skin_.buttons[hit.button];
        if (button.state != kButtonDisabled) {
            const int message = button.message;
            // Hover and press looks are cleared before the message is queued; the message runs
            // after this handler returns, so a close acts only after the click is finished.
            ResetButtons();
            PostFrameMessage(message);
            emit frameButtonClicked(message);
        }
        return;
    }
    // A press on the frame clears any flag left by an earlier drag that started over the content.
    dragFromClient_ = false;
    if (!BeginDrag(hit, GlobalPoint(event)))
        QWidget::mousePressEvent(event);
}

void CSkinBaseDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a manual frame drag sets drag_; a move or resize taken over by the window system never
    // reaches this branch.
    if (drag_ != Drag::None && !dragFromClient_) {
        drag_ = Drag::None;
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CSkinBaseDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!skinned_ || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const FrameHitResult hit = Hit(event->position().toPoint());
    // On a button the first click already acted; the second one does nothing more.
    if (hit.hit == FrameHit::Caption && resizable_)
        ToggleMaximised();
}

void CSkinBaseDlg::leaveEvent(QEvent* event)
{
    ResetButtons();
    // Only the skinned frame ever sets sizing cursors, so only then are they reset.
    if (skinned_)
        ShowSizingCursor(FrameHit::Outside, false);
    QWidget::leaveEvent(event);
}

bool CSkinBaseDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Events go to the QWindow before any child widget, so the pointer is seen over the content
    // too; true swallows the event.
    if (skinned_ && watched == windowHandle() && OnWindowEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CSkinBaseDlg::OnWindowEvent(QEvent* event)
{
    const auto type = event->type();
    // Leaving the whole window clears the button looks and pops any override cursor set while over
    // the content's edges.
    if (type == QEvent::Leave) {
        ResetButtons();
        ShowSizingCursor(FrameHit::Outside, true);
        return false;
    }
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (drag_ != Drag::None) {
        if (!dragFromClient_)
            return false; // the frame widget itself has the pointer grab
        if (type == QEvent::MouseMove)
            DragTo(GlobalPoint(mouse));
        else if (type == QEvent::MouseButtonRelease)
            drag_ = Drag::None;
        return true;
    }
    const QPoint point = mouse->position().toPoint();
    // Window and widget coordinates match because this widget is the top-level, so the client
    // rectangle can be tested directly.
    if (!ClientRectangle().contains(point))
        return false; // frame area: our own mouse handlers see it
    const FrameHitResult hit = Hit(point);
    if (type == QEvent::MouseMove) {
        HoverAt(point);
        ShowSizingCursor(hit.hit, true);
        return false;
    }
    // The sizing edges overlap the content. A left press on one starts the sizing drag and is
    // swallowed, and dragFromClient_ sends the following moves and the release through this
    // filter.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && IsEdge(hit.hit)) {
        dragFromClient_ = true;
        BeginDrag(hit, GlobalPoint(mouse));
        return true;
    }
    return false;
}

} // namespace zym
