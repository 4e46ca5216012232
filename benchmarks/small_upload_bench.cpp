// Uploads every file of one folder through the transfer engine (queue database, upload
// scheduler, upload tasks: one single PUT per file with its MD5 checked against the ETag) to an
// upload sink on loopback, and prints the wall and CPU time. Not a test.
//   small_upload_bench FOLDER PORT [tasks]
// Each task runs one connection, as five `curl -T` loops of one connection each would.
#include "app/log.h"
#include "bench_clock.h"
#include "platform/digest.h"
#include "transfer/transfer_engine.h"
#include "transfer/upload_task_factory.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace zym;

int main(int argc, char** argv)
{
    // Both the folder and the port are required; exit code 2 marks a usage error, as opposed to 1
    // for a failed run.
    if (argc < 3) {
        std::fprintf(stderr, "usage: small_upload_bench FOLDER PORT [tasks]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string host = std::string("localhost:") + argv[2];
    const int tasks = argc > 3 ? std::atoi(argv[3]) : 5;
    // The scratch folder is named after the process id so that concurrent runs do not share a
    // queue database; it is removed after the engine stops.
    const auto scratch =
        std::filesystem::temp_directory_path() / ("zym-small-upload-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);

    Log log;
    TaskServices services;
    services.log = &log;
    services.dataFolder = scratch.string();
    // Every row gets the same fixed keys and the loopback host; the sink never checks them.
    services.serviceCall = [host](const TransferRow&) {
        ServiceCall call;
        call.keys = {"bench-id", "bench-secret"};
        call.host = host;
        return call;
    };
    CTransferEngine engine(services, [](const TransferRow& row, TransferContext context) {
        return MakeUploadTask(row, std::move(context));
    });
    if (!engine.Database().Open((scratch / "transdb.db").string(), true)) {
        std::fprintf(stderr, "cannot open the queue\n");
        return 1;
    }
    std::vector<TransferRow> rows;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat st
        {
        };
        // Entries that stat cannot read and anything that is not a regular file are skipped; stat
        // follows symlinks, and subfolders are not walked.
        if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        TransferRow row;
        row.host = host;
        row.bucket = "bench";
        row.object = "small/" + entry.path().filename().string();
        // The row key is the SHA-1 hex of bucket and object joined with no separator, e.g.
        // Sha1Hex("benchsmall/a.txt") for a file named a.txt.
        row.key = Sha1Hex(row.bucket + row.object);
        row.fullpath = entry.path().string();
        row.filesize = st.st_size;
        row.last = st.st_mtim.tv_sec;
        row.status = kStatusWaiting;
        rows.push_back(row);
    }
    // All rows go into the queue in one transaction between BeginAdding and EndAdding.
    engine.BeginAdding();
    engine.Database().BeginTransaction();
    engine.Database().AddUploads(rows);
    engine.Database().CommitTransaction();
    engine.EndAdding();
    // Only the third limit follows the task count; the others stay at one, matching the "tasks x 1
    // connection" in the output.
    engine.SetLimits(1, 1, tasks, 1);

    std::mutex lock;
    std::condition_variable ended;
    std::size_t finished = 0, failed = 0;
    engine.Uploads().OnTaskEnded([&](const CTaskManagerBase::TaskEnd& end) {
        std::lock_guard g(lock);
        // Any outcome other than Finished counts as failed. Because failed is raised before the
        // check, only the first four Failed outcomes are printed.
        ++(end.result.outcome == TaskOutcome::Finished ? finished : failed);
        if (end.result.outcome == TaskOutcome::Failed && failed < 5) {
            std::fprintf(stderr, "failed: %s %s\n", end.row.object.c_str(), end.result.errormsg.c_str());
        }
        ended.notify_all();
    });
    const double cpu0 = zymbench::CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    engine.Start();
    StartConditions& conditions = engine.Conditions();
    conditions.SetMainWindowReady(true);
    conditions.SetLoggedIn(true);
    conditions.SetPageLoaded(true);
    {
        std::unique_lock g(lock);
        // An empty folder leaves rows empty, so the predicate holds at once and the wait returns
        // without blocking.
        ended.wait(g, [&] { return finished + failed >= rows.size(); });
    }
    const double wall = zymbench::Seconds(start);
    const double cpu = zymbench::CpuSeconds() - cpu0;
    // The engine is stopped before its database in the scratch folder is removed.
    engine.Stop();
    std::filesystem::remove_all(scratch);
    std::printf("engine: %zu files uploaded (%zu failed), %d tasks x 1 connection: wall %.2f s, cpu %.2f s, "
                "%.0f files/s\n",
                finished, failed, tasks, wall, cpu, static_cast<double>(finished) / wall);
    // Any failed upload makes the exit code 1.
    return failed == 0 ? 0 : 1;
}
