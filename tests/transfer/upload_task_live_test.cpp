// Upload tasks against the local ZYM service: single PUT and multipart, resume from the part-info
// file, checksum faults, a vanished upload id, a source that vanishes or changes, connection
// faults, stops, and the upload callback.
#include "platform/thread_start.h"
#include "service/url_encoding.h"
#include "upload_live.h"

using namespace zym;
using namespace zymtest;

namespace {

// A file of 10485760 bytes goes up as one PUT stored as type "Normal", with no part requests at
// all. One byte more makes it multipart in three parts of 5242880, 5242880 and 1 bytes, stored as
// type "Multipart".
TEST_F(UploadLive, SinglePutUpToTheLimitMultipartOfThreePartsBeyond)
{
    struct Case
    {
        std::int64_t size;
        const char* type;
        int parts;
    };
    for (const Case& c : {Case{10485760, "Normal", 0}, Case{10485761, "Multipart", 3}}) {
        SCOPED_TRACE(c.size);
        // The first rule that matches takes a request: the narrow one goes first.
        CountedRule last(Rule("\"query\":\"partNumber=3&\",\"delay_ms\":1"));
        // Matches every part request, but part 3 is taken by the narrower rule declared before it.
        // The sum of the two counts is therefore the total number of parts. The 1 ms delay is only
        // there so that the rule has an effect and counts.
        CountedRule parts(Rule("\"query\":\"partNumber=\",\"delay_ms\":1"));
        Queue(RandomBytes(c.size, 7));
        const TaskResult result = RunTask();
        ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errornum << " " << result.errormsg;
        // 0 for the single PUT and 3 for the multipart case, since each part is counted by exactly
        // one of the two rules.
        EXPECT_EQ(parts.Seen() + last.Seen(), c.parts);
        EXPECT_EQ(last.Seen(), c.parts == 3 ? 1 : 0) << "the third part is the one-byte tail";
        EXPECT_EQ(StoredType(), c.type);
        EXPECT_TRUE(Stored() == source_);
        EXPECT_EQ(StoredRow().status, kStatusFinished);
        EXPECT_EQ(StoredRow().offset, c.size) << "the list reads a finished upload whole";
        // Progress reaches the full size, matching the listed row's offset.
        EXPECT_EQ(progress_->offset.load(), c.size);
        EXPECT_EQ(StoredRow().uploadid, "") << "a complete upload's id is spent";
        // The folder may never be created, as for a single PUT, or it may remain empty after a
        // multipart finish; both pass.
        const std::filesystem::path partInfo = CUploadTask::PartInfoFolder(root_.string());
        EXPECT_TRUE(!std::filesystem::exists(partInfo) || std::filesystem::is_empty(partInfo))
            << "the part-info file goes with the finish";
    }
}

// A finished multipart upload, queued again, must upload every part afresh rather than reuse
// anything from the first run.
TEST_F(UploadLive, AFinishedMultipartUploadQueuedAgainIsSentAnewAndFinishes)
{
    Queue(RandomBytes(10485761, 9));
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    // Sent again by queueing the file again (a start leaves a finished row alone).
    TransferRow queued = StoredRow();
    // A finished row is left alone by a start, so it is put back to waiting with no upload id
    // before it is re-added.
    queued.status = kStatusWaiting;
    queued.uploadid.clear();
    ASSERT_TRUE(db_.AddUpload(queued));
    EXPECT_EQ(StoredRow().status, kStatusWaiting);
    // Adding the row again restarts its listed offset at 0, even though the copied row still
    // carried 10485761.
    EXPECT_EQ(StoredRow().offset, 0);

    CountedRule parts(Rule("\"query\":\"partNumber=\",\"delay_ms\":1"));
    const TaskResult again = RunTask();
    ASSERT_EQ(again.outcome, TaskOutcome::Finished) << again.errornum << " " << again.errormsg;
    // All three parts are sent again, so nothing from the first, already completed upload is
    // reused.
    EXPECT_EQ(parts.Seen(), 3);
    EXPECT_TRUE(Stored() == source_);
    EXPECT_EQ(StoredRow().offset, 10485761);
}

// A zero-byte file becomes an empty object. A key ending in "/" also finishes as an object, even
// though its fullpath names nothing on disk.
TEST_F(UploadLive, EmptyFileAndFolderEntryBecomeEmptyObjects)
{
    Queue("");
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    EXPECT_TRUE(ObjectExists());
    EXPECT_EQ(Stored(), "");

    key_ += ".folder/";
    // The row key is the SHA-1 hex of bucket and object, so a new object name needs a new key for
    // a separate row.
    row_.key = Sha1Hex(bucket_ + key_);
    row_.object = key_;
    row_.fullpath = (root_ / "no-such-folder").string();
    ASSERT_TRUE(db_.AddUpload(row_));
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    EXPECT_TRUE(ObjectExists());
    EXPECT_EQ(StoredRow().status, kStatusFinished);
}

// 3*kBlock+1000 bytes gives four parts: three of kBlock and a 1000-byte tail. Parts 2 and 4 are
// refused, and the run is then resumed.
TEST_F(UploadLive, AfterPartsOneAndThreeOnlyPartsTwoAndFourAreSent)
{
    Queue(RandomBytes(3 * kBlock + 1000, 11));
    {
        CountedRule two(Rule("\"query\":\"partNumber=2&\",\"status\":500"));
        CountedRule four(Rule("\"query\":\"partNumber=4&\",\"status\":500"));
        // Two connections, so parts 1 and 3 succeed while 2 and 4 keep failing.
        const TaskResult failed = RunTask(2);
        ASSERT_EQ(failed.outcome, TaskOutcome::Failed);
        EXPECT_EQ(failed.errornum, 500);
        EXPECT_EQ(failed.errormsg, "text of ServiceRefused (HTTP 500)");
        EXPECT_EQ(StoredRow().status, kStatusFailed);
        EXPECT_EQ(StoredRow().errornum, 500);
        // The max is used because the part that reaches six failures ends the task, and the other
        // part may be cut off with fewer.
        EXPECT_EQ(std::max(two.Applied(), four.Applied()), 6) << "a part fails the task on its sixth failure";
    }
    const std::string uploadId = StoredRow().uploadid;
    ASSERT_FALSE(uploadId.empty()) << "a failed multipart upload keeps its id";
    std::vector<PartRecord> records;
    ASSERT_TRUE(ReadPartInfo(PartInfoPath(uploadId), records));
    std::vector<int> numbers;
    for (const auto& r : records) {
        numbers.push_back(r.number);
        // A stored etag is 32 hex characters wrapped in double quotes, 34 characters in all.
        EXPECT_EQ(r.etag.size(), 34u);
        EXPECT_EQ(r.etag, "\"" + r.etag.substr(1, 32) + "\"");
    }
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(numbers, (std::vector<int>{1, 3}));
    // The listed offset sums the parts kept, 1 and 3 at kBlock each, not a contiguous prefix of
    // the file.
    EXPECT_EQ(StoredRow().offset, 2 * kBlock) << "a failed upload is listed with the parts it keeps";

    // One rule per part, so each count shows which parts the resumed run actually sends.
    CountedRule one(Rule("\"query\":\"partNumber=1&\",\"delay_ms\":1"));
    CountedRule two(Rule("\"query\":\"partNumber=2&\",\"delay_ms\":1"));
    CountedRule three(Rule("\"query\":\"partNumber=3&\",\"delay_ms\":1"));
    CountedRule four(Rule("\"query\":\"partNumber=4&\",\"delay_ms\":1"));
    // Parts 1 and 3 are taken from the part-info file, so only parts 2 and 4 are sent again.
    const TaskResult result = RunTask(2);
    ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
    EXPECT_EQ(one.Seen(), 0);
    EXPECT_EQ(two.Seen(), 1);
    EXPECT_EQ(three.Seen(), 0);
    EXPECT_EQ(four.Seen(), 1);
    EXPECT_EQ(StoredRow().uploadid, "") << "the finish spends the upload id";
    EXPECT_TRUE(Stored() == source_);
    // The part-info file of the spent upload id is removed with the finish.
    EXPECT_FALSE(std::filesystem::exists(PartInfoPath(uploadId)));
}

// If the completion's reply is lost after the service has built the object, the run must recognise
// the object as its own. An unrelated object under the same key must not be mistaken for it.
TEST_F(UploadLive, ACompletionWhoseReplyWasLostIsRecognisedOnTheNextRun)
{
    Queue(RandomBytes(2 * kBlock + 1, 43));
    std::string uploadId;
    {
        // The service puts the object together, then the reply is lost: the run asks the
        // service whether the object carries its parts, and finishes.
        CountedRule lost(Rule("\"method\":\"POST\",\"query\":\"uploadId=\",\"times\":1,\"reset\":true,"
                              "\"when\":\"after\""));
        // Exactly one initiation shows the lost reply did not lead the run to start a new
        // multipart upload.
        CountedRule started(Rule("\"method\":\"POST\",\"query\":\"uploads\",\"delay_ms\":1"));
        const TaskResult result = RunTask();
        ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
        EXPECT_EQ(lost.Applied(), 1);
        EXPECT_EQ(StoredRow().status, kStatusFinished);
        EXPECT_EQ(started.Seen(), 1);
    }
    ASSERT_TRUE(Stored() == source_);
    {
        // An upload id of this key the service no longer knows, as a completed upload's is.
        CZymInitiateMultipartUploadRet spare;
        // Initiating and then aborting gives an upload id for this key that the service no longer
        // knows.
        ASSERT_TRUE(InitiateMultipartUpload(LiveCall(), bucket_, key_, spare));
        CZymRet aborted;
        ASSERT_TRUE(AbortMultipartUpload(LiveCall(), bucket_, key_, spare.UploadId, aborted));
        uploadId = spare.UploadId;
    }

    // Another object under that key is not mistaken for the completed upload.
    Put(key_, "replaced");
    // The row is queued with that dead upload id, so the run tries to resume it.
    Queue(source_, uploadId);
    // These records cover the whole file: offsets 0, kBlock and 2*kBlock with sizes kBlock, kBlock
    // and 1 byte, summing to 2*kBlock+1. Their etags are made-up runs of A, B and C.
    std::vector<PartRecord> records = {{1, 0, kBlock, "\"" + std::string(32, 'A') + "\""},
                                       {2, kBlock, kBlock, "\"" + std::string(32, 'B') + "\""},
                                       {3, 2 * kBlock, 1, "\"" + std::string(32, 'C') + "\""}};
    ASSERT_TRUE(WritePartInfo(PartInfoPath(uploadId), records));
    const TaskResult stale = RunTask();
    // The run fails with code 5 and drops the id. It leaves the "replaced" object as it was, since
    // that object does not carry these parts.
    ASSERT_EQ(stale.outcome, TaskOutcome::Failed);
    EXPECT_EQ(stale.errornum, 5);
    EXPECT_EQ(StoredRow().uploadid, "");
    EXPECT_EQ(Stored(), "replaced");
}

// The service answers the single PUT with the body's MD5 in lower-case hex, quoted. The comparison
// must not depend on letter case.
TEST_F(UploadLive, LowerCaseEtagIsAccepted)
{
    const std::string bytes = RandomBytes(1000, 3);
    // The escaped quotes yield a JSON etag value that itself contains double quotes, matching how
    // the service quotes etags.
    CountedRule lower(Rule("\"etag\":\"\\\"" + HexLower(Md5(bytes)) + "\\\"\""));
    Queue(bytes);
    const TaskResult result = RunTask();
    EXPECT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
    EXPECT_EQ(lower.Applied(), 1);
}

// Part 2 gets an all-zero etag once. The part is then sent again, and the upload completes with
// the right bytes.
TEST_F(UploadLive, APartWithAWrongEtagIsSentAgain)
{
    Queue(RandomBytes(2 * kBlock + 1, 5));
    CountedRule wrong(Rule(
        "\"query\":\"partNumber=2&\",\"times\":1,\"etag\":\"\\\"00000000000000000000000000000000\\\"\""));
    const TaskResult result = RunTask();
    ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
    EXPECT_EQ(wrong.Applied(), 1);
    // Seen counts two requests for part 2 while the rule acted only once, so exactly one resend
    // happened.
    EXPECT_EQ(wrong.Seen(), 2);
    EXPECT_TRUE(Stored() == source_);
    const std::string log = LogText();
    // The log line gives part 2, then its offset and length (both 5242880 here), error code 6 and
    // the md5 message. It appears once, for the one bad reply.
    EXPECT_EQ(CountOf(log, "[ErrorIndex:" + bucket_ + "|" + key_ + "][2,5242880,5242880,6,md5 error:\""), 1)
        << log;
}

// A single PUT whose reply etag does not match the local MD5 fails with code 6, recorded in the
// result, the row and the log.
TEST_F(UploadLive, ASinglePutWithAWrongEtagFailsWithCodeSix)
{
    const std::string bytes = RandomBytes(4096, 9);
    CountedRule wrong(Rule("\"etag\":\"\\\"00000000000000000000000000000000\\\"\""));
    Queue(bytes);
    const TaskResult result = RunTask();
    ASSERT_EQ(result.outcome, TaskOutcome::Failed);
    EXPECT_EQ(result.errornum, 6);
    // The message shows the local MD5 in upper-case hex first, then the service's value as
    // received.
    std::string upper = HexLower(Md5(bytes));
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(result.errormsg, "md5 error:\"" + upper + "\",\"00000000000000000000000000000000\"");
    EXPECT_EQ(StoredRow().status, kStatusFailed);
    EXPECT_EQ(StoredRow().errormsg, result.errormsg);
    // Exactly one TaskError line is written for the failed task.
    EXPECT_EQ(CountOf(LogText(), "[TaskError:" + bucket_ + "|" + key_ + "][6,md5 error:"), 1);
}

// A 404 NoSuchUpload on part 2 means the service has dropped the upload. The id, the kept parts
// and the part-info file all go, and the next run starts a new upload.
TEST_F(UploadLive, NoSuchUploadMidUploadClearsTheIdAndTheNextRunStartsAnew)
{
    Queue(RandomBytes(2 * kBlock + 1, 13));
    {
        CountedRule gone(
            Rule("\"query\":\"partNumber=2&\",\"times\":1,\"status\":404,\"code\":\"NoSuchUpload\""));
        // One connection, so part 2's request is the only one in flight when the 404 comes.
        const TaskResult result = RunTask(1);
        ASSERT_EQ(result.outcome, TaskOutcome::Failed);
        EXPECT_EQ(result.errornum, 404);
        EXPECT_EQ(result.errormsg, "NoSuchUpload");
        EXPECT_EQ(gone.Applied(), 1);
    }
    EXPECT_EQ(StoredRow().uploadid, "");
    EXPECT_EQ(StoredRow().offset, 0) << "the dropped upload's parts are not kept";
    // Passes if the part-info folder is missing or empty; it fails only when some file is left in
    // it.
    EXPECT_FALSE(std::filesystem::exists(CUploadTask::PartInfoFolder(root_.string())) &&
                 !std::filesystem::is_empty(CUploadTask::PartInfoFolder(root_.string())));
    CountedRule parts(Rule("\"query\":\"partNumber=\",\"delay_ms\":1"));
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    // All three parts go out again, none being kept from the dropped upload.
    EXPECT_EQ(parts.Seen(), 3) << "a fresh upload sends every part";
    EXPECT_TRUE(Stored() == source_);
}

// Resuming an id the service has already aborted fails with "NoSuchUpload". It forgets the id and
// its part-info file, and the next run then finishes from scratch.
TEST_F(UploadLive, AnUploadIdTheServiceDroppedIsForgotten)
{
    CZymInitiateMultipartUploadRet started;
    ASSERT_TRUE(InitiateMultipartUpload(LiveCall(), bucket_, key_, started));
    CZymRet aborted;
    ASSERT_TRUE(AbortMultipartUpload(LiveCall(), bucket_, key_, started.UploadId, aborted));
    Queue(RandomBytes(2 * kBlock + 1, 17), started.UploadId);
    // A single fake record for part 1 gives the run something to resume.
    ASSERT_TRUE(
        WritePartInfo(PartInfoPath(started.UploadId), {{1, 0, kBlock, "\"" + std::string(32, 'A') + "\""}}));

    const TaskResult result = RunTask();
    ASSERT_EQ(result.outcome, TaskOutcome::Failed);
    EXPECT_EQ(result.errormsg, "NoSuchUpload");
    EXPECT_EQ(StoredRow().uploadid, "");
    EXPECT_FALSE(std::filesystem::exists(PartInfoPath(started.UploadId)));
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    EXPECT_TRUE(Stored() == source_);
}

// A source changed after part 1's body has been sent fails the task with code 2 and completes no
// object. This holds whether the file is deleted or grows.
TEST_F(UploadLive, ASourceDeletedOrGrownDuringAMultipartUploadFailsWithCodeTwo)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> change;
        const char* text;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& path) { ::unlink(path.c_str()); }, "No such file or directory"},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; },
         "source file changed during upload (size 10485761, now 10485765)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own key, so the first case's failed row does not carry over into the
        // second.
        key_ = std::string("changing-") + c.name;
        Queue(RandomBytes(2 * kBlock + 1, 19));
        // The first part is held after its body has arrived; the file changes meanwhile.
        CountedRule hold(Rule("\"query\":\"partNumber=1&\",\"times\":1,\"delay_ms\":1500"));
        TaskResult result;
        std::thread runner = RunInBackground(result, 1, [&] { return hold.Seen() >= 1; });
        c.change(SourcePath());
        runner.join();
        ASSERT_EQ(result.outcome, TaskOutcome::Failed);
        EXPECT_EQ(result.errornum, 2);
        EXPECT_NE(result.errormsg.find(c.text), std::string::npos) << result.errormsg;
        EXPECT_EQ(StoredRow().status, kStatusFailed);
        // No object appears, so the changed source never led to a completed upload.
        EXPECT_FALSE(ObjectExists());
    }
}

