// The user database on real files: creation, upgrade, rebuild, saved log-in, sub-keys and tokens.
#include "damaged_file.h"
#include "platform/protected_text.h"
#include "store/user_database.h"
#include "store_scratch.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace zym {
namespace {

namespace fs = std::filesystem;
using testing::Damage;
using testing::DamageCase;
using testing::kDamageCases;

// The device identity passed to every CUserDatabase here and to ProtectText and RestoreText, so
// stored values can be compared with protections computed under the same identity.
const std::string kDevice = "3f786850e387550fdab836ed7e6dc881de23001b";

class UserDatabaseTest : public testing::StoreScratch
{
protected:
    std::string DbPath() const { return Path("data/zymuser.db"); }

    // Texts of one column of a table, read through a plain connection.
    std::vector<std::string> Column(const std::string& sql)
    {
        // Each call opens a fresh connection, closed when raw leaves scope, so it reads what
        // CUserDatabase committed without going through its methods.
        SQLiteWrap raw;
        EXPECT_TRUE(raw.Open(DbPath(), false));
        SQLiteRecordSet rs;
        std::vector<std::string> values;
        // A failed query yields an empty vector, which fails the comparison that follows instead
        // of aborting the test.
        if (raw.Query(sql, rs)) {
            while (rs.NextRow()) {
                values.push_back(rs.GetText(0));
            }
        }
        return values;
    }

