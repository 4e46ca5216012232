// The clipboard functions and the address rule, with the application's own clipboard and a
// recording opener.
#include "app/log.h"
#include "shell/desktop/clipboard_functions.h"
#include "shell/desktop/desktop_opener.h"
#include "shell/desktop/open_functions.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zym::shell {
namespace {

// Records each address and launches nothing. It always reports success, so any refusal can only
// come from the functions under test.
class RecordingOpener : public DesktopOpener
{
public:
    bool Open(const QUrl& url) override
    {
        opened.push_back(url.toString());
        return true;
    }
    QStringList opened;
};

TEST(Clipboard, TextGoesOnWithoutItsQuotesAndIsNeverAnsweredAsFiles)
{
    // The outer quotes are removed, but the inner backslash escapes stay as written, as the next
    // line shows.
    SetClipboardData("\"a \\\"b\\\" c\"");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a \\\"b\\\" c");
    SetClipboardData("ab");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ab");
    // Text that looks like a path is still not a file.
    SetClipboardData("\"/etc/passwd\"");
    // Clipboard text is never read as files, even when it names an existing path; the answer is an
    // empty object.
    EXPECT_EQ(GetClipboardData(), "{}");
}

TEST(Clipboard, FilesAsAFileManagerCopiesThemLocalOnlyInOrder)
{
    // setMimeData takes ownership of data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls(
        {QUrl::fromLocalFile("/tmp/z y.txt"), QUrl("https://example.com/a"), QUrl::fromLocalFile("/tmp/a")});
    data->setText("/tmp/z y.txt\n/tmp/a");
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_EQ(ClipboardFiles(), (std::vector<std::string>{"/tmp/z y.txt", "/tmp/a"}));
    // Slashes come out escaped as \/ in the JSON answer.
    EXPECT_EQ(GetClipboardData(), "{\"list\":[{\"path\":\"\\/tmp\\/z y.txt\"},{\"path\":\"\\/tmp\\/a\"}]}");
}

TEST(OpenUrl, WebAndMailOpenedOthersRefusedAndLogged)
{
    RecordingOpener opener;
    Log log;
    OpenUrl("{\"url\":\"https://example.com/x\"}", opener, log);
    OpenUrl("{\"url\":\"file:///etc/passwd\"}", opener, log);
    OpenUrl("{\"url\":\"javascript:alert(1)\"}", opener, log);
    OpenUrl("https://not-json.example/", opener, log);
    OpenUrl("{}", opener, log);
    OpenUrl("{\"url\":\"mailto:a@b.c\"}", opener, log);
    // Only the https and mailto addresses reach the opener. The file and javascript schemes,
    // non-JSON text and a missing url are refused.
    EXPECT_EQ(opener.opened, (QStringList{"https://example.com/x", "mailto:a@b.c"}));
    const std::string errors = log.GetErrorLog();
    // The refused address appears in the log JSON-escaped, with its slashes written as \/.
    EXPECT_NE(errors.find("[openUrl][file:\\/\\/\\/etc\\/passwd][refused"), std::string::npos) << errors;
    EXPECT_NE(errors.find("[openUrl][javascript:alert(1)][refused"), std::string::npos);
    EXPECT_NE(errors.find("[openUrl][][refused"), std::string::npos) << "a missing url is refused too";
}

TEST(OpenLogFolder, OpensTheDataFoldersLogFolder)
{
    RecordingOpener opener;
    OpenLogFolder("/home/u/.local/share/ZYMClient", opener);
    // The log folder is the log subfolder of the data folder, handed over as a file address.
    EXPECT_EQ(opener.opened, QStringList{"file:///home/u/.local/share/ZYMClient/log"});
}

TEST(OpenDownload, OnlyAFinishedDownloadStillOnDiskOpensItselfOrItsFolder)
{
    // A folder named per process keeps parallel test runs apart.
    const std::string folder =
        QDir::tempPath().toStdString() + "/zym-open-download-" + std::to_string(::getpid());
    QDir().mkpath(QString::fromStdString(folder));
    const std::string file = folder + "/done.txt";
    const std::string removed = folder + "/removed.txt";
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    // Answers true for both paths, but removed.txt is never created, so only the check that the
    // file is on disk can refuse it.
    const FinishedDownloadCheck finished = [&](const std::string& path) {
        return path == file || path == removed;
    };
    RecordingOpener opener;
    Log log;
    OpenDownload("{\"path\":\"" + file + "\"}", finished, opener, log);
    // With folder set, the folder that holds the file opens instead of the file.
    OpenDownload("{\"path\":\"" + file + "\",\"folder\":1}", finished, opener, log);
    OpenDownload("{\"path\":\"/etc/passwd\"}", finished, opener, log);                  // not a download
    OpenDownload("{\"path\":\"" + folder + "/../x/done.txt\"}", finished, opener, log); // not plain
    OpenDownload("{\"path\":\"" + removed + "\"}", finished, opener, log);              // gone from disk
    OpenDownload("{\"path\":\"" + file + "\"}", nullptr, opener, log);                  // no queue open
    // Only the first two calls open anything.
    EXPECT_EQ(opener.opened, (QStringList{QString::fromStdString("file://" + file),
                                          QString::fromStdString("file://" + folder)}));
    const std::string errors = log.GetErrorLog();
    for (const char* why :
         {"no finished download has this path", "not a plain absolute path", "the file is no longer there"})
        EXPECT_NE(errors.find(why), std::string::npos) << why << ": " << errors;
    // Removes the folder and done.txt so that repeated runs start empty.
    QDir(QString::fromStdString(folder)).removeRecursively();
}

} // namespace
} // namespace zym::shell