// The system refuses threads (the seam makes the next starts fail as EAGAIN does): without the
// part-info saver's thread the connections write the records themselves; without a thread for
// its connections the task's own thread sends every part. The program goes on and the upload
// finishes with the right bytes and no part-info file left.
TEST_F(UploadLive, ARefusedThreadLeavesTheUploadToTheTasksOwnThread)
{
    // refusals counts thread starts to fail. For multipart, one refusal hits the part-info saver
    // and two also hit the first connection's thread.
    struct Case
    {
        const char* name;
        std::int64_t size;
        int refusals; // a multipart upload starts its saver's thread first, then the connections
    } cases[] = {
        {"single PUT", 64 * 1024 + 1, 1},
        {"multipart without the saver's thread", 2 * kBlock + 1, 1},
        {"multipart without a connection thread", 2 * kBlock + 1, 2},
    };
    // Each case takes the next seed, giving it its own key and its own random contents.
    unsigned seed = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_ = std::string("refused-") + std::to_string(seed);
        Queue(RandomBytes(c.size, seed++));
        RefuseThreadStarts(c.refusals);
        const TaskResult result = RunTask();
        // Refusals are turned off right after the run, so later thread starts in the fixture are
        // unaffected.
        RefuseThreadStarts(0);
        EXPECT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
        EXPECT_EQ(StoredRow().status, kStatusFinished);
        EXPECT_TRUE(Stored() == source_);
        EXPECT_TRUE(!std::filesystem::exists(CUploadTask::PartInfoFolder(root_.string())) ||
                    std::filesystem::is_empty(CUploadTask::PartInfoFolder(root_.string())));
    }
}

