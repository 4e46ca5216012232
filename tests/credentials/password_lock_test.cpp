/*
 * Checks PasswordLock against a user database file in the scratch folder. SetPassword stores the
 * keys, area and host under a password, and LoginPassword returns them only for the same password,
 * identifier and machine id. Failures come back as the JSON replies built by Reply, with the code
 * and prompt word each test names. SetUp opens and initialises a new database before every test.
 */
#include "credentials/password_lock.h"
#include "credentials_fixture.h"
#include "platform/protected_text.h"
#include "store/user_database.h"

namespace zym {
namespace {

const std::string kIdentifier = "-1234567";
const std::string kMachineId = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4";
const std::string kSecret = "lock-secret-value-42";

class PasswordLockTest : public CredentialsTest
{
protected:
    void SetUp() override
    {
        CredentialsTest::SetUp();
        ASSERT_TRUE(db_.Open(dir_ + "/zymuser.db"));
        ASSERT_TRUE(db_.InitUserDatabase());
    }
    // Keys, area and host are fixed, so each test varies only the JSON argument.
    std::string Set(PasswordLock& lock, const std::string& argument)
    {
        return lock.SetPassword(argument, {"AK-lock", kSecret}, "cn-east", "host.example", language_);
    }

    CUserDatabase db_{kMachineId};
};

TEST_F(PasswordLockTest, LocksAndUnlocksWithTheRightPasswordOnly)
{
    PasswordLock lock(db_, kIdentifier, kMachineId);
    ASSERT_EQ(Set(lock, "{\"password\":\"pass word\"}"), kSuccessReply);

    AccountRecord row;
    ASSERT_TRUE(db_.LoadAccount(row));
    // known_answers.py: MD5 of the identifier followed by the password.
    EXPECT_EQ(row.password, "93CA225349AD230BDF365961E8E015ED");
    EXPECT_EQ(row.area, "cn-east");
    EXPECT_EQ(row.host, "host.example");
    // The raw file bytes are searched, so neither the secret nor the password may appear in it as
    // plain text.
    EXPECT_EQ(ReadAll(dir_ + "/zymuser.db").find(kSecret), std::string::npos);
    EXPECT_EQ(ReadAll(dir_ + "/zymuser.db").find("pass word"), std::string::npos);

    // A wrong password gives code 6, and a cut-off JSON text gives code 1.
    EXPECT_EQ(lock.LoginPassword("{\"password\":\"wrong\"}", language_).reply, Reply(6, "PasswordError"));
    EXPECT_EQ(lock.LoginPassword("{\"password\":", language_).reply, Reply(1, "JsonError"));

    // A new lock object over a reopened file: what a new program run sees.
    CUserDatabase reopened(kMachineId);
    ASSERT_TRUE(reopened.Open(dir_ + "/zymuser.db"));
    PasswordLock later(reopened, kIdentifier, kMachineId);
    const PasswordLock::Unlocked ok = later.LoginPassword("{\"password\":\"pass word\"}", language_);
    // An empty reply marks success, and the keys, area and host are then filled.
    EXPECT_EQ(ok.reply, "");
    EXPECT_EQ(ok.keys.id, "AK-lock");
    EXPECT_EQ(ok.keys.secret, kSecret);
    EXPECT_EQ(ok.area, "cn-east");
    EXPECT_EQ(ok.host, "host.example");
}

TEST_F(PasswordLockTest, EmptyPasswordAndMissingMemberAreTheSame)
{
    PasswordLock lock(db_, kIdentifier, kMachineId);
    ASSERT_EQ(Set(lock, "{\"password\":\"\"}"), kSuccessReply);
    // A lock set with an empty password also opens for an object without the member.
    EXPECT_EQ(lock.LoginPassword("{}", language_).reply, "");
    EXPECT_EQ(lock.LoginPassword("{\"password\":\"\"}", language_).keys.secret, kSecret);
}

TEST_F(PasswordLockTest, StoredFormIsDeterministicAndTheMachineBindsIt)
{
    PasswordLock lock(db_, kIdentifier, kMachineId);
    ASSERT_EQ(Set(lock, "{\"password\":\"p\"}"), kSuccessReply);
    AccountRecord first;
    ASSERT_TRUE(db_.LoadAccount(first));
    ASSERT_EQ(Set(lock, "{\"password\":\"p\"}"), kSuccessReply);
    AccountRecord second;
    ASSERT_TRUE(db_.LoadAccount(second));
    // Two stores of one password give equal stored accessid and accesskey, so storing adds nothing
    // random.
    EXPECT_EQ(first.accessid, second.accessid);
    EXPECT_EQ(first.accesskey, second.accesskey);

    // The same file on another machine: another identifier gives another digest.
    PasswordLock elsewhere(db_, "99", "another-machine-id-0000000000000000000000");
    EXPECT_EQ(elsewhere.LoginPassword("{\"password\":\"p\"}", language_).reply, Reply(6, "PasswordError"));
}

TEST_F(PasswordLockTest, NotJsonStoresNothing)
{
    PasswordLock lock(db_, kIdentifier, kMachineId);
    EXPECT_EQ(Set(lock, "password"), Reply(1, "JsonError"));
    AccountRecord row;
    // No row is found, so a JSON error leaves the account unwritten.
    EXPECT_FALSE(db_.LoadAccount(row));
}

} // namespace
} // namespace zym
