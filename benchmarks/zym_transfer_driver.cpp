// A headless run of the transfer engine for benchmarks and process-level tests: queues the
// downloads of a list file into a queue database (or resumes what the database holds), runs the
// engine until nothing is waiting or running, and prints one line per ended task.
//
//   zym_transfer_driver --db PATH [--list FILE] [--keys ID:SECRET] [--peers N] [--tasks N]
//                       [--block BYTES] [--verify 0|1] [--fsize-limit BYTES] [--limit KIB]
//                       [--limit-after SECONDS:KIB]
//
// List lines: bucket TAB object TAB local path TAB size TAB etag TAB host ("bucket.host" is the
// address). Output: "end <status> <errornum> <bytes fetched> <path> <errormsg>" per task, then
// "elapsed <seconds>". --fsize-limit sets RLIMIT_FSIZE (a full disk without a small file system).
// --limit sets the downloads' bandwidth limit in KiB/s; --limit-after changes it to KIB that
// many seconds after the start and prints "limit changed <seconds>" and the rate of the
// transfer's bytes over the following second ("rate after change <bytes/s>").
#include "app/log.h"
#include "bench_engine.h"
#include "transfer/transfer_engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <thread>

using namespace zym;

namespace {

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string piece;
    while (std::getline(in, piece, separator)) {
        out.push_back(piece);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string db, list, keys = "test-key-id:test-key-secret";
    int peers = 5, tasks = 5;
    long long block = 0, fsizeLimit = 0, limitKiB = 0, changeKiB = -1;
    double changeAfter = 0;
    bool verify = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--db") {
            db = value;
        } else if (name == "--list") {
            list = value;
        } else if (name == "--keys") {
            keys = value;
        } else if (name == "--peers") {
            peers = std::atoi(value.c_str());
        } else if (name == "--tasks") {
            tasks = std::atoi(value.c_str());
        } else if (name == "--block") {
            block = std::atoll(value.c_str());
        } else if (name == "--verify") {
            verify = value != "0";
        } else if (name == "--limit") {
            limitKiB = std::atoll(value.c_str());
        } else if (name == "--limit-after") {
            changeAfter = std::atof(value.c_str());
            const auto colon = value.find(':');
            changeKiB = colon == std::string::npos ? -1 : std::atoll(value.c_str() + colon + 1);
        } else if (name == "--fsize-limit") {
            fsizeLimit = std::atoll(value.c_str());
        }
    }
    if (db.empty()) {
        std::cerr << "usage: zym_transfer_driver --db PATH [--list FILE] ...\n";
        return 2;
    }
    if (fsizeLimit > 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        rlimit limit{static_cast<rlim_t>(fsizeLimit), static_cast<rlim_t>(fsizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const auto colon = keys.find(':');
    const AccessKeys accessKeys{keys.substr(0, colon),
                                colon == std::string::npos ? "" : keys.substr(colon + 1)};

    Log log;
    TaskServices services;
    services.log = &log;
    services.serviceCall = [accessKeys](const TransferRow& row) {
        return ServiceCall{accessKeys, row.host, 0};
    };
    services.verifyDownloads = [verify] {
        return verify;
    };
    services.blockSize = block;
    CTransferEngine engine(services, nullptr);
    if (!engine.Database().Open(db, true)) {
        std::cerr << "cannot open " << db << "\n";
        return 1;
    }
    if (!list.empty()) {
        std::ifstream in(list);
        std::string line;
        engine.BeginAdding();
        engine.Database().BeginTransaction();
        while (std::getline(in, line)) {
            const auto f = Split(line, '\t');
            if (f.size() < 6) {
                continue;
            }
            TransferRow row;
            row.bucket = f[0];
            row.object = f[1];
            row.fullpath = f[2];
            row.filesize = std::atoll(f[3].c_str());
            row.key = f[4];
            row.host = f[5];
            row.status = kStatusWaiting;
            engine.Database().AddDownload(row);
        }
        engine.Database().CommitTransaction();
        engine.EndAdding();
        std::printf("queued\n");
        std::fflush(stdout);
    }
    engine.SetLimits(tasks, peers, tasks, peers);
    engine.SetRateLimits(static_cast<std::uint32_t>(limitKiB), 0);

    std::mutex lock;
    std::condition_variable ended;
    int endings = 0;
    // Bytes of the tasks that have ended and when the last one did: the rate after a limit
    // change still counts a download that finishes within its second.
    std::atomic<std::int64_t> endedBytes{0};
    std::atomic<std::chrono::steady_clock::rep> lastEnd{0};
    engine.Downloads().OnTaskEnded([&](const CTaskManagerBase::TaskEnd& end) {
        endedBytes += end.row.status == kStatusFinished ? end.row.filesize : end.row.offset;
        lastEnd = std::chrono::steady_clock::now().time_since_epoch().count();
        std::lock_guard g(lock);
        std::printf("end %d %d %lld %s %s\n", end.row.status, end.row.errornum,
                    static_cast<long long>(end.bytesDone), end.row.fullpath.c_str(),
                    end.row.errormsg.c_str());
        std::fflush(stdout);
        ++endings;
        ended.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    std::jthread changer;
    if (changeKiB >= 0) {
        changer = std::jthread(
            [&engine, &endedBytes, &lastEnd, start, changeAfter, changeKiB](std::stop_token stop) {
                std::mutex m;
                std::condition_variable_any cv;
                std::unique_lock g(m);
                const auto at = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(changeAfter));
                if (cv.wait_until(g, stop, at, [] { return false; }) || stop.stop_requested()) {
                    return;
                }
                // The running tasks' live offsets: bytes received so far.
                const auto received = [&engine, &endedBytes] {
                    std::int64_t sum = endedBytes;
                    for (const TransferRow& row : engine.Downloads().SnapshotTasks()) {
                        sum += row.offset;
                    }
                    return sum;
                };
                const std::int64_t before = received();
                engine.SetRateLimits(static_cast<std::uint32_t>(changeKiB), 0);
                const auto changed = std::chrono::steady_clock::now();
                std::printf("limit changed %.3f\n", std::chrono::duration<double>(changed - start).count());
                cv.wait_for(g, stop, std::chrono::seconds(1), [] { return false; });
                const std::chrono::steady_clock::time_point ended{
                    std::chrono::steady_clock::duration(lastEnd.load())};
                // A window the downloads left early ends with the last of them.
                const bool allEnded = engine.Downloads().SnapshotTasks().empty() && ended > changed;
                const auto until = allEnded ? ended : std::chrono::steady_clock::now();
                const double span = std::chrono::duration<double>(until - changed).count();
                std::printf("rate after change %.0f\n", static_cast<double>(received() - before) / span);
                std::fflush(stdout);
            });
    }
    zymbench::StartLoggedIn(engine);
    {
        std::unique_lock g(lock);
        for (;;) {
            // A count over the status index: reading every row after every end would cost the
            // driver more than the engine's own work for thousands of small files.
            g.unlock();
            SQLiteRecordSet open;
            const bool counted = engine.Database().Mirror().Query(
                                     "select count(*) from Download where status in (?,?);",
                                     {std::int64_t{kStatusWaiting}, std::int64_t{kStatusRunning}}, open) &&
                                 open.NextRow();
            const bool waiting = !counted || open.GetInt64(0) > 0;
            open.Finalize();
            g.lock();
            const bool busy = engine.Downloads().ActiveCount() > 0 || waiting;
            if (!busy) {
                break;
            }
            const int seen = endings;
            // Woken by each task's end; the limit only covers an end that came before the wait.
            ended.wait_for(g, std::chrono::seconds(1), [&] { return endings != seen; });
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (changer.joinable()) {
        changer.request_stop();
        changer.join();
    }
    engine.Stop();
    std::printf("elapsed %.3f\n", seconds);
    return 0;
}