// A source grown by one byte, or removed, between queueing and the start fails with code 2 before
// any PUT goes out.
TEST_F(UploadLive, ASourceChangedOrMissingBeforeTheStartIsNotSent)
{
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        Queue(RandomBytes(kBlock, 23));
        // Counts every PUT request, so zero shows no part and no single PUT was sent.
        CountedRule puts(Rule("\"method\":\"PUT\",\"delay_ms\":1"));
        if (remove) {
            ::unlink(SourcePath().c_str());
        } else {
            std::ofstream(SourcePath(), std::ios::app) << "x";
        }
        const TaskResult result = RunTask();
        ASSERT_EQ(result.outcome, TaskOutcome::Failed);
        EXPECT_EQ(result.errornum, 2);
        EXPECT_NE(result.errormsg.find(remove ? "No such file" : "changed"), std::string::npos)
            << result.errormsg;
        EXPECT_EQ(puts.Seen(), 0);
    }
}

// 2*kBlock+4096 gives three parts, the last of 4096 bytes. Each part meets a different fault once
// or twice, and the upload must still complete correctly.
TEST_F(UploadLive, ResetsAndServerErrorsMidUploadAreRetried)
{
    Queue(RandomBytes(2 * kBlock + 4096, 29));
    // A reset before the part is stored, a reply lost after it was stored, a 503.
    CountedRule reset(Rule("\"query\":\"partNumber=2&\",\"times\":2,\"reset\":true"));
    // "after" lets the service store part 1 and then drops the connection, so the part is stored
    // but its reply is lost.
    CountedRule lost(Rule("\"query\":\"partNumber=1&\",\"times\":1,\"reset\":true,\"when\":\"after\""));
    CountedRule busy(Rule("\"query\":\"partNumber=3&\",\"times\":1,\"status\":503,\"code\":\"SlowDown\""));
    const TaskResult result = RunTask();
    ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
    EXPECT_EQ(reset.Applied(), 2);
    EXPECT_EQ(lost.Applied(), 1);
    EXPECT_EQ(busy.Applied(), 1);
    EXPECT_TRUE(Stored() == source_);
    // The transfer library may send a body again by itself when a reused connection was reset
    // before any reply (see below), so up to four failures reach the log.
    EXPECT_LE(CountOf(LogText(), "[ErrorIndex:"), 4);
}