    // A file as an older program left it.
    void MakeOldFile(const std::string& version)
    {
        // SQLite cannot create the file unless its folder exists.
        fs::create_directories(Path("data"));
        SQLiteWrap raw;
        ASSERT_TRUE(raw.Open(DbPath(), false));
        // This schema has no sts table. Its single ram row (subkeyid "s") and single userinfo row
        // let the upgrade test see which rows survive.
        ASSERT_TRUE(
            raw.Exec("CREATE TABLE userinfo(accessid char[1000],accesskey char[1000],area char[1000],host "
                     "char[1000],password char [40]);"
                     "CREATE TABLE ram (keyid varchar[500],subkeyid varchar[500],subsecret varchar[500],"
                     "createtime bigint,PRIMARY KEY(subkeyid));"
                     "CREATE TABLE sqlsversion(version char[20]);"
                     "insert into userinfo values('id','key','area','','PW');"
                     "insert into ram values('k','s','x',5);"));
        // The version text is bound as a parameter, so each case can write its own version.
        ASSERT_TRUE(raw.Exec("insert into sqlsversion values(?);", {version}));
    }
};

TEST_F(UserDatabaseTest, NewInstallationCreatesTablesAndVersion)
{
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    // A first init creates four tables, sts among them, which MakeOldFile's schema lacks.
    EXPECT_EQ(Column("select name from sqlite_master where type='table' order by name;"),
              (std::vector<std::string>{"ram", "sqlsversion", "sts", "userinfo"}));
    EXPECT_EQ(Column("select version from sqlsversion;"), std::vector<std::string>{"1.0.0.2"});
    // A second object on the same file runs init again, and the version row stays single and
    // unchanged, so init on a current file can be repeated.
    CUserDatabase again(kDevice);
    ASSERT_TRUE(again.Open(DbPath()));
    ASSERT_TRUE(again.InitUserDatabase());
    EXPECT_EQ(Column("select version from sqlsversion;"), std::vector<std::string>{"1.0.0.2"});
}

TEST_F(UserDatabaseTest, UpgradeDropsOnlyTheLoginOfVersion1001)
{
    struct Case
    {
        std::string version;
        std::size_t loginRows;
    };
    for (const Case& c : {Case{"1.0.0.1", 0}, Case{"1.0.0.0", 1}, Case{"1.0.0.2", 1}}) {
        // Each case starts with no data folder, so the previous case's upgraded file cannot carry
        // over.
        fs::remove_all(Path("data"));
        MakeOldFile(c.version);
        CUserDatabase db(kDevice);
        ASSERT_TRUE(db.Open(DbPath()));
        ASSERT_TRUE(db.InitUserDatabase());
        EXPECT_EQ(Column("select accessid from userinfo;").size(), c.loginRows) << c.version;
        EXPECT_EQ(Column("select version from sqlsversion;"), std::vector<std::string>{"1.0.0.2"});
        // The plain ram row survives the upgrade under every listed version, and sts is added
        // empty.
        EXPECT_EQ(Column("select subkeyid from ram;"), std::vector<std::string>{"s"}) << c.version;
        EXPECT_EQ(Column("select count(*) from sts;"), std::vector<std::string>{"0"});
    }
}

TEST_F(UserDatabaseTest, DamagedFileIsRebuiltEmpty)
{
    fs::create_directories(Path("data"));
    // 4096 bytes of '#' are not a SQLite file, so init has to treat the file as damaged.
    const std::string garbage(4096, '#');
    WriteFile(DbPath(), garbage);
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    EXPECT_EQ(Column("select version from sqlsversion;"), std::vector<std::string>{"1.0.0.2"});
    // The damaged bytes are moved unchanged to TrashFolder()/files under the same file name before
    // the new file is made.
    EXPECT_EQ(ReadFile(TrashFolder() + "/files/zymuser.db"), garbage);
    ASSERT_TRUE(db.SaveSubKey({"k", "sub", "secret", 1}));
    EXPECT_EQ(db.ListSubKeys().size(), 1u);
}

// A damaged file (overwritten, or cut off so that SQLite opens it and fails only on the lost
// pages) goes to the trash; the copy that every change refreshes takes its place, and without a
// usable copy the store starts empty.
TEST_F(UserDatabaseTest, DamagedFileIsReplacedByItsCopyOrStartsEmpty)
{
    // Each DamageCase supplies a kind of damage and its expected repair outcome, c.repair.
    // SCOPED_TRACE labels failures with the case name.
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path("data"));
        fs::remove_all(TrashFolder());
        {
            CUserDatabase db(kDevice);
            ASSERT_TRUE(db.Open(DbPath()));
            ASSERT_TRUE(db.InitUserDatabase());
            // 40 secrets of 200 bytes come to 8,000 bytes, more than SQLite's default 4096-byte
            // page.
            for (int i = 0; i < 40; ++i) { // a few pages, so that a cut loses some
                ASSERT_TRUE(db.SaveSubKey({"k", "sub-" + std::to_string(i), std::string(200, 'x'), i}));
            }
            ASSERT_TRUE(db.SaveAccount({"id", "key", "area", "", "PW"}));
        }
        // The closing brace has already destroyed the first object before Damage rewrites its
        // file. Damage returns the damaged bytes so they can be compared with the trash copy.
        const std::string damaged = Damage(c, DbPath());

        CUserDatabase db(kDevice);
        ASSERT_TRUE(db.Open(DbPath()));
        ASSERT_TRUE(db.InitUserDatabase());
        // Repair reports whether the copy took the file's place (Restored) or the store started
        // empty, and which one depends on the case.
        EXPECT_EQ(db.Repair(), c.repair);
        EXPECT_TRUE(IsDamagedCode(db.DamageCode())) << db.DamageCode();
        EXPECT_EQ(ReadFile(TrashFolder() + "/files/zymuser.db"), damaged);
        std::string password;
        const bool restored = c.repair == DatabaseRepair::Restored;
        // Only a restored copy brings back the saved account and all 40 subkeys; otherwise neither
        // exists.
        EXPECT_EQ(db.LoadPassword(password), restored);
        EXPECT_EQ(db.ListSubKeys().size(), restored ? 40u : 0u);
        // Checked through a separate connection: either way, the file now in place passes SQLite's
        // own check.
        EXPECT_EQ(Column("PRAGMA integrity_check;"), std::vector<std::string>{"ok"});
        ASSERT_TRUE(db.SaveSubKey({"k", "after", "s", 1})); // the store works on
    }
}

