#pragma once
// Dragging objects out of the object list to a file manager.
//
// On X11 the drag offers the direct save protocol (XdndDirectSave0) and nothing else: the file
// manager answers with the address of the file where the drop landed, and the objects are queued
// for download into that folder, so their bytes arrive through the queue with its resume and
// checksum (a large object may take long; the drop does not wait for it). A drop target that does
// not take direct saves (and every target on Wayland) is offered no file to copy: a file that is
// not downloaded yet would arrive empty or partial. Such a drop is refused, and the page then
// tells the user to use Download (or the folder the settings name).
#include <QString>
#include <QWidget>
#include <functional>

namespace zym::shell {

struct DragOutOutcome
{
    bool saved = false; // a drop target asked to save and named a local folder
    QString folder;     // that folder, absolute
};

// Starts the drag from `source` once the caller's event has returned, proposing `fileName` as
// the saved file's name. `done` runs once on this thread: with the folder when a target asked to
// save, otherwise not saved (dropped nowhere, refused, or no answer within 10 s of the drop).
void StartDragOut(QWidget* source, const QString& fileName, std::function<void(const DragOutOutcome&)> done);

// The folder of the file address a drop target answered (file://host/path, the host empty,
// "localhost" or this machine's name), when it is an existing local folder; else empty.
QString DirectSaveFolder(const QByteArray& answer);

} // namespace zym::shell