// Part 2 is reset once on the connection part 1 already used. The resend happens within the same
// request, so no failure is logged.
TEST_F(UploadLive, APartResetOnAReusedConnectionIsReadAgainFromItsStart)
{
    Queue(RandomBytes(2 * kBlock + 1, 53));
    // One connection: part 2 goes over the connection part 1 used. The transfer library opens a
    // new one and starts the body over, so the part is read and hashed again from its start.
    CountedRule reset(Rule("\"query\":\"partNumber=2&\",\"times\":1,\"reset\":true"));
    const TaskResult result = RunTask(1);
    ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errormsg;
    EXPECT_EQ(reset.Applied(), 1);
    // Two requests for part 2 but only one reset: the second went through on a new connection.
    EXPECT_EQ(reset.Seen(), 2);
    EXPECT_EQ(CountOf(LogText(), "[ErrorIndex:"), 0) << "no failure: the resend happened within the request";
    // Progress ends at exactly 10485761 bytes, so the bytes read again for part 2 are not counted
    // twice.
    EXPECT_EQ(progress_->offset.load(), 2 * kBlock + 1);
    EXPECT_TRUE(Stored() == source_);
}

// A single PUT refused every time is tried six times in all before the task fails with the
// service's status.
TEST_F(UploadLive, ASinglePutThatKeepsFailingFailsAfterSixAttempts)
{
    Queue(RandomBytes(1000, 31));
    CountedRule broken(Rule("\"status\":500"));
    const TaskResult result = RunTask();
    ASSERT_EQ(result.outcome, TaskOutcome::Failed);
    EXPECT_EQ(result.errornum, 500);
    EXPECT_EQ(result.errormsg, "text of ServiceRefused (HTTP 500)");
    EXPECT_EQ(broken.Applied(), 6);
}

