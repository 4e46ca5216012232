// Opening the transfer queue: schema, restart housekeeping, repair of a damaged file, and many
// threads writing while others read the mirror.
#include "damaged_file.h"
#include "trans_fixture.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace zym {
namespace {

namespace fs = std::filesystem;
using testing::Damage;
using testing::DamageCase;
using testing::DownloadRow;
using testing::kDamageCases;
using testing::Names;
using testing::StoredRows;
using testing::UploadRow;
using TransOpenTest = testing::StoreScratch;

// The path lies in subfolders of the scratch root, and the test expects the file to exist there
// once Open with repair allowed returns true.
TEST_F(TransOpenTest, NewFileGetsSchemaVersionAndIndexes)
{
    const std::string path = Path("user/1234/transdb.db");
    CTransDatabase db;
    ASSERT_TRUE(db.Open(path, true));
    EXPECT_TRUE(fs::exists(path));
    using V = std::vector<std::string>;
    // On a new file the mirror holds the same tables as the file except transsqlversion. The
    // reopen test below shows that the mirror does get that table when the file already had it at
    // open time.
    EXPECT_EQ(Names(db.FileConnection(), "table"),
              (V{"Download", "Regular", "Upload", "sqlite_sequence", "transsqlversion"}));
    EXPECT_EQ(Names(db.Mirror(), "table"), (V{"Download", "Regular", "Upload", "sqlite_sequence"}));
    // Both connections must carry the same index names. sqlite_autoindex_Regular_1 is the index
    // SQLite builds itself for a UNIQUE or PRIMARY KEY constraint on Regular.
    const V indexes{"idstatus", "ifullpath", "ipathhash", "iustatus", "sqlite_autoindex_Regular_1"};
    EXPECT_EQ(Names(db.FileConnection(), "index"), indexes);
    EXPECT_EQ(Names(db.Mirror(), "index"), indexes);
    SQLiteRecordSet rs;
    ASSERT_TRUE(db.FileConnection().Query("select version from transsqlversion;", rs));
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetText(0), "1.0.0.0");
    EXPECT_FALSE(rs.NextRow());
    rs.Finalize();
    SQLiteRecordSet pragma;
    // A synchronous value of 0 is SQLite's OFF: the file connection is expected not to wait for
    // the disk after each write.
    ASSERT_TRUE(db.FileConnection().Query("PRAGMA synchronous;", pragma));
    ASSERT_TRUE(pragma.NextRow());
    EXPECT_EQ(pragma.GetInt(0), 0);
}

// Reopening an existing file must keep the queued rows and must not add a second version row.
TEST_F(TransOpenTest, ReopenKeepsRowsAndOneVersionRow)
{
    const std::string path = Path("transdb.db");
    {
        CTransDatabase db;
        ASSERT_TRUE(db.Open(path, true));
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/one")));
        ASSERT_TRUE(db.AddUpload(UploadRow("b", "k1")));
    }
    CTransDatabase db;
    ASSERT_TRUE(db.Open(path, true));
    EXPECT_EQ(db.CountAll().downloads, 1);
    EXPECT_EQ(db.CountAll().uploads, 1);
    // the mirror now has the version table too, because the file had it at open time
    EXPECT_TRUE(db.Mirror().IsTableExist("transsqlversion"));
    SQLiteRecordSet rs;
    ASSERT_TRUE(db.FileConnection().Query("select count(*) from transsqlversion;", rs));
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetInt(0), 1);
}

