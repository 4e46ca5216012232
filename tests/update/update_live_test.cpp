// The update flow against the local update server: report, check, the user's answer, the
// download verified by size and SHA-1, cancel, and a server that is down or answers garbage.
#include "platform/digest.h"
#include "scratch_folder.h"
#include "service/http_transport.h"
#include "service/url_encoding.h"
#include "test_paths.h"
#include "update/update_check.h"
#include "update/update_request.h"

#include <cjson/cJSON.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zym {
namespace {

// Folder the update server fixture serves packages from; SetUp writes each test's package here
// under file_ and TearDown deletes it, so tests never share a package file.
const std::string kFiles = zymtest::BinaryDir() + "/zym-update/files";

// Reads the server's base address from the first line of the endpoint file on every call; if the
// file is absent, getline leaves the line empty and SetUp stops the test.
std::string Base()
{
    std::ifstream in(zymtest::BinaryDir() + "/zym-update/endpoint");
    std::string line;
    std::getline(in, line);
    return line;
}

// Fetches a path under Base(); a transport failure or any status other than 200 is recorded as a
// non-fatal failure tagged with the path, and the body, possibly empty, is still returned.
std::string Get(const std::string& path)
{
    int status = -1;
    std::string body;
    EXPECT_TRUE(FetchText(Base() + path, status, body)) << path;
    EXPECT_EQ(status, 200) << path;
    return body;
}

// The server's log entries of one kind whose "res" (or file name) is the test's own.
std::vector<std::string> Logged(const std::string& kind, const std::string& key, const std::string& value)
{
    // The unique_ptr frees the parsed tree with cJSON_Delete; if the log is not valid JSON the
    // pointer is null and the loop below visits no entries.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> log(cJSON_Parse(Get("/control/log").c_str()),
                                                        cJSON_Delete);
    std::vector<std::string> out;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, log.get())
    {
        if (std::string(cJSON_GetObjectItem(entry, "kind")->valuestring) != kind)
            continue;
        const cJSON* params = cJSON_GetObjectItem(entry, "params");
        // Entries with a "params" object are matched inside it, as report and check_version
        // entries are on "res"; entries without one, such as file requests, are matched on a
        // top-level member like "name".
        const cJSON* field =
            params ? cJSON_GetObjectItem(params, key.c_str()) : cJSON_GetObjectItem(entry, key.c_str());
        // Only string members are compared; a match is kept as compact JSON text so callers can
        // search it for pieces like "valid":true.
        if (field && cJSON_IsString(field) && value == field->valuestring) {
            char* text = cJSON_PrintUnformatted(entry);
            out.emplace_back(text);
            cJSON_free(text);
        }
    }
    return out;
}

// Records each offer the check would show instead of showing it, so a test can count offers across
// several runs.
struct FakeUi : UpdateUi
{
    std::vector<VersionOffer> offers;
    void OfferUpdate(const VersionOffer& offer) override { offers.push_back(offer); }
};

// Collects the download's callbacks; OnProgress and Set take the lock and notify changed so a test
// on another thread can wait for progress, as CancelEndsAStalledDownload does.
struct Events : UpdateDownloadEvents
{
    std::mutex lock;
    std::condition_variable changed;
    std::int64_t received = 0;
    std::string outcome;
    std::string path;
    int error = 0;
    void OnProgress(std::int64_t bytes) override
    {
        std::lock_guard g(lock);
        // Progress is summed, so after a download received holds the bytes fetched: 300000 for a
        // full package and 0 when an existing file is reused.
        received += bytes;
        changed.notify_all();
    }
    // Stores the final outcome, one of "tempfile", "ready" or "failed"; it stays empty if Run ends
    // without any of these callbacks.
    void Set(std::string what)
    {
        std::lock_guard g(lock);
        outcome = std::move(what);
        changed.notify_all();
    }
    void OnTempFileFailed(int code) override
    {
        error = code;
        Set("tempfile");
    }
    void OnReady(const std::string& p) override
    {
        path = p;
        Set("ready");
    }
    void OnFailed() override { Set("failed"); }
};

class UpdateLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Base() is empty when the fixture never wrote its endpoint file.
        ASSERT_FALSE(Base().empty()) << "the zym_update_server fixture is not running";
        ASSERT_TRUE(scratch_.Made());
        // Each test has its own "res", so its offer and log lines are its own.
        res_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        file_ = res_ + ".deb";
        // A 300000-byte package filled from the index: for i = 1, (1 * 7919) >> 3 is 989, whose
        // low byte 221 is stored, so the bytes vary and any size or hash mismatch shows.
        package_.resize(300000);
        for (std::size_t i = 0; i < package_.size(); ++i)
            package_[i] = static_cast<char>((i * 7919) >> 3);
        // Written under file_ in kFiles so the server can hand it out when an offer names it.
        std::ofstream(kFiles + "/" + file_, std::ios::binary) << package_;
    }
    void TearDown() override
    {
        Get("/control/offer?res=" + res_); // withdraws the offer, releasing a stalled download
        std::filesystem::remove(kFiles + "/" + file_);
    }
    void Offer(const std::string& extra = "")
    {
        Get("/control/offer?res=" + res_ + "&version=9.1.0.0&file=" + file_ + extra);
    }
    UpdateConfig Config(const std::string& base = Base()) { return {base, res_, "1.0.0.1", temp_}; }
    VersionOffer CheckedOffer()
    {
        // A fresh FakeUi per call, so a single offer means this check alone produced it; with
        // none, an empty VersionOffer is returned and the test fails on its own later checks.
        FakeUi ui;
        CCheckUpdate(Config(), state_, ui).Run();
        EXPECT_EQ(ui.offers.size(), 1u);
        return ui.offers.empty() ? VersionOffer{} : ui.offers.front();
    }
    std::string Download(const VersionOffer& offer, Events& events)
    {
        // The shared_ptr's deleter does nothing, so the download never deletes the caller's
        // Events, which must outlive Run; Run finishes before outcome is read.
        CUpDateExe(offer, temp_, state_, std::shared_ptr<Events>(&events, [](Events*) {})).Run();
        return events.outcome;
    }
    // True when no package, partial or whole, was left in the temp folder.
    bool TempFolderEmpty() const { return std::filesystem::is_empty(temp_); }

    // scratch_ is declared before temp_ so it is constructed first and temp_ can take its path.
    zymtest::ScratchFolder scratch_{"update"};
    const std::string temp_ = scratch_.Path();
    std::string res_, file_, package_;
    // Shared by every check and download of a test; dialogOpen and cancelled are set on it to
    // steer those runs.
    UpdateState state_;
};