// A stop while part 2 crawls ends the task at once. Without discard, part 1 stays in the part-info
// file and the upload stays open on the service. With discard, both are gone.
TEST_F(UploadLive, AStopEndsTheRunningPartAtOnceAndKeepsThePartInfo)
{
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard);
        Queue(RandomBytes(2 * kBlock + 1, 37));
        // Part 1 goes through; every later part crawls, so only a stop can end it.
        CountedRule crawl(Rule("\"query\":\"partNumber=\",\"skip\":1,\"throttle_bps\":20000"));
        TaskResult result;
        // A second matching request means part 2 has started, and part 1 is already stored.
        std::thread runner = RunInBackground(result, 1, [&] { return crawl.Seen() >= 2; });
        stop_->Request(discard);
        runner.join();
        EXPECT_EQ(result.outcome, TaskOutcome::Stopped);
        const std::string uploadId = StoredRow().uploadid;
        ASSERT_FALSE(uploadId.empty());
        std::vector<PartRecord> records;
        // ReadPartInfo succeeds even when the discard case has removed the file, returning no
        // records.
        ASSERT_TRUE(ReadPartInfo(PartInfoPath(uploadId), records));
        EXPECT_EQ(records.size(), discard ? 0u : 1u);
        if (!discard) {
            EXPECT_EQ(StoredRow().offset, kBlock) << "listed with the part it keeps";
        }
        EXPECT_EQ(std::filesystem::exists(PartInfoPath(uploadId)), !discard);
        CZymListMultipartUploadRet list;
        ASSERT_TRUE(ListMultipartUploads(LiveCall(), bucket_, list));
        const bool open = std::any_of(list.Uploads.begin(), list.Uploads.end(),
                                      [&](const UploadEntry& u) { return u.UploadId == uploadId; });
        // The listing of open uploads on the service shows the discarded upload aborted and the
        // kept one still open.
        EXPECT_EQ(open, !discard) << "a deleted upload is aborted on the service";
        if (discard) {
            // The discarding case also removes the row itself from the database.
            db_.DeleteUpload(bucket_, key_);
        }
    }
}