TEST_F(TransOpenTest, RestartDropsFinishedAndRequeuesRunningAndFailed)
{
    const std::string path = Path("transdb.db");
    {
        CTransDatabase db;
        ASSERT_TRUE(db.Open(path, true));
        // Each status gets the next id in both tables, so ids 1 to 6 follow this array. The rows
        // are named by their status number, so the last row is "/d/7".
        const int statuses[] = {kStatusRunning,  kStatusWaiting, kStatusStopped,
                                kStatusFinished, kStatusFailed,  7};
        for (int s : statuses) {
            const std::string name = std::to_string(s);
            ASSERT_TRUE(db.AddDownload(DownloadRow("/d/" + name)));
            ASSERT_TRUE(db.AddUpload(UploadRow("b", name)));
            // The key that UploadRow derives is what the upload statements look a row up by; the
            // expected rows list it as the row's second field.
            const std::string hash = UploadRow("b", name).key;
            if (s == kStatusRunning) {
                ASSERT_TRUE(db.MarkDownloadRunning("/d/" + name, 1700000100));
                ASSERT_TRUE(db.MarkUploadRunning(hash, 1700000100));
            } else if (s >= kStatusFailed) {
                ASSERT_TRUE(db.MarkDownloadRunning("/d/" + name, 1700000100));
                ASSERT_TRUE(db.FailDownload("/d/" + name, 42, "broken"));
                ASSERT_TRUE(db.MarkUploadRunning(hash, 1700000100));
                ASSERT_TRUE(db.FailUpload(hash, 42, "broken"));
                // ExecBoth sends the statement to the file and the mirror, so the two stay equal.
                // The raw write comes after FailDownload because the fail would set its own
                // status.
                ASSERT_TRUE(db.ExecBoth("update Download set status=? where fullpath=?;",
                                        {std::int64_t{s}, "/d/" + name}));
                ASSERT_TRUE(
                    db.ExecBoth("update Upload set status=? where pathhash=?;", {std::int64_t{s}, hash}));
            } else {
                // Waiting and stopped rows never ran: their status is set directly.
                ASSERT_TRUE(db.SetDownloadStatus("/d/" + name, s));
                ASSERT_TRUE(db.SetUploadStatus(hash, s));
            }
        }
    }
    CTransDatabase db;
    // Reopening runs the restart housekeeping on the rows written above.
    ASSERT_TRUE(db.Open(path, true));
    // The requeue clears the error code; the last error text stays with the row.
    using testing::StoredRow;
    auto hash = [](const char* name) {
        return UploadRow("b", name).key;
    };
    // Expected result: the finished row (id 4) is gone, and the running, failed and status-7 rows
    // come back as status 2, the status the waiting row "/d/2" keeps. The stopped row keeps 3. Ids
    // are not renumbered, which leaves a gap at 4.
    const std::vector<StoredRow> downloads{{1, "/d/1", 2, 0, 0, ""},
                                           {2, "/d/2", 2, 0, 0, ""},
                                           {3, "/d/3", 3, 0, 0, ""},
                                           {5, "/d/5", 2, 0, 0, "broken"},
                                           {6, "/d/7", 2, 0, 0, "broken"}};
    const std::vector<StoredRow> uploads{{1, hash("1"), 2, 0, 0, ""},
                                         {2, hash("2"), 2, 0, 0, ""},
                                         {3, hash("3"), 3, 0, 0, ""},
                                         {5, hash("5"), 2, 0, 0, "broken"},
                                         {6, hash("7"), 2, 0, 0, "broken"}};
    // The housekeeping must change the file and the mirror alike.
    EXPECT_EQ(StoredRows(db.FileConnection(), "Download"), downloads);
    EXPECT_EQ(StoredRows(db.Mirror(), "Download"), downloads);
    EXPECT_EQ(StoredRows(db.FileConnection(), "Upload"), uploads);
    EXPECT_EQ(StoredRows(db.Mirror(), "Upload"), uploads);
}

TEST_F(TransOpenTest, DamagedFileIsReplacedByOldCopy)
{
    const std::string path = Path("transdb.db");
    {
        CTransDatabase db;
        ASSERT_TRUE(db.Open(path, true));
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/saved")));
        // The copy is taken after the first row only, so a restore from it must lose
        // "/d/after-backup".
        ASSERT_TRUE(db.BackupFile());
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/after-backup")));
    }
    // 16 KiB of one repeated byte: no SQLite header, so SQLite refuses it as a database.
    const std::string garbage(16384, '\x5a');
    WriteFile(path, garbage);
    {
        CTransDatabase noRepair;
        // Without repair, Open fails with kSqliteNotADb and leaves the file where it is. The next
        // open still finds the garbage and sends it to the trash.
        EXPECT_FALSE(noRepair.Open(path, false));
        EXPECT_EQ(noRepair.Mirror().lastError(), kSqliteNotADb);
    }
    CTransDatabase db;
    ASSERT_TRUE(db.Open(path, true));
    std::vector<TransferRow> rows;
    // ListDownloads(10, 0) returns at most 10 rows from the first. Only the row the copy held
    // comes back.
    ASSERT_TRUE(db.ListDownloads(10, 0, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].fullpath, "/d/saved");
    // The damaged bytes land unchanged under files/ of the trash folder that StoreScratch
    // redirects into the scratch folder.
    EXPECT_EQ(ReadFile(TrashFolder() + "/files/transdb.db"), garbage);
    // The restored queue must take writes again.
    EXPECT_TRUE(db.AddDownload(DownloadRow("/d/new")));
}

