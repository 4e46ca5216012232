#pragma once
// The Qt window behind a page call's host: every page host is a widget, and handlers below the
// windows need no more of it than a parent for their dialogs.
#include "bridge/handler_registry.h"

#include <QWidget>

namespace zym::shell {

inline QWidget* HostWidget(HostWindow* host)
{
    return dynamic_cast<QWidget*>(host);
}

} // namespace zym::shell