// Each of the three kinds of single service request the task makes is held by the service. A stop
// must end it so that the task reports Stopped rather than failing.
TEST_F(UploadLive, AStopEndsTheServiceRequestsOfTheTaskAtOnce)
{
    struct Case
    {
        const char* what;
        std::string rule;
    };
    // Held far longer than the requests' own 20-second limit: only the stop can end them early
    // enough to report a stop rather than a time-out.
    const Case cases[] = {
        {"initiate", Rule("\"method\":\"POST\",\"query\":\"uploads\",\"delay_ms\":25000")},
        {"complete", Rule("\"method\":\"POST\",\"query\":\"uploadId=\",\"delay_ms\":25000")},
        {"empty object", Rule("\"method\":\"PUT\",\"delay_ms\":25000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty source makes a plain PUT the only request, which the "empty object" rule holds.
        Queue(std::string(c.what) == "empty object" ? "" : RandomBytes(2 * kBlock + 1, 47));
        CountedRule hold(c.rule);
        TaskResult result;
        std::thread runner = RunInBackground(
            result, 3, [&] { return hold.Seen() >= 1; }, 20);
        stop_->Request(false);
        runner.join();
        EXPECT_EQ(result.outcome, TaskOutcome::Stopped) << result.errornum << " " << result.errormsg;
        // A stop leaves the row in any state but failed.
        EXPECT_NE(StoredRow().status, kStatusFailed);
    }
}

// Fixture for the upload callback: the local service records any request made to its /_callback/
// paths, and Recorded reads them back.
class UploadCallbackLive : public UploadLive
{
protected:
    std::string CallbackAddress(const std::string& name) const
    {
        return "http://" + LiveEndpoint() + "/_callback/" + name;
    }
    // Asks the control endpoint for the callbacks received under name and returns how many there
    // are. If body is given and the list is not empty, it receives the first entry's body, or ""
    // when that body is not a string.
    static int Recorded(const std::string& name, std::string* body = nullptr)
    {
        JsonPtr list = Control("GET", "/_control/callbacks?name=" + name);
        if (body != nullptr && cJSON_GetArraySize(list.get()) > 0) {
            const cJSON* b = cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(list.get(), 0), "body");
            *body = cJSON_IsString(b) ? b->valuestring : "";
        }
        return cJSON_GetArraySize(list.get());
    }
};

TEST_F(UploadCallbackLive, AMatchingRuleTellsTheAddressOnce)
{
    const std::string name = UniqueBucket("cb-ok");
    key_ = "photos/a b+c.jpg";
    // Fields used here are bucket, pattern, address, status 1 and 3 attempts. "\.jpg$" matches the
    // key's end.
    rule_ = CallbackRule{bucket_, "\\.jpg$", CallbackAddress(name), 1, 3};
    Queue("jpeg bytes");
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    std::string body;
    EXPECT_EQ(Recorded(name, &body), 1);
    // The space and plus in the key are form-encoded in the body, while the log line below uses
    // the key as it is.
    EXPECT_EQ(body, "bucket=" + FormEncode(bucket_) + "&object=" + FormEncode(key_));
    EXPECT_EQ(CountOf(LogText(), "[Callback Ok:" + CallbackAddress(name) + "|" + bucket_ + "|" + key_ + "]"),
              1);
}

// An address that always answers 500 gets three attempts, and then a single Callback Error line
// with an empty detail. The upload stays finished.
TEST_F(UploadCallbackLive, ThreeAttemptsAgainstAFailingAddressThenOneErrorLine)
{
    const std::string name = UniqueBucket("cb-fail");
    CountedRule failing("{\"path\":\"/_callback/" + name + "\",\"status\":500}");
    rule_ = CallbackRule{bucket_, "file", CallbackAddress(name), 1, 3};
    Queue("bytes");
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished) << "the upload stays finished";
    EXPECT_EQ(failing.Applied(), 3);
    EXPECT_EQ(StoredRow().status, kStatusFinished);
    const std::string kept = LogText();
    EXPECT_EQ(
        CountOf(kept, "[Callback Error:" + CallbackAddress(name) + "|" + bucket_ + "|" + key_ + "][error:]"),
        1)
        << kept;
    EXPECT_EQ(CountOf(kept, "Callback Ok"), 0);

    // A closed loopback port: the same, without anyone to count the attempts.
    rule_ = CallbackRule{bucket_, "file", "http://127.0.0.1:1/cb", 1, 3};
    ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
    EXPECT_EQ(CountOf(LogText(), "[Callback Error:http://127.0.0.1:1/cb|"), 1);
}