TEST_F(TransOpenTest, DamagedFileWithoutCopyStartsEmpty)
{
    const std::string path = Path("transdb.db");
    // No "_old" copy exists here, so repair can only start an empty queue.
    WriteFile(path, std::string(16384, '\x5a'));
    CTransDatabase db;
    ASSERT_TRUE(db.Open(path, true));
    EXPECT_EQ(db.CountAll().downloads, 0);
    EXPECT_EQ(db.CountAll().uploads, 0);
    // The empty queue is a new file with its version table. The damaged file is still moved to the
    // trash rather than deleted.
    EXPECT_TRUE(db.FileConnection().IsTableExist("transsqlversion"));
    EXPECT_TRUE(fs::exists(TrashFolder() + "/files/transdb.db"));
    ASSERT_TRUE(db.AddUpload(UploadRow("b", "k")));
    EXPECT_EQ(db.CountAll().uploads, 1);
}

// A damaged file (overwritten, or cut off so that SQLite opens it and fails only on the lost
// pages) goes to the trash; its copy takes its place, and without a usable copy the queue starts
// empty. Either way the login gets a queue that works.
TEST_F(TransOpenTest, DamagedFileIsReplacedByItsCopyOrStartsEmpty)
{
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("transdb.db");
        // Each case starts with no file, no copy and an empty trash, so that nothing from an
        // earlier case decides this one.
        fs::remove(path);
        fs::remove(path + "_old");
        fs::remove_all(TrashFolder());
        {
            CTransDatabase db;
            ASSERT_TRUE(db.Open(path, true));
            ASSERT_TRUE(db.BeginTransaction());
            for (int i = 0; i < 300; ++i) { // many pages, so that a cut loses rows
                ASSERT_TRUE(db.AddDownload(DownloadRow("/d/" + std::to_string(i))));
            }
            // The rows are committed before BackupFile, so the copy holds all 300 of them.
            db.CommitTransaction();
            ASSERT_TRUE(db.BackupFile());
        }
        // Damage returns the bytes it left in the file; the trash must hold exactly these.
        const std::string damaged = Damage(c, path);

        CTransDatabase db;
        ASSERT_TRUE(db.Open(path, true));
        // Repair() reports which repair this open made. Only a Restored repair brings back the 300
        // rows; any other expected value means an empty queue.
        EXPECT_EQ(db.Repair(), c.repair);
        // The code that made the open repair must be one that IsDamagedCode accepts; it is printed
        // when the check fails.
        EXPECT_TRUE(IsDamagedCode(db.DamageCode())) << db.DamageCode();
        EXPECT_EQ(ReadFile(TrashFolder() + "/files/transdb.db"), damaged);
        EXPECT_EQ(db.CountAll().downloads, c.repair == DatabaseRepair::Restored ? 300 : 0);
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/new")));
        // After a write, the repaired file must pass the connection's own IsWhole check.
        EXPECT_TRUE(db.FileConnection().IsWhole());
    }
}