TEST_F(UserDatabaseTest, SavedLoginKeepsQuotesAndIsReplaced)
{
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    // The sentinel shows that a failed LoadAccount leaves its out-parameter untouched; likewise,
    // LoadPassword keeps "kept".
    AccountRecord none{"unchanged", "", "", "", ""};
    EXPECT_FALSE(db.LoadAccount(none));
    EXPECT_EQ(none.accessid, "unchanged");
    std::string password = "kept";
    EXPECT_FALSE(db.LoadPassword(password));
    EXPECT_EQ(password, "kept");

    ASSERT_TRUE(db.SaveAccount({"aWQ=", "a2V5", "first", "", "AAAA"}));
    // The quotes in area and host test that values survive SQL quoting. Saving this second account
    // replaces the first rather than adding a row, as the count of 1 shows.
    const AccountRecord second{"aWQy", "a2V5Mg==", "it's-area", "host'1.localhost",
                               "0123456789ABCDEF0123456789ABCDEF"};
    ASSERT_TRUE(db.SaveAccount(second));
    AccountRecord loaded;
    ASSERT_TRUE(db.LoadAccount(loaded));
    EXPECT_EQ(loaded.accessid, second.accessid);
    EXPECT_EQ(loaded.accesskey, second.accesskey);
    EXPECT_EQ(loaded.area, "it's-area");
    EXPECT_EQ(loaded.host, "host'1.localhost");
    EXPECT_EQ(Column("select count(*) from userinfo;"), std::vector<std::string>{"1"});
    ASSERT_TRUE(db.LoadPassword(password));
    EXPECT_EQ(password, second.password);

    // SetAccountHost changes only the host of the saved row. ClearAccount then removes the login,
    // so LoadPassword fails.
    ASSERT_TRUE(db.SetAccountHost("o'ther.localhost"));
    ASSERT_TRUE(db.LoadAccount(loaded));
    EXPECT_EQ(loaded.host, "o'ther.localhost");
    ASSERT_TRUE(db.ClearAccount());
    EXPECT_FALSE(db.LoadPassword(password));
}

TEST_F(UserDatabaseTest, SubKeysAreProtectedAtRestAndRestored)
{
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    const SubKeyRecord first{"AKID", "sub'key", "the secret", 100};
    ASSERT_TRUE(db.SaveSubKey(first));
    ASSERT_TRUE(db.SaveSubKey({"AKID", "second", "other", 101}));
    // Every stored cell of keyid, subkeyid and subsecret must differ from all the plain inputs and
    // must change under RestoreText, so no column holds its value in clear.
    for (const char* column : {"keyid", "subkeyid", "subsecret"}) {
        for (const std::string& stored : Column(std::string("select ") + column + " from ram;")) {
            for (const char* plain : {"AKID", "sub'key", "the secret", "second", "other"}) {
                EXPECT_NE(stored, plain);
            }
            EXPECT_NE(RestoreText(stored, kDevice), stored);
        }
    }
    // Protecting the same text under the same device gives the same result, so the first row's
    // secret (the first save) matches a fresh ProtectText.
    EXPECT_EQ(Column("select subsecret from ram order by rowid;")[0], *ProtectText("the secret", kDevice));

    SubKeyRecord found;
    ASSERT_TRUE(db.GetSubKey("sub'key", found));
    EXPECT_EQ(found, first);
    // Saving under an existing subkeyid replaces every field of that record.
    ASSERT_TRUE(db.SaveSubKey({"AKID2", "sub'key", "new secret", 200}));
    ASSERT_TRUE(db.GetSubKey("sub'key", found));
    EXPECT_EQ(found, (SubKeyRecord{"AKID2", "sub'key", "new secret", 200}));
    const std::vector<SubKeyRecord> all = db.ListSubKeys();
    ASSERT_EQ(all.size(), 2u);
    // The replaced record is still listed before "second".
    EXPECT_EQ(all[0].subkeyid, "sub'key");
    EXPECT_EQ(all[1].subkeyid, "second");

    EXPECT_FALSE(db.GetSubKey("unknown", found));
    ASSERT_TRUE(db.DeleteSubKey("sub'key"));
    EXPECT_FALSE(db.GetSubKey("sub'key", found));
    // After "sub'key" is deleted, this empty record and "second" make two.
    ASSERT_TRUE(db.SaveSubKey({"", "", "", 0})); // an empty id is a key like any other
    ASSERT_TRUE(db.GetSubKey("", found));
    EXPECT_EQ(db.ListSubKeys().size(), 2u);
}

