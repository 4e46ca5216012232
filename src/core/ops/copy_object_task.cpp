/*
 * Carries out a server-side copy of the chosen objects and folders in two phases. Execute parses
 * the page's arguments and builds the source and target calls, then Collect turns each chosen item
 * into work entries: it settles clashes with existing targets and expands folders through
 * ListFolder. Execute then walks the work list, using CopyOne for objects below the part size and
 * CopyInParts for the rest, and reports progress after each one. Every helper returns an empty
 * string to go on, or a reply text that ends the whole task. The progress object is shared by all
 * steps, and its closed state is checked between them.
 */
#include "ops/copy_object_task.h"

#include "ops/page_arguments.h"
#include "service/error_text.h"

namespace zym {
namespace {

// Reply for a task that stops without error, for example after the dialog closes. Between the
// helpers an empty string means "go on", so this reply must not be empty.
constexpr const char* kEmptyReply = "{}";

// Drops at most one trailing slash, so 'a/b/' becomes 'a/b' and the last component can be split
// off with rfind.
std::string WithoutTrailingSlash(std::string key)
{
    if (!key.empty() && key.back() == '/') {
        key.pop_back();
    }
    return key;
}

} // namespace

std::string CCopyObjectTask::Execute()
{
    // Malformed arguments close the dialog before the error reply, because nothing has started
    // yet.
    const std::optional<ItemArguments> args = ParseItemArguments(Argument());
    if (!args) {
        progress_->Close();
        return ReplyText(kErrorJson, AppErrorText(services_.language, kErrorJson));
    }
    Hosts hosts{services_.callFor(args->Text("location")), services_.callFor(args->Text("dstlocation")),
                args->Text("bucket"), args->Text("dstbucket")};
    // Listings and part copies end at once when the dialog closes; they leave nothing behind
    // that is not cleaned up (an unfinished multipart copy is aborted).
    hosts.source.cancel = progress_->ClosedToken();

    progress_->Ready();
    std::vector<CopyWorkItem> work;
    // The whole work list is built before any copy starts. The total is therefore known for the
    // counter, and a clash question can end the task with nothing copied.
    if (std::string reply = Collect(hosts, args->Text("dstobject"), args->items, work); !reply.empty()) {
        return reply;
    }

    const auto total = static_cast<std::int64_t>(work.size());
    progress_->Counted(total);
    for (std::int64_t i = 0; i < total; ++i) {
        const CopyWorkItem& item = work[static_cast<std::size_t>(i)];
        // The size test is >=. With partCopySize at 100 MB, an object of exactly 100 MB goes
        // through CopyInParts as one part, while a 99 MB object is sent as a single CopyObject.
        std::string reply =
            item.size >= services_.partCopySize ? CopyInParts(hosts, item) : CopyOne(hosts, item);
        if (!reply.empty()) {
            return reply;
        }
        progress_->Progress(i + 1, total);
        // Checked after each finished copy, so a close stops between objects and the copies
        // already made remain.
        if (progress_->ClosedByUser()) {
            return kEmptyReply;
        }
    }
    progress_->Finished(total);
    return kEmptyReply;
}

std::string CCopyObjectTask::Collect(const Hosts& hosts, const std::string& targetFolder,
                                     const std::vector<ObjectItem>& items, std::vector<CopyWorkItem>& work)
{
    ClashMemory clashes(*progress_, items.size() >= 2);
    for (const ObjectItem& item : items) {
        // A trailing slash marks a folder. Folder items also get their contents listed below.
        const bool folder = item.object.back() == '/';
        const std::string stripped = WithoutTrailingSlash(item.object);
        const auto slash = stripped.rfind('/');
        // A renamed copy is asked about and numbered under its new name.
        const std::string name = !item.name.empty()           ? item.name
                                 : slash == std::string::npos ? stripped
                                                              : stripped.substr(slash + 1);
        // Everything up to and including the last slash of the stripped key. For example,
        // 'docs/img/' strips to 'docs/img', which gives the name 'img' and the sourceFolder
        // 'docs/'.
        const std::string sourceFolder = slash == std::string::npos ? "" : stripped.substr(0, slash + 1);
        // Without a rename, the key keeps its tail after its own folder: with targetFolder
        // 'backup/', 'docs/img/' becomes 'backup/img/'. With the name 'pics' it becomes
        // 'backup/pics/', and the slash is added back for folders.
        std::string target = item.name.empty() ? targetFolder + item.object.substr(sourceFolder.size())
                                               : targetFolder + item.name + (folder ? "/" : "");

        // Only the chosen item's target is checked. Objects listed inside a folder are added
        // without any existence check.
        if (GetObject(hosts.target, hosts.targetBucket, target)) {
            // If this clash would bring up a question while the dialog is not visible, the task
            // ends quietly instead.
            if (clashes.WillAsk() && !progress_->Visible()) {
                return kEmptyReply;
            }
            const ClashAnswer answer = clashes.Settle(name, folder);
            if (answer.button == ClashButton::Close) {
                progress_->Close();
                return kEmptyReply;
            }
            // Keep both searches the target's folder for the first free numbered name, starting at
            // 2. Other answers leave target as computed.
            if (answer.button == ClashButton::KeepBoth) {
                const std::string base = WithoutTrailingSlash(target);
                const auto cut = base.rfind('/');
                const std::string targetFolderPart = cut == std::string::npos ? "" : base.substr(0, cut + 1);
                // Free names are looked up where the copy goes: the target bucket on its host.
                for (int n = 2;; ++n) {
                    // Each candidate costs one existence request, and the loop stops at the first
                    // one GetObject does not find.
                    target = targetFolderPart + NumberedName(name, n) + (folder ? "/" : "");
                    if (!GetObject(hosts.target, hosts.targetBucket, target)) {
                        break;
                    }
                }
            }
        }
        // The item's own entry comes first and uses the size sent by the page. For a folder this
        // is its marker key, followed by its listed contents.
        work.push_back({item.object, item.filesize, target});
        if (folder) {
            // The listing uses the source key as its prefix, and the contents are placed under the
            // target, which may have been renumbered.
            if (std::string reply = ListFolder(hosts, item.object, target, work); !reply.empty()) {
                return reply;
            }
        }
        if (progress_->ClosedByUser()) {
            return kEmptyReply;
        }
    }
    return "";
}

std::string CCopyObjectTask::ListFolder(const Hosts& hosts, const std::string& prefix,
                                        const std::string& targetPrefix, std::vector<CopyWorkItem>& work)
{
    // An empty marker starts at the beginning. Each page's NextMarker is sent with the next
    // request until one comes back empty.
    std::string marker;
    for (;;) {
        CZymListObjectRet list;
        if (!ListObjects(hosts.source, hosts.sourceBucket, list, prefix, marker, "", "1000")) {
            // A listing cut off by the closed dialog ends quietly. Any other failure closes the
            // dialog and reports the bucket, prefix and marker it was at.
            if (progress_->ClosedByUser()) {
                return kEmptyReply;
            }
            progress_->Close();
            return services_.Failure(list, "DownloadDir", hosts.sourceBucket + "," + prefix + "," + marker);
        }
        for (const ObjectEntry& entry : list.Entries) {
            // An entry may carry only Prefix instead of Key; either way the full key is used.
            const std::string& key = entry.Key.empty() ? entry.Prefix : entry.Key;
            // The folder's own marker object is the folder item, already in the list.
            if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            std::int64_t size = 0;
            try {
                // An empty or unparsable size counts as 0.
                size = entry.Size.empty() ? 0 : std::stoll(entry.Size);
            } catch (...) {
            }
            // The source prefix is swapped for the target prefix. For example, 'docs/img/a.png'
            // under 'docs/img/' with targetPrefix 'backup/img(2)/' becomes 'backup/img(2)/a.png'.
            work.push_back({key, size, targetPrefix + key.substr(prefix.size())});
        }
        if (list.NextMarker.empty()) {
            return "";
        }
        marker = list.NextMarker;
    }
}

std::string CCopyObjectTask::CopyOne(const Hosts& hosts, const CopyWorkItem& item)
{
    // The request goes to the target bucket, so to the host that serves it.
    CZymCopyRet copy;
    if (!CopyObject(hosts.target, hosts.targetBucket, item.targetKey, hosts.sourceBucket, item.sourceKey,
                    copy)) {
        progress_->Close();
        // The failure reply names the target bucket and key.
        return services_.Failure(copy, "CopyFileError", hosts.targetBucket + "," + item.targetKey);
    }
    return "";
}

std::string CCopyObjectTask::CopyInParts(const Hosts& hosts, const CopyWorkItem& item)
{
    CZymInitiateMultipartUploadRet start;
    // The UploadId returned here ties together every part copy, the completion and any abort.
    if (!InitiateMultipartUpload(hosts.target, hosts.targetBucket, item.targetKey, start)) {
        progress_->Close();
        return services_.Failure(start, "CopyBigFileError", "");
    }
    // An unfinished copy is aborted, so no parts stay stored (and billed) on the service.
    const auto abandon = [&] {
        CZymRet ignored;
        // The abort runs on a copy of the target call with its cancel token cleared, so it is
        // still sent after the dialog's token has fired.
        ServiceCall plain = hosts.target;
        plain.cancel.reset();
        AbortMultipartUpload(plain, hosts.targetBucket, item.targetKey, start.UploadId, ignored);
    };
    ServiceCall partCall = hosts.target;
    // Part copies take the dialog's closed token, so a close cuts off the part in flight and
    // abandon then removes what was started.
    partCall.cancel = progress_->ClosedToken();
    std::vector<CompletedPart> parts;
    const std::int64_t partSize = services_.partCopySize;
    // Parts are numbered from 1 and each covers offset..offset+length of the source. A 250 MB
    // object with 100 MB parts gives parts 1, 2 and 3, of 100, 100 and 50 MB.
    for (std::int64_t i = 0; i * partSize < item.size; ++i) {
        const std::int64_t offset = i * partSize;
        const std::int64_t length = std::min(partSize, item.size - offset);
        const auto number = static_cast<std::int32_t>(i + 1);
        CZymCopyRet part;
        if (!UploadPartCopy(partCall, hosts.targetBucket, item.targetKey, hosts.sourceBucket, item.sourceKey,
                            start.UploadId, number, offset, length, part)) {
            abandon();
            if (progress_->ClosedByUser()) {
                return kEmptyReply;
            }
            progress_->Close();
            return services_.Failure(part, "CopyFileError",
                                     std::to_string(number) + "," + std::to_string(offset) + "," +
                                         std::to_string(length));
        }
        // Each part's ETag is kept with its number, and the completion gets the parts in the order
        // they were copied.
        parts.push_back({number, part.ETag});
        if (progress_->ClosedByUser()) {
            abandon();
            return kEmptyReply;
        }
    }
    CZymRet done;
    if (!CompleteMultipartUpload(hosts.target, hosts.targetBucket, item.targetKey, start.UploadId, done,
                                 parts)) {
        // A failed completion is also aborted before the failure reply.
        abandon();
        progress_->Close();
        return services_.Failure(done, "CopyBigFileError", "");
    }
    return "";
}

} // namespace zym
