// The reporter's gates: one-row reports always, the periodic report only while switched on,
// the latest registration wins.
#include "engine_fixture.h"
#include "ops/progress_reporter.h"

#include <gtest/gtest.h>

namespace zym::testing {
namespace {

using namespace std::chrono_literals;

// Each test gets a reporter over the engine's uploads that reads stats_ (upload total 9) on every
// report and runs with a 20 ms period. TearDown destroys the reporter before the engine it reads
// from.
class ReporterTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        stats_.uploadTotal = 9;
        reporter_ = std::make_unique<CProgressReporter>(
            TransferKind::Upload, engine_->Uploads(), [this] { return stats_; }, 20ms);
        reporter_->Start();
    }
    void TearDown() override
    {
        reporter_.reset();
        EngineFixture::TearDown();
    }
    // Text of a periodic report with no rows, built with the same statistics the reporter uses.
    std::string EmptyList() const { return ProgressList(TransferKind::Upload, stats_, {}); }

    TransferStatistics stats_;
    std::unique_ptr<CProgressReporter> reporter_;
};

// "start":0 switches the periodic report off, so the one text must be the single-row report sent
// when the task ends. Finished is chosen before the cancel, so the row is reported as finished
// with the offset 500 the fake published. The quote and slash in the name check that its escaping
// matches ProgressList.
TEST_F(ReporterTest, SwitchedOffSendsOnlyOneRowReports)
{
    auto target = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(target, R"({"start":0})");
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("b", "done\"/", kStatusWaiting, 1000)));
    Run();
    ASSERT_TRUE(fakes_.WaitStarted(1));
    fakes_.EndWith("done\"/", TaskOutcome::Finished);
    engine_->Uploads().CancelByObject("b", "done\"/", false);
    ASSERT_TRUE(target->WaitCount(1));
    std::this_thread::sleep_for(200ms); // ten periods: a periodic report would have come
    const auto texts = target->Texts();
    ASSERT_EQ(texts.size(), 1u);
    TransferRow expected = UploadRow("b", "done\"/", kStatusFinished, 1000);
    expected.offset = 500;
    EXPECT_EQ(texts[0], ProgressList(TransferKind::Upload, stats_, {expected}));
}

// CancelAll stops both tasks. "bad" ends Failed and is reported with its error text and offset 5,
// half of its size 10. "halt" has no chosen outcome, so it ends Stopped and adds no report; the
// count is therefore exactly one.
TEST_F(ReporterTest, FailedTaskReportsItsErrorAndStoppedTaskNothing)
{
    auto target = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(target, "{}");
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("b", "bad", kStatusWaiting, 10)));
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("b", "halt", kStatusWaiting, 10)));
    Run();
    ASSERT_TRUE(fakes_.WaitStarted(2));
    fakes_.EndWith("bad", TaskOutcome::Failed, "No\\Such");
    engine_->Uploads().CancelAll(false);
    ASSERT_TRUE(target->WaitCount(1));
    const auto texts = target->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(R"("object":"bad","fullpath":"\/data\/bad","offset":5,"filesize":10,"status":5,)"
                            R"("speed":0,"errormsg":"No\\Such"})"),
              std::string::npos)
        << texts[0];
}

// With nothing running, reports still arrive each period as an empty list; waiting for three shows
// they repeat.
TEST_F(ReporterTest, SwitchedOnReportsEveryPeriodAlsoWhenNothingRuns)
{
    auto target = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(target, R"({"start":1})");
    ASSERT_TRUE(target->WaitCount(3));
    for (const std::string& text : target->Texts()) {
        EXPECT_EQ(text, EmptyList());
    }
}

// PeriodicText builds the report on demand. The TotalSpeed call fixes the speed at 3000 bytes / 3
// s = 1000 before the text is taken.
TEST_F(ReporterTest, PeriodicReportListsActiveTasks)
{
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("b", "live", kStatusWaiting, 1000)));
    Run();
    ASSERT_TRUE(fakes_.WaitStarted(1));
    engine_->Uploads().TotalSpeed();
    TransferRow expected = UploadRow("b", "live", kStatusRunning, 1000);
    expected.offset = 500;
    expected.speed = 1000;
    EXPECT_EQ(reporter_->PeriodicText(), ProgressList(TransferKind::Upload, stats_, {expected}));
}

// EndTogether(2) with only one task makes that task wait up to 5 s after its stop request. The
// cancel on the other thread is therefore still under way when PeriodicText runs, and the row
// shows status 3. Once the join returns the task has ended, and the next report is empty.
TEST_F(ReporterTest, StoppingTaskIsListedWithStatus3UntilItEnds)
{
    ASSERT_TRUE(engine_->Database().AddUpload(UploadRow("b", "slow", kStatusWaiting, 1000)));
    Run();
    ASSERT_TRUE(fakes_.WaitStarted(1));
    fakes_.EndTogether(2); // the one task lingers after its stop request
    std::thread stopping([this] { engine_->Uploads().CancelByObject("b", "slow", false); });
    ASSERT_TRUE(fakes_.WaitStopped(1));
    const std::string text = reporter_->PeriodicText();
    stopping.join();
    EXPECT_NE(
        text.find(R"("object":"slow","fullpath":"\/data\/slow","offset":500,"filesize":1000,"status":3,)"),
        std::string::npos)
        << text;
    EXPECT_EQ(reporter_->PeriodicText(), EmptyList());
}

// A new registration moves the reports to the new target. "other" carries no "start", so the
// switch stays on. The +1 allowance covers one report already being delivered when the target
// changed. The final "start":0 switches the second target's periodic reports off.
TEST_F(ReporterTest, LatestRegistrationTakesTheReports)
{
    auto first = std::make_shared<CollectingTarget>();
    auto second = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(first, R"({"start":1})");
    ASSERT_TRUE(first->WaitCount(1));
    reporter_->RegisterCallback(second, R"({"other":1})"); // no "start": the report stays on
    const std::size_t firstCount = first->Texts().size();
    ASSERT_TRUE(second->WaitCount(3));
    EXPECT_LE(first->Texts().size(), firstCount + 1); // at most a report already under way
    reporter_->RegisterCallback(second, R"({"start":0})");
    const std::size_t secondCount = second->Texts().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(second->Texts().size(), secondCount + 1);
}

// A null callback silences both the periodic reports and ReportOne; the old target may get at most
// one report that was already in flight.
TEST_F(ReporterTest, RegistrationWithoutCallbackSilencesTheReports)
{
    auto target = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(target, R"({"start":1})");
    ASSERT_TRUE(target->WaitCount(1));
    reporter_->RegisterCallback(nullptr, R"({"start":1})");
    const std::size_t count = target->Texts().size();
    reporter_->ReportOne(UploadRow("b", "x", kStatusFinished));
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(target->Texts().size(), count + 1);
}

// The count is taken only after Stop returns, so no allowance is made for a report in flight.
TEST_F(ReporterTest, StopEndsTheReports)
{
    auto target = std::make_shared<CollectingTarget>();
    reporter_->RegisterCallback(target, R"({"start":1})");
    ASSERT_TRUE(target->WaitCount(1));
    reporter_->Stop();
    const std::size_t count = target->Texts().size();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(target->Texts().size(), count);
}

} // namespace
} // namespace zym::testing