// No callback request is sent under a rule with status 0, a pattern that does not match, a
// differently cased pattern, zero attempts, or a pattern that fails to compile.
TEST_F(UploadCallbackLive, RulesThatDoNotApplySendNothing)
{
    struct Case
    {
        const char* what;
        CallbackRule rule;
    };
    const std::string name = UniqueBucket("cb-none");
    const Case cases[] = {
        {"status 0", {bucket_, ".*", CallbackAddress(name), 0, 3}},
        {"pattern not found", {bucket_, "\\.png$", CallbackAddress(name), 1, 3}},
        {"case differs", {bucket_, "FILE", CallbackAddress(name), 1, 3}},
        {"no attempts", {bucket_, "file", CallbackAddress(name), 1, 0}},
        {"does not compile", {bucket_, "file(", CallbackAddress(name), 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rule_ = c.rule;
        Queue("bytes");
        ASSERT_EQ(RunTask().outcome, TaskOutcome::Finished);
        EXPECT_EQ(Recorded(name), 0);
    }
    // Only the "file(" pattern fails to compile, so exactly one rule error is logged across all
    // cases.
    EXPECT_EQ(CountOf(LogText(), "Callback Rule Error"), 1);
    // The zero-attempt rule still logs one Callback Error, while no request reaches the address.
    EXPECT_EQ(CountOf(LogText(), "[Callback Error:"), 1) << "no attempts still reports the failure";
}

} // namespace

// A multipart upload whose first run ended while the service was putting the parts together
// (stopped by the user, or the reply lost), and the service then refuses a second completion
// with a 500: the next run asks the service first, finds the object whole with the checksum of
// exactly its parts, and finishes without completing again. While the first run waits for the
// service, its progress says "completing".
struct CompletionFate
{
    // firstRule acts only on the first completion request; later completions are governed by the
    // rule set up after it.
    const char* name;
    const char* firstRule; // acts on the first completion request
    bool stopWhileCompleting;
};

// Both fates hold the first completion for 1500 ms, before or after the service acts. The run is
// stopped while waiting, and the next run must finish without sending a second completion.
TEST_F(UploadLive, AnUploadEndedDuringItsCompletionFinishesWhenStartedAgain)
{
    const CompletionFate fates[] = {
        {"stopped while completing",
         "\"method\":\"POST\",\"query\":\"uploadId=\",\"times\":1,\"delay_ms\":1500", true},
        {"stopped while a slow reply is on its way",
         "\"method\":\"POST\",\"query\":\"uploadId=\",\"times\":1,\"delay_ms\":1500,\"when\":\"after\"",
         true},
    };
    // Each fate takes the next seed, giving it its own key and contents.
    unsigned seed = 70;
    for (const CompletionFate& fate : fates) {
        SCOPED_TRACE(fate.name);
        key_ = std::string("completion-") + std::to_string(seed) + "/file.bin";
        Queue(RandomBytes(2 * kBlock + 1, seed++));
        {
            CountedRule first(Rule(fate.firstRule));
            TaskResult result;
            bool sawCompleting = false;
            std::thread runner = RunInBackground(result, 3, [&] {
                // The flag is sampled on each poll, since completing is only true while the
                // completion request is under way.
                sawCompleting = sawCompleting || progress_->completing.load();
                return first.Seen() >= 1;
            });
            if (fate.stopWhileCompleting) {
                // Sampled once more after the wait, in case the flag was set between the last poll
                // and the return.
                sawCompleting = sawCompleting || progress_->completing.load();
                EXPECT_TRUE(sawCompleting) << "the list shows the row completing";
                stop_->Request(false);
            }
            runner.join();
            EXPECT_NE(result.outcome, TaskOutcome::Finished);
            // Once the run ends, completing is cleared again however the run ended.
            EXPECT_FALSE(progress_->completing.load());
        }
        // The service finishes putting the object together on its own.
        for (int i = 0; i < 500 && !ObjectExists(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(Stored() == source_);
        // Any completion sent now would get a 500. Seen staying 0 proves the run finished by
        // querying the service instead.
        CountedRule refused(Rule("\"method\":\"POST\",\"query\":\"uploadId=\",\"status\":500"));
        const TaskResult again = RunTask();
        EXPECT_EQ(again.outcome, TaskOutcome::Finished) << again.errormsg;
        EXPECT_EQ(StoredRow().status, kStatusFinished);
        EXPECT_EQ(StoredRow().errormsg, "");
        EXPECT_EQ(refused.Seen(), 0) << "no second completion";
    }
}

// What a failed upload's row says: the service's refusal or absence in the user's words, never
// the transport's terms.
TEST_F(UploadLive, FailureTextsSpeakTheUsersWords)
{
    struct Case
    {
        const char* name;
        std::string rule;
        std::string expected;
    };
    // A refused start and a refused completion each map to their own message, naming the service's
    // error code.
    const Case cases[] = {
        {"refused start", "\"method\":\"POST\",\"query\":\"uploads\",\"status\":500",
         "text of UploadStartError (InternalError)"},
        {"refused completion", "\"method\":\"POST\",\"query\":\"uploadId=\",\"status\":500",
         "text of UploadCompleteError (InternalError)"},
    };
    unsigned seed = 80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_ = std::string("words-") + std::to_string(seed) + "/file.bin";
        Queue(RandomBytes(2 * kBlock + 1, seed++));
        CountedRule rule(Rule(c.rule));
        const TaskResult result = RunTask();
        ASSERT_EQ(result.outcome, TaskOutcome::Failed);
        EXPECT_EQ(result.errormsg, c.expected);
        EXPECT_EQ(StoredRow().errormsg, c.expected);
        // Neither message may mention the transfer engine or curl.
        EXPECT_EQ(result.errormsg.find("engine"), std::string::npos);
        EXPECT_EQ(result.errormsg.find("curl"), std::string::npos);
    }
}

// A file that was empty when it was queued is checked like any other before it is sent: written
// to or removed since, it fails with the source-changed code instead of becoming an empty object.
TEST_F(UploadLive, AnEmptyFileChangedSinceQueueingIsNotSentEmpty)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> change;
    };
    const Case cases[] = {
        {"written to",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "new";
         }},
        {"removed",
         [](const std::string& path) {
             std::filesystem::remove(path);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key_ = "empty-" + std::to_string(n++) + "/file.txt";
        Queue("");
        c.change(SourcePath());
        const TaskResult result = RunTask();
        EXPECT_EQ(result.outcome, TaskOutcome::Failed);
        EXPECT_EQ(result.errornum, 2);
        EXPECT_EQ(StoredRow().status, kStatusFailed);
        // Neither case leaves an object on the service, empty or otherwise.
        EXPECT_FALSE(ObjectExists());
    }
}
namespace {

// The uploads' shared bandwidth limit holds the connections together to it (a bound on the
// rate: bytes over elapsed time, which a slow machine cannot break), for a single PUT and for
// the parts of a multipart upload sent side by side.
TEST_F(UploadLive, ASharedLimitBoundsTheUploadRate)
{
    // 2 MiB/s shared. 3 MiB is below the single-PUT limit of 10485760 bytes, while 12 MiB goes
    // multipart as parts of 5, 5 and 2 MiB.
    const std::int64_t rate = 2 * 1024 * 1024;
    for (const std::int64_t size : {std::int64_t{3} * 1024 * 1024, std::int64_t{12} * 1024 * 1024}) {
        SCOPED_TRACE(size);
        Queue(RandomBytes(static_cast<std::size_t>(size), 21));
        // The task is built here, not through RunTask, so each case gets its own fresh stop and
        // progress.
        stop_ = std::make_shared<TaskStop>();
        progress_ = std::make_shared<TaskProgress>();
        RateLimiter limit;
        limit.SetRate(rate);
        // Three connections, so the multipart parts run side by side under the one limit.
        TransferContext ctx = Context(3);
        ctx.rateLimit = &limit;
        const auto start = std::chrono::steady_clock::now();
        const TaskResult result = MakeUploadTask(StoredRow(), std::move(ctx))->Run();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(result.outcome, TaskOutcome::Finished) << result.errornum << " " << result.errormsg;
        EXPECT_TRUE(Stored() == source_);
        // Bytes per second may exceed the rate by at most 25%. 3 MiB must take at least 1.2 s, and
        // 12 MiB at least 4.8 s.
        EXPECT_LE(static_cast<double>(size) / seconds, 1.25 * static_cast<double>(rate)) << seconds << " s";
    }
}

} // namespace
