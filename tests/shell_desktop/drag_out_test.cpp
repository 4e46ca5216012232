// The folder a direct-save drop target answers for objects dragged out: only an existing local
// folder is taken, whatever else the address says.
#include "shell/desktop/drag_out.h"

#include <QDir>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace zym::shell {
namespace {

TEST(DragOut, OnlyAnExistingLocalFolderIsTakenFromTheDropTargetsAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(root).mkpath("with space/ü"));
    const QByteArray base = QUrl::fromLocalFile(root).toEncoded();
    const QString machine = QSysInfo::machineHostName();
    const struct Case
    {
        QByteArray answer;
        QString folder; // empty: refused
    } cases[] = {
        {base + "/a.txt", root},
        {base + "/a.txt\r\n", root}, // a target that ends the address with a line end
        {base + "/with%20space/%C3%BC/b.bin", root + "/with space/ü"},
        {"file://localhost" + QUrl::fromLocalFile(root).toEncoded(QUrl::RemoveScheme).mid(2) + "/c", root},
        {"file://" + machine.toUtf8() + QUrl::fromLocalFile(root).toEncoded(QUrl::RemoveScheme).mid(2) + "/c",
         root},
        {"file://elsewhere.example" + QUrl::fromLocalFile(root).toEncoded(QUrl::RemoveScheme).mid(2) + "/c",
         {}},
        {base + "/missing/a.txt", {}},
        {base + "/", {}}, // no file name: not the protocol's answer
        {"http://example.com/a.txt", {}},
        {"a.txt", {}}, // the proposed name, never replaced by the target
        {"", {}},
        {"file:relative/a.txt", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectSaveFolder(c.answer), c.folder) << c.answer.toStdString();
}

} // namespace
} // namespace zym::shell
