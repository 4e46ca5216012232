/*
 * Wraps a message number and two parameters in a Qt event and queues it on a receiver. The second
 * overload also attaches a callback, which the event runs when it is destroyed.
 */
#include "shell/context/window_message.h"

#include <QCoreApplication>

namespace zym::shell {

QEvent::Type WindowMessageEvent::EventType()
{
    // The type is registered once, on the first call, through a function-local static, so every
    // event shares one type id.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* receiver, int message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new WindowMessageEvent(message, wParam, lParam));
}

void PostWindowMessage(QObject* receiver, int message, std::uintptr_t wParam, std::function<void()> onGone)
{
    if (!receiver) {
        if (onGone)
            onGone();
        return;
    }
    auto* event = new WindowMessageEvent(message, wParam, 0);
    event->onGone = std::move(onGone);
    QCoreApplication::postEvent(receiver, event);
}

} // namespace zym::shell
