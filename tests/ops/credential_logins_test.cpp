// Key-file and password log-ins end where the key log-in ends: session values, signing keys,
// the logged-in flag; a failed one changes nothing.
#include "app/language_document.h"
#include "app/log.h"
#include "credentials/key_file_operations.h"
#include "credentials/password_lock.h"
#include "ops/credential_logins.h"
#include "ops/login_by_key_task.h"
#include "ops/login_targets.h"
#include "platform/machine_id.h"
#include "platform/task_pool.h"
#include "scratch_folder.h"
#include "service/error_text.h"
#include "store/user_database.h"
#include "test_paths.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

// The session and start conditions one login writes to.
struct Account
{
    zym::Session session;
    zym::StartConditions conditions;
    // Built from references to the two members above. It relies on their being declared, and so
    // constructed, first.
    zym::LoginTargets targets{session, conditions};
};

// Collects replies that the login task delivers from a pool thread. The members are mutable
// because Deliver is a const override.
struct Answers : zym::ReplyTarget
{
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable std::vector<std::string> texts;
    void Deliver(const std::string& text) const override
    {
        std::lock_guard g(lock);
        texts.push_back(text);
        changed.notify_all();
    }
    std::string WaitOne() const
    {
        std::unique_lock g(lock);
        // Blocks until at least one reply has arrived, then returns the first one.
        changed.wait(g, [&] { return !texts.empty(); });
        return texts.front();
    }
};

class CredentialLogins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.Made());
        ASSERT_TRUE(language_.Load(zymtest::SourceDir() + "/language/default-en.xml"));
    }

    // Runs one key-file login on a three-thread pool. The argument picks the location, and the
    // reply comes back through answers. The pool is stopped only after the reply has arrived.
    std::string RunFileLogin(Account& account, const std::string& path)
    {
        auto answers = std::make_shared<Answers>();
        zym::CTaskPool pool;
        EXPECT_TRUE(pool.Start(3));
        pool.Post(std::make_unique<zym::CLoginByFileTask>(account.targets, language_, log_,
                                                          "{\"location\":\"cn-north\"}", path, answers));
        const std::string reply = answers->WaitOne();
        pool.Stop();
        return reply;
    }

    zymtest::ScratchFolder scratch_{"logins"};
    // Reads scratch_, which is declared just above and therefore initialised first.
    const std::string dir_ = scratch_.Path();
    zym::LanguageDocument language_;
    // The log's clock always returns 0.
    zym::Log log_{[] {
        return std::time_t(0);
    }};
};

TEST_F(CredentialLogins, KeyFileLogsInLikeTheKeyLogin)
{
    const std::string path = dir_ + "/zym.key";
    // The encoding field carries this machine's id, so the saved file can be read back on this
    // machine.
    ASSERT_EQ(zym::SaveAuthorization("{\"keyid\":\"AK-file\",\"keysecret\":\"SK-file\",\"encoding\":\"" +
                                         zym::MachineId() + "\"}",
                                     path, language_, log_),
              zym::kSuccessReply);
    Account account;
    EXPECT_EQ(RunFileLogin(account, path), zym::kSuccessReply);
    EXPECT_EQ(account.session.Current()->accessId, "AK-file");
    EXPECT_EQ(account.session.Current()->location, "cn-north");
    EXPECT_EQ(account.session.Current()->secret, "SK-file");
    EXPECT_TRUE(account.conditions.LoggedIn());
}

TEST_F(CredentialLogins, KeyFileOfAnotherDeviceChangesNothing)
{
    const std::string path = dir_ + "/other.key";
    // The file is written with a foreign encoding. The login then fails with reply code 8 and the
    // DecryptError prompt text, leaving the session empty.
    ASSERT_EQ(zym::SaveAuthorization("{\"keyid\":\"AK\",\"keysecret\":\"SK\",\"encoding\":\"other-device\"}",
                                     path, language_, log_),
              zym::kSuccessReply);
    Account account;
    EXPECT_EQ(RunFileLogin(account, path), zym::ReplyText(8, language_.String("prompt", "DecryptError")));
    EXPECT_EQ(account.session.Current()->accessId, "");
    EXPECT_EQ(account.session.Current()->secret, "");
    EXPECT_FALSE(account.conditions.LoggedIn());
}

TEST_F(CredentialLogins, PasswordLockRestoresKeysAreaAndHost)
{
    zym::CUserDatabase db(zym::MachineId());
    ASSERT_TRUE(db.Open(dir_ + "/zymuser.db"));
    ASSERT_TRUE(db.InitUserDatabase());
    // The lock stores its data in the user database opened above.
    zym::PasswordLock lock(db, zym::MachineIdentifier(), zym::MachineId());
    {
        // The first account logs in and sets the password, then goes out of scope. The second
        // login can therefore only get its values back through the lock.
        Account first;
        zym::CompleteLogin(first.targets, "AK-lock", "SK-lock", "cn-east");
        first.session.Update([](zym::Login& l) { l.hostOverride = "own.host.example"; });
        ASSERT_EQ(zym::SetSessionPassword(first.session, lock, "{\"password\":\"pw\"}", language_),
                  zym::kSuccessReply);
    }
    Account next;
    // A value that a failed password must leave as it is.
    next.session.Update([](zym::Login& l) { l.hostOverride = "before"; });
    // A wrong password gives reply code 6 with the PasswordError text and logs nothing in.
    EXPECT_EQ(zym::LoginPassword(next.targets, lock, "{\"password\":\"nope\"}", language_),
              zym::ReplyText(6, language_.String("prompt", "PasswordError")));
    EXPECT_EQ(next.session.Current()->hostOverride, "before");
    EXPECT_FALSE(next.conditions.LoggedIn());

    EXPECT_EQ(zym::LoginPassword(next.targets, lock, "{\"password\":\"pw\"}", language_), zym::kSuccessReply);
    EXPECT_EQ(next.session.Current()->accessId, "AK-lock");
    EXPECT_EQ(next.session.Current()->location, "cn-east");
    EXPECT_EQ(next.session.Current()->hostOverride, "own.host.example");
    EXPECT_EQ(next.session.Current()->secret, "SK-lock");
    EXPECT_TRUE(next.conditions.LoggedIn());
}

} // namespace
