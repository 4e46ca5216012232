// One getDownload page of 100 rows and one periodic download report, with 100,000 rows in
// Download and 25 running transfers (fake tasks that hold a live offset and wait to be
// stopped). Prints wall and thread-CPU figures; not a test.
#include "ops/list_page.h"
#include "ops/progress_reporter.h"
#include "platform/clock.h"
#include "platform/task_pool.h"
#include "store/trans_database.h"
#include "transfer/download_manager.h"
#include "transfer/transfer_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zym;

// CPU milliseconds of the calling thread only, so time spent by the 25 waiting tasks and the
// pool's threads is left out.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A fake transfer that publishes a live offset, 50,000,000 bytes done and a start 10 s ago, then
// blocks on its stop token for up to an hour. It stays active, so the page and the report read
// real progress values.
class Running : public TransferTask
{
public:
    explicit Running(TransferContext context) : context_(std::move(context)) {}
    TaskResult Run() override
    {
        context_.progress->offset.store(123456789);
        context_.progress->bytesDone.store(50'000'000);
        context_.progress->startTime.store(SystemClock().Seconds() - 10);
        context_.stop->Token()->WaitFor(std::chrono::hours(1));
        return {};
    }

private:
    TransferContext context_;
};

class Discard : public ReplyTarget
{
public:
    // Deliver is const in ReplyTarget, hence the mutable counter; the text itself is dropped.
    void Deliver(const std::string& text) const override { bytes += text.size(); }
    mutable std::size_t bytes = 0;
};

struct Figures
{
    double median = 0, worst = 0;
};

// Runs job `rounds` times and records wall or thread-CPU milliseconds. After sorting, the median
// is the element at size / 2 (index 100 of 200) and the worst is the last. `rounds` must be at
// least 1, or `samples` is empty.
template <class F> Figures Measure(int rounds, F&& job, bool cpu)
{
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto wall = std::chrono::steady_clock::now();
        const double before = ThreadCpuMs();
        job();
        samples.push_back(cpu ? ThreadCpuMs() - before : WallMs(wall));
    }
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

} // namespace

int main(int argc, char** argv)
{
    // The first `running` rows become the transfers; the rest only fill the table the pages read.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int running = 25;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zym-progress-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);

    CTransDatabase database;
    if (!database.Open((folder / "transdb.db").string(), false)) {
        std::fprintf(stderr, "cannot open the queue\n");
        return 1;
    }
    // One transaction for all inserts keeps the set-up short.
    database.BeginTransaction();
    for (int i = 0; i < rows; ++i) {
        TransferRow row;
        row.key = "etag" + std::to_string(i);
        row.host = "l1.zym.localhost";
        row.bucket = "bucket";
        row.object = "folder/with \"quotes\"/file-" + std::to_string(i) + ".bin";
        row.fullpath = "/home/user/Downloads/folder/file-" + std::to_string(i) + ".bin";
        row.filesize = 1'000'000'000;
        // Only the first 25 rows are Waiting, so they are the only ones the manager can start.
        row.status = i < running ? kStatusWaiting : kStatusStopped;
        database.AddDownload(row);
    }
    database.CommitTransaction();

    StartConditions conditions;
    CTaskPool pool;
    // 100 threads is more than the 25 tasks that hold a thread each while blocked in Run.
    pool.Start(100);
    CDTaskManager manager(
        database, conditions, pool,
        [](const TransferRow&, TransferContext context) -> TransferTaskPtr {
            return std::make_unique<Running>(std::move(context));
        },
        TaskServices{});
    // The cap equals the number of Waiting rows, so all of them can run at once.
    manager.SetTaskMax(running);
    manager.Start();
    // The three conditions are set as after a log-in; the loop below waits until all 25 tasks are
    // active.
    conditions.SetMainWindowReady(true);
    conditions.SetLoggedIn(true);
    conditions.SetPageLoaded(true);
    while (manager.ActiveCount() < running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // set-up only
    }
    manager.TotalSpeed();

    TransferStatistics stats{manager.TotalSpeed(), 0, rows, 0, 0, 0};
    std::size_t pageBytes = 0;
    // The default page, rows 1 to 100, which holds the 25 running ones. pageBytes keeps the size
    // of the reply text.
    const Figures first = Measure(
        200, [&] { pageBytes = ListPage(TransferKind::Download, "{}", database, manager, stats).size(); },
        false);
    // The same page again, timed in thread CPU rather than wall time.
    const Figures firstCpu = Measure(
        200, [&] { ListPage(TransferKind::Download, "{}", database, manager, stats); }, true);
    // With the default 100,000 rows this is the last page, the deepest offset into the table.
    const Figures deep = Measure(
        200,
        [&] {
            ListPage(TransferKind::Download, "{\"start\":99900,\"count\":100}", database, manager, stats);
        },
        false);

    // The lambda returns `stats` by copy at each report.
    CProgressReporter reporter(TransferKind::Download, manager, [&] { return stats; });
    auto target = std::make_shared<Discard>();
    reporter.RegisterCallback(target, "{\"start\":1}");
    // 1,000 rounds, because one report costs far less than a page.
    const Figures report = Measure(
        1000, [&] { reporter.ReportAll(); }, true);

    std::printf("rows %d, running %d\n", rows, running);
    std::printf("getDownload {} (rows 1-100, 25 running): median %.3f ms, worst %.3f ms wall, %zu bytes\n",
                first.median, first.worst, pageBytes);
    std::printf("getDownload {}: median %.3f ms, worst %.3f ms thread CPU\n", firstCpu.median,
                firstCpu.worst);
    std::printf("getDownload {\"start\":99900,\"count\":100}: median %.3f ms, worst %.3f ms wall\n",
                deep.median, deep.worst);
    std::printf(
        "periodic report (25 items): median %.4f ms, worst %.4f ms thread CPU, %zu bytes sent in all\n",
        report.median, report.worst, target->bytes);

    // The Running tasks hold pool threads until their stop token ends the wait, so the manager is
    // stopped before the pool.
    manager.StopManager();
    pool.Stop();
    std::filesystem::remove_all(folder);
    return 0;
}
