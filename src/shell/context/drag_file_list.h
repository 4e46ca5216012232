#pragma once
// File names dropped on a view most recently (written by the views, read by page calls).
#include <QStringList>
#include <mutex>

namespace zym::shell {

class DragFileList
{
public:
    void Replace(QStringList files)
    {
        std::lock_guard g(lock_);
        files_ = std::move(files);
    }
    QStringList Get() const
    {
        std::lock_guard g(lock_);
        return files_;
    }

private:
    mutable std::mutex lock_;
    QStringList files_;
};

} // namespace zym::shell