TEST_F(UserDatabaseTest, TokensAreProtectedAndReplacedByStsKeyId)
{
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    // Tokens are keyed by the STS key id, the fourth field. The second save replaces the first
    // under "STS1", and the third adds "STS'3", leaving two.
    ASSERT_TRUE(db.SaveToken({"AKID", "sub", "tok", "STS1", "s3cret", 10, 20}));
    const TokenRecord replaced{"AKID2", "sub2", "tok'2", "STS1", "s3cret2", 11, 21};
    ASSERT_TRUE(db.SaveToken(replaced));
    ASSERT_TRUE(db.SaveToken({"AKID", "sub", "tok3", "STS'3", "x", 12, 22}));
    TokenRecord found;
    ASSERT_TRUE(db.GetToken("STS1", found));
    EXPECT_EQ(found, replaced);
    EXPECT_EQ(db.ListTokens().size(), 2u);
    EXPECT_EQ(db.ListTokens()[1].token, "tok3");
    // The row is found by createtime 12, stored in plain form, while its token column holds the
    // protected text of "tok3".
    EXPECT_EQ(Column("select token from sts where createtime=12;"),
              std::vector<std::string>{*ProtectText("tok3", kDevice)});
    ASSERT_TRUE(db.DeleteToken("STS'3"));
    EXPECT_FALSE(db.GetToken("STS'3", found));
    EXPECT_EQ(db.ListTokens().size(), 1u);
}

TEST_F(UserDatabaseTest, AnotherMachineListsRowsButFindsNothing)
{
    {
        CUserDatabase db(kDevice);
        ASSERT_TRUE(db.Open(DbPath()));
        ASSERT_TRUE(db.InitUserDatabase());
        ASSERT_TRUE(db.SaveSubKey({"AKID", "sub", "secret", 1}));
    }
    // Under a different device id, rows can still be listed, but their values do not restore to
    // the originals, so a lookup by plain subkeyid finds nothing.
    CUserDatabase other("0000000000000000000000000000000000000000");
    ASSERT_TRUE(other.Open(DbPath()));
    ASSERT_TRUE(other.InitUserDatabase());
    const std::vector<SubKeyRecord> rows = other.ListSubKeys();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].subsecret, "secret");
    SubKeyRecord found;
    EXPECT_FALSE(other.GetSubKey("sub", found));
}

TEST_F(UserDatabaseTest, ConcurrentSavesOfOneIdKeepOneRecord)
{
    CUserDatabase db(kDevice);
    ASSERT_TRUE(db.Open(DbPath()));
    ASSERT_TRUE(db.InitUserDatabase());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads share one db object and save the same 25 subkey ids and 25 STS key ids. t
        // is captured by value, so each thread writes its own secret text.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                if (!db.SaveSubKey({"AKID", "shared-" + std::to_string(i), "from " + std::to_string(t), i}) ||
                    !db.SaveToken({"AKID", "sub", "tok", "sts-" + std::to_string(i), "s", i, i})) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures, 0);
    // 4 × 25 saves leave 25 subkeys and 25 tokens, because a save with a repeated id replaces the
    // earlier record rather than adding one.
    EXPECT_EQ(db.ListSubKeys().size(), 25u);
    EXPECT_EQ(db.ListTokens().size(), 25u);
}

} // namespace
} // namespace zym
