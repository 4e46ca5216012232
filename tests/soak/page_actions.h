#pragma once
// The transfer lists' actions sent at running rows while the soak runs, from two threads at once
// as the operation pool sends them: start, stop and start again, queue again, delete and queue
// again, start all, stop all and start all, and once for each list delete all with everything
// of that list queued again. Whatever overlaps, every row must end with its source's bytes.
#include "transfer/transfer_engine.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zym::soak {

class PageActions
{
public:
    // How the test queues one transfer again (by the local path of its row), and all of a list.
    struct Queueing
    {
        std::function<void(const std::string& path)> download;
        std::function<void(const std::string& path)> upload;
        std::function<void()> allDownloads;
        std::function<void()> allUploads;
    };

    PageActions(CTransferEngine& engine, Queueing queueing) : engine_(engine), queueing_(std::move(queueing))
    {}

    // `perThread` actions on each of two threads, 50-300 ms apart; returns when both are done.
    void Run(int perThread, unsigned seed)
    {
        std::thread first([&] { Thread(perThread, seed, true); });
        std::thread second([&] { Thread(perThread, seed + 1, false); });
        first.join();
        second.join();
    }

    std::map<std::string, int> Counts()
    {
        std::lock_guard g(lock_);
        return counts_;
    }

private:
    void Count(const std::string& name)
    {
        std::lock_guard g(lock_);
        ++counts_[name];
    }

    // A running row of the list, or nothing when none runs.
    static std::optional<TransferRow> Running(CTaskManagerBase& manager, std::mt19937& random)
    {
        const std::vector<TransferRow> rows = manager.SnapshotTasks();
        if (rows.empty()) {
            return std::nullopt;
        }
        return rows[random() % rows.size()];
    }

    void Thread(int count, unsigned seed, bool deletesAll)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 250));
            if (deletesAll && (i == count / 4 || i == count / 2)) {
                // Delete all of one list while its rows run, then queue all of it again.
                if (i == count / 4) {
                    engine_.DeleteEveryDownload();
                    queueing_.allDownloads();
                } else {
                    engine_.DeleteEveryUpload();
                    queueing_.allUploads();
                }
                Count(i == count / 4 ? "delete all downloads, queue again"
                                     : "delete all uploads, queue again");
                continue;
            }
            const bool upload = random() % 2 == 0;
            CTaskManagerBase& manager = upload ? static_cast<CTaskManagerBase&>(engine_.Uploads())
                                               : static_cast<CTaskManagerBase&>(engine_.Downloads());
            const std::optional<TransferRow> row = Running(manager, random);
            if (!row) {
                continue;
            }
            Act(random() % 6, upload, *row);
        }
    }

    void Act(unsigned action, bool upload, const TransferRow& row)
    {
        const std::vector<std::pair<std::string, std::string>> objects{{row.bucket, row.object}};
        const std::vector<std::string> paths{row.fullpath};
        const auto start = [&] {
            upload ? engine_.StartUploadItems(objects) : engine_.StartDownloadItems(paths);
        };
        const auto requeue = [&] {
            upload ? queueing_.upload(row.fullpath) : queueing_.download(row.fullpath);
        };
        switch (action) {
        case 0:
            start();
            Count("start");
            break;
        case 1:
            upload ? engine_.StopUploadItems(objects) : engine_.StopDownloadItems(paths);
            start();
            Count("stop, start");
            break;
        case 2:
            requeue();
            Count("queue again");
            break;
        case 3:
            upload ? engine_.DeleteUploadItems(objects) : engine_.DeleteDownloadItems(paths);
            requeue();
            Count("delete, queue again");
            break;
        case 4:
            upload ? engine_.StartEveryUpload() : engine_.StartEveryDownload();
            Count("start all");
            break;
        default:
            upload ? engine_.StopEveryUpload() : engine_.StopEveryDownload();
            upload ? engine_.StartEveryUpload() : engine_.StartEveryDownload();
            Count("stop all, start all");
            break;
        }
    }

    CTransferEngine& engine_;
    Queueing queueing_;
    std::mutex lock_;
    std::map<std::string, int> counts_;
};

} // namespace zym::soak