TEST_F(UpdateLive, ReportIsSignedAndRecorded)
{
    // The report goes through the real signing code; the server's log must then hold exactly one
    // report for this res, marked valid.
    EXPECT_TRUE(SendReport(Base(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4", res_, "1.0.0.1"));
    const auto reports = Logged("report", "res", res_);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"valid\":true"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("\"app\":\"linux\""), std::string::npos);
    EXPECT_NE(reports[0].find("\"uuid\":\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4\""), std::string::npos);
    // A request signed with another key is refused by the server's own check.
    int status = 0;
    std::string body;
    // FetchText still returns true for a 403, which tells a refused request apart from a server
    // that cannot be reached.
    ASSERT_TRUE(FetchText(Base() + "/Interface/report/uuid/u/res/" + res_ +
                              "/ver/1/app/linux/timespan/1/sign/AAAAAAAAAAAAAAAAAAAAAAAAAAA%3D",
                          status, body));
    EXPECT_EQ(status, 403);
}

TEST_F(UpdateLive, OfferedOnlyWhenTheServerOffersAndNoDialogIsOpen)
{
    FakeUi ui;
    CCheckUpdate(Config(), state_, ui).Run();
    // With no offer set the check shows nothing, yet the server logged one check_version request.
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_EQ(Logged("check_version", "res", res_).size(), 1u);

    Offer();
    // The same ui is reused, so its count grows only by the offers from this run.
    CCheckUpdate(Config(), state_, ui).Run();
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_EQ(ui.offers[0].version, "9.1.0.0");

    // While a download dialog is open, a further check offers nothing.
    state_.dialogOpen = true;
    CCheckUpdate(Config(), state_, ui).Run();
    EXPECT_EQ(ui.offers.size(), 1u);
}

TEST_F(UpdateLive, NewerVersionDownloadsVerifiesAndIsHandedOn)
{
    Offer();
    const VersionOffer offer = CheckedOffer();
    EXPECT_EQ(offer.version, "9.1.0.0");
    // The size the client read from the server's answer equals the 300000 bytes written in SetUp.
    EXPECT_EQ(offer.fileSize, static_cast<std::int64_t>(package_.size()));
    Events events;
    ASSERT_EQ(Download(offer, events), "ready");
    // The package is named from the temp folder and the offered version, not from the server's
    // file name.
    EXPECT_EQ(events.path, temp_ + "/Zym_Update_9.1.0.0.deb");
    EXPECT_EQ(events.received, static_cast<std::int64_t>(package_.size()));
    EXPECT_EQ(FileSha1(events.path), Sha1Hex(package_));
    // No .tmp file is left beside the finished package.
    EXPECT_FALSE(std::filesystem::exists(events.path + ".tmp"));
    // The package came with the agreed User-Agent (the server refuses others).
    EXPECT_EQ(Logged("file", "name", file_).size(), 1u);

    // Asked again, the package already here and still matching is ready without a download.
    Events again;
    // The file is already in place with matching size and hash: "ready" with 0 bytes received, and
    // the server's file count stays at 1.
    EXPECT_EQ(Download(offer, again), "ready");
    EXPECT_EQ(again.received, 0);
    EXPECT_EQ(Logged("file", "name", file_).size(), 1u);

    // A file of that name that does not match the offer is not used: it is downloaded anew.
    std::ofstream(events.path, std::ios::binary | std::ios::trunc) << "planted";
    // Overwriting with "planted" changes both size and hash, so this download fetches again and
    // the server count rises to 2.
    Events anew;
    EXPECT_EQ(Download(offer, anew), "ready");
    EXPECT_EQ(Logged("file", "name", file_).size(), 2u);
    EXPECT_EQ(FileSha1(anew.path), Sha1Hex(package_));
}

TEST_F(UpdateLive, SizeAsTextAndHashInCapitalsAreAccepted)
{
    std::string upper = Sha1Hex(package_);
    // The unsigned char cast keeps std::toupper defined for every byte.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // sizeastext has the server send the size as a string, which must be read like a number.
    Offer("&sizeastext=1&filehash=" + upper);
    const VersionOffer offer = CheckedOffer();
    EXPECT_EQ(offer.fileSize, static_cast<std::int64_t>(package_.size()));
    Events events;
    EXPECT_EQ(Download(offer, events), "ready");
}

TEST_F(UpdateLive, WrongHashOrSizeIsRefusedAndDeleted)
{
    struct Case
    {
        const char* why;
        std::string extra;
    };
    // One case per check: a SHA-1 of other data, and a size one byte above the 300000 actually
    // sent.
    const Case cases[] = {
        {"hash", "&filehash=" + Sha1Hex("something else")},
        {"size", "&filesize=" + std::to_string(package_.size() + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each call replaces the previous case's offer, so every pass checks and downloads afresh.
        Offer(c.extra);
        Events events;
        EXPECT_EQ(Download(CheckedOffer(), events), "failed");
        // Checked after each case, so a file left by the first case would also fail the second.
        EXPECT_TRUE(TempFolderEmpty());
    }
}

TEST_F(UpdateLive, CancelEndsAStalledDownload)
{
    // In stall mode the server sends part of the package and then nothing.
    Offer("&mode=stall");
    const VersionOffer offer = CheckedOffer();
    Events events;
    std::thread download([&] { Download(offer, events); });
    {
        std::unique_lock g(events.lock);
        // Waits until some bytes have arrived, so the cancel lands during the transfer and not
        // before it starts.
        events.changed.wait(g, [&] { return events.received > 0; });
    }
    state_.cancelled = true; // the server sends nothing more: only the cancel can end it
    download.join();
    // Cancelling counts as "failed", fewer than 300000 bytes arrived, and the partial file is
    // gone.
    EXPECT_EQ(events.outcome, "failed");
    EXPECT_LT(events.received, static_cast<std::int64_t>(package_.size()));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(UpdateLive, ServerDownOrGarbageOffersNothing)
{
    const std::string down = "http://127.0.0.1:9"; // the discard port: nothing listens
    EXPECT_FALSE(SendReport(down, "u", res_, "1.0.0.1"));
    FakeUi ui;
    // Nothing listens at the down address, so this check never reaches the server and adds no log
    // entry.
    CCheckUpdate(Config(down), state_, ui).Run();
    for (const char* mode : {"garbage", "status500", "empty"}) {
        Offer(std::string("&mode=") + mode);
        CCheckUpdate(Config(), state_, ui).Run();
    }
    EXPECT_TRUE(ui.offers.empty());
    // Three entries, one per bad mode; the check against the down address is not among them.
    EXPECT_EQ(Logged("check_version", "res", res_).size(), 3u);
}

} // namespace
} // namespace zym