// A file damaged while the program runs must not replace the copy that could repair it.
TEST_F(TransOpenTest, BackupKeepsTheCopyWhenTheFileIsDamaged)
{
    const std::string path = Path("transdb.db");
    CTransDatabase db;
    ASSERT_TRUE(db.Open(path, true));
    ASSERT_TRUE(db.BeginTransaction());
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(db.AddDownload(DownloadRow("/d/" + std::to_string(i))));
    }
    db.CommitTransaction();
    ASSERT_TRUE(db.BackupFile());
    // The copy's bytes are kept so that the failed backup can be shown to have left them
    // untouched.
    const std::string copy = ReadFile(path + "_old");
    // The rows into the file itself (they sit in its write-ahead log until a checkpoint), so
    // that cutting the file loses pages a reader needs.
    ASSERT_TRUE(db.FileConnection().Exec("PRAGMA wal_checkpoint(TRUNCATE);"));
    // Halving the checkpointed file cuts pages that hold rows, so reading it for the backup fails.
    fs::resize_file(path, fs::file_size(path) / 2);
    // A backup of a damaged file must fail and leave the earlier "_old" copy byte for byte. No
    // "_old.part" file may be left behind.
    EXPECT_FALSE(db.BackupFile());
    EXPECT_EQ(ReadFile(path + "_old"), copy);
    EXPECT_FALSE(fs::exists(path + "_old.part"));
}

// Writers add and update rows (some inside transactions) while readers page through the mirror.
// Afterwards the file and the mirror hold the same rows under the same ids.
TEST_F(TransOpenTest, ManyWritersWhileReadersUseTheMirror)
{
    // One CTransDatabase object is shared by all seven threads below.
    CTransDatabase db;
    ASSERT_TRUE(db.Open(Path("transdb.db"), true));
    constexpr int kWriters = 4;
    constexpr int kRowsEach = 150;
    // Each writer decrements writersLeft when it finishes, and the readers loop until it reaches
    // zero.
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> badReads{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    // The readers first, so that they page through the mirror while the writers write (the
    // writers alone finish within milliseconds).
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&] {
            std::int64_t lastCount = 0;
            while (writersLeft > 0) {
                std::vector<TransferRow> rows;
                // A list that fails counts as a bad read; the reader then tries again.
                if (!db.ListUploads(100, 0, rows)) {
                    ++badReads;
                    continue;
                }
                for (const TransferRow& row : rows) {
                    // Every listed row must carry the writers' bucket and a key of 40 characters;
                    // anything else means a half-written or mixed-up row.
                    if (row.bucket != "bucket" || row.key.size() != 40) {
                        ++badReads;
                    }
                }
                // A failed count reads as -1. Since lastCount starts at 0 and the count should
                // only grow, that is caught as a drop and counted as a bad read.
                const std::int64_t count = db.CountAll().uploads.value_or(-1);
                if (count < lastCount) {
                    ++badReads;
                }
                lastCount = count;
                ++reads;
            }
        });
    }
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value, so each writer names its own objects "w<w>/<i>" and no two
        // writers queue the same row.
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRowsEach; ++i) {
                const std::string object = "w" + std::to_string(w) + "/" + std::to_string(i);
                // Transactions begin at i = 0, 50 and 100 and commit at 49, 99 and 149: three
                // blocks of 50 rows per writer, which may overlap with other writers' blocks.
                if (i % 50 == 0) {
                    db.BeginTransaction(); // joins another writer's transaction when one is open
                }
                db.AddUpload(UploadRow("bucket", object));
                db.AddDownload(DownloadRow("/d/" + object));
                // Every third upload (50 per writer) is failed right after queueing, so updates
                // run alongside inserts.
                if (i % 3 == 0) {
                    db.FailUpload(UploadRow("bucket", object).key, 9, "it's failed");
                }
                if (i % 50 == 49) {
                    db.CommitTransaction();
                }
            }
            --writersLeft;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // One more commit after all threads have joined, so that no transaction is left open when the
    // counts are read.
    db.CommitTransaction();
    EXPECT_EQ(badReads, 0);
    EXPECT_GT(reads, 0);
    // 4 writers × 150 rows = 600 rows in each table; none may be lost or doubled.
    EXPECT_EQ(db.CountAll().uploads, kWriters * kRowsEach);
    EXPECT_EQ(db.CountAll().downloads, kWriters * kRowsEach);
    EXPECT_EQ(StoredRows(db.FileConnection(), "Upload"), StoredRows(db.Mirror(), "Upload"));
    EXPECT_EQ(StoredRows(db.FileConnection(), "Download"), StoredRows(db.Mirror(), "Download"));
}

} // namespace
} // namespace zym
