// Each command's main path and its errors, through the real program.
#include "app/settings_store.h"
#include "cli_fixture.h"
#include "credentials/key_file.h"
#include "credentials/key_pair.h"
#include "platform/digest.h"
#include "platform/machine_id.h"

#include <sys/stat.h>

using namespace zymtest;

// Every malformed command line must exit with status 2 and say something on standard error; every
// command's --help must exit 0 and print its usage line.
TEST_F(CliTest, UsageErrorsExitWithTwoAndHelpForEveryCommand)
{
    // Each entry is one invocation; the last puts the secret as an operand of login, which counts
    // as a usage error.
    const std::vector<std::vector<std::string>> usage{
        {},                           // no command
        {"frobnicate"},               // unknown command
        {"ls", "--no-such-option"},   // unknown option
        {"ls", "--delete"},           // an option of another command
        {"cp", "only-one"},           // operands missing
        {"cp", "a", "b"},             // two local paths
        {"rm"},                       // nothing to remove
        {"stat", "zym://" + bucket_}, // a bucket where an object is needed
        {"presign", Remote("k"), "--expires", "soon"},
        {"sync", Remote("a"), Remote("b")}, // two remote sides
        {"cp", "--transfers"},              // option without its value
        {"cp", Remote("k"), ""},            // an empty path
        {"login", "secret-on-the-command-line"},
    };
    for (const auto& args : usage) {
        const ZymResult r = Zym(args);
        // Joins the words only to name the failing invocation in the message.
        std::string text;
        for (const auto& a : args) {
            text += a + " ";
        }
        EXPECT_EQ(r.status, 2) << text << r.err;
        EXPECT_FALSE(r.err.empty()) << text;
    }
    for (const char* command : {"login", "ls", "mb", "rb", "stat", "cat", "rm", "presign", "cp", "mv", "sync",
                                "resume", "status"}) {
        const ZymResult r = Zym({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        // "usage: zym " followed by the command's name must appear in the help output.
        EXPECT_NE(r.out.find(std::string("usage: zym ") + command), std::string::npos) << command << r.out;
    }
    EXPECT_EQ(Zym({"--help"}).status, 0);
}

// Only the endpoint and location are set, so no keys can be found; the run must exit 2 with an
// error naming both the variable and zym login.
TEST_F(CliTest, WithoutKeysItSaysWhereKeysComeFrom)
{
    ZymProcess p(home_, {{"ZYM_ENDPOINT", LiveEndpoint()}, {"ZYM_LOCATION", kLocation}});
    const ZymResult r = p.Run({"ls"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ZYM_ACCESS_KEY_ID"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zym login"), std::string::npos) << r.err;
}

// The secret goes in on standard input, followed by a newline. The login must not echo it, and the
// profiles file it writes must allow only owner read and write, 0600.
TEST_F(CliTest, LoginWritesAPrivateProfileFromStandardInput)
{
    const std::string secret = "test-key-secret";
    const ZymResult login = Zym({"login", "--profile", "work", "--access-key-id", "test-key-id", "--location",
                                 kLocation, "--endpoint", LiveEndpoint()},
                                secret + "\n");
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.out.find(secret), std::string::npos) << "the secret is never echoed";
    const std::string path = home_ + "/.config/ZymClient/zym/profiles";
    // Zero-initialised before stat fills it.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masks out the file-type bits so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The profile alone: no keys in the environment.
    ZymProcess p(home_, {});
    const ZymResult ls = p.Run({"ls", "--profile", "work", "--json"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    bool found = false;
    for (const auto& line : JsonLines(ls.out)) {
        // Passes if any line of the bucket listing names this test's bucket.
        found = found || Member(line.get(), "name") == bucket_;
    }
    EXPECT_TRUE(found) << ls.out;

    // A profile file others may read is refused.
    ::chmod(path.c_str(), 0644);
    // The file is now 0644, so reading the profile must fail with exit 2, name the required 0600
    // and never print the secret.
    ZymProcess q(home_, {});
    const ZymResult refused = q.Run({"ls", "--profile", "work"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("0600"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(secret), std::string::npos);

    // A wrong secret is refused by the login itself: the service's code, exit 1, nothing saved; so is
    // a service that cannot be reached.
    ::chmod(path.c_str(), 0600);
    // The list ends with --endpoint, so the first word that with() adds is the endpoint's value.
    const std::vector<std::string> badLogin{"login",       "--profile",  "bad",     "--access-key-id",
                                            "test-key-id", "--location", kLocation, "--endpoint"};
    auto with = [&badLogin](std::vector<std::string> more) {
        std::vector<std::string> all = badLogin;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The live endpoint with a wrong secret is refused with the service's SignatureDoesNotMatch,
    // and port 1 on localhost gives could not be reached. Both must exit 1, say not saved and
    // leave no [bad] section in the file.
    for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {with({LiveEndpoint()}), "SignatureDoesNotMatch"},
             {with({"zym.localhost:1"}), "could not be reached"}}) {
        const ZymResult refusedLogin = Zym(args, "wrong-secret\n");
        EXPECT_EQ(refusedLogin.status, 1) << refusedLogin.err;
        EXPECT_NE(refusedLogin.err.find(expected), std::string::npos) << refusedLogin.err;
        EXPECT_NE(refusedLogin.err.find("not saved"), std::string::npos) << refusedLogin.err;
        EXPECT_EQ(ReadFile(path).find("[bad]"), std::string::npos) << "a refused key pair is not saved";
    }
    // --no-check saves it without asking (offline); it then fails at the service (exit 1).
    ASSERT_EQ(Zym(with({LiveEndpoint(), "--no-check"}), "wrong-secret\n").status, 0);
    // With --no-check the wrong pair is written; the next run that uses it fails at the service
    // with exit 1 and the service's code.
    EXPECT_NE(ReadFile(path).find("[bad]"), std::string::npos);
    ZymProcess b(home_, {});
    const ZymResult bad = b.Run({"ls", "--profile", "bad", Remote()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("SignatureDoesNotMatch"), std::string::npos) << bad.err;
}

// Uses a second bucket of its own, so removing it leaves the fixture's bucket alone. A second mb
// of the same name exits 1 with BucketAlreadyExists, and the --json listing must report the
// location the bucket was made in.
TEST_F(CliTest, MakeListAndRemoveBuckets)
{
    const std::string bucket = UniqueBucket("climb");
    ASSERT_EQ(Zym({"mb", "zym://" + bucket}).status, 0);
    const ZymResult again = Zym({"mb", "zym://" + bucket});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("BucketAlreadyExists"), std::string::npos) << again.err;

    const ZymResult list = Zym({"ls", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::string location;
    for (const auto& line : JsonLines(list.out)) {
        if (Member(line.get(), "name") == bucket) {
            location = Member(line.get(), "location");
        }
    }
    EXPECT_EQ(location, kLocation);

    // Not empty: refused; --force empties it first.
    zym::CZymRet reply;
    // Put directly so the bucket is not empty when rb runs without --force.
    ASSERT_TRUE(zym::PutObject(LiveCall(), bucket, "k", "v", {}, reply));
    const ZymResult full = Zym({"rb", "zym://" + bucket});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("BucketNotEmpty"), std::string::npos) << full.err;
    ASSERT_EQ(Zym({"rb", "--force", "zym://" + bucket}).status, 0);
    // Listing the removed bucket must fail with NoSuchBucket, which shows that rb --force removed
    // it and did not only empty it.
    const ZymResult gone = Zym({"ls", "zym://" + bucket});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("NoSuchBucket"), std::string::npos) << gone.err;
}

TEST_F(CliTest, ObjectCommands)
{
    // 70000 seeded bytes go to a destination ending in a slash, so the object takes the file's
    // name: dir/one.bin.
    const std::string bytes = BytePattern(70000, 1);
    WriteFile(Local("up/one.bin"), bytes);
    ASSERT_EQ(Zym({"cp", Local("up/one.bin"), Remote("dir/")}).status, 0);
    EXPECT_EQ(ObjectBytes("dir/one.bin"), bytes);
    PutBytes("dir/sub/two.txt", "two");
    PutBytes("top.txt", "top");

    // ls: one level with its folders; -r every object; --json with sizes and dates.
    const ZymResult level = Zym({"ls", Remote()});
    // Without -r only one level shows: dir/ as a PRE line and top.txt, but none of the objects
    // below dir/.
    ASSERT_EQ(level.status, 0) << level.err;
    EXPECT_NE(level.out.find("PRE dir/"), std::string::npos) << level.out;
    EXPECT_NE(level.out.find("top.txt"), std::string::npos);
    EXPECT_EQ(level.out.find("one.bin"), std::string::npos);
    // With -r both objects below dir/ appear. Sizes are compared as strings, 70000 and 3, and
    // every line needs a last_modified.
    const ZymResult all = Zym({"ls", "-r", "--json", Remote("dir/")});
    ASSERT_EQ(all.status, 0) << all.err;
    std::map<std::string, std::string> sizes;
    for (const auto& line : JsonLines(all.out)) {
        sizes[Member(line.get(), "key")] = Member(line.get(), "size");
        EXPECT_FALSE(Member(line.get(), "last_modified").empty());
    }
    EXPECT_EQ(sizes,
              (std::map<std::string, std::string>{{"dir/one.bin", "70000"}, {"dir/sub/two.txt", "3"}}));

    // stat: size, ETag (the MD5) and the headers.
    const ZymResult stat = Zym({"stat", "--json", Remote("dir/one.bin")});
    // The ETag must equal the lowercase hex MD5 of the uploaded bytes.
    ASSERT_EQ(stat.status, 0) << stat.err;
    const auto info = JsonLines(stat.out);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(Member(info[0].get(), "size"), "70000");
    EXPECT_EQ(Member(info[0].get(), "etag"), zym::HexLower(zym::Md5(bytes)));
    EXPECT_EQ(Member(info[0].get(), "header:content-type"), "application/octet-stream") << stat.out;
    // An empty object must stat with size 0, not fail.
    PutBytes("empty", "");
    const ZymResult emptyStat = Zym({"stat", "--json", Remote("empty")});
    ASSERT_EQ(emptyStat.status, 0) << emptyStat.err;
    EXPECT_EQ(Member(JsonLines(emptyStat.out).at(0).get(), "size"), "0");

    // cat: the bytes on standard output.
    const ZymResult cat = Zym({"cat", Remote("dir/one.bin")});
    // cat must deliver the binary bytes unchanged on standard output.
    ASSERT_EQ(cat.status, 0);
    EXPECT_EQ(cat.out, bytes);

    // presign: the address reads the object without keys.
    const ZymResult link = Zym({"presign", "--expires", "600", Remote("dir/sub/two.txt")});
    // The printed address ends in newlines, which are stripped before FetchText requests it
    // without any keys; status 200 and the object's text are required.
    ASSERT_EQ(link.status, 0) << link.err;
    std::string url = link.out;
    while (!url.empty() && url.back() == '\n') {
        url.pop_back();
    }
    int status = 0;
    std::string body;
    ASSERT_TRUE(zym::FetchText(url, status, body));
    EXPECT_EQ(status, 200) << url;
    EXPECT_EQ(body, "two");

    // rm: an object, then errors for a missing one (named with its reason).
    ASSERT_EQ(Zym({"rm", Remote("top.txt")}).status, 0);
    // The first rm removes top.txt; the second finds nothing and must exit 1 naming no such
    // object. cat of a missing key must report the service's NoSuchKey.
    EXPECT_FALSE(ObjectExists("top.txt"));
    const ZymResult missing = Zym({"rm", Remote("top.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such object"), std::string::npos) << missing.err;
    const ZymResult catMissing = Zym({"cat", Remote("nothing-here")});
    EXPECT_EQ(catMissing.status, 1);
    EXPECT_NE(catMissing.err.find("NoSuchKey"), std::string::npos) << catMissing.err;
}

TEST_F(CliTest, RecursiveRemoveDeletesInBatchesOfAThousand)
{
    // 2,345 keys (three requests: 1,000 + 1,000 + 345) below the prefix and two beside it.
    std::string keys;
    // Builds the JSON array body "many/k0","many/k1",… with a comma before every key but the
    // first.
    for (int i = 0; i < 2345; ++i) {
        keys += std::string(keys.empty() ? "" : ",") + "\"many/k" + std::to_string(i) + "\"";
    }
    // The control endpoint seeds all 2,345 keys in one call instead of 2,345 puts.
    JsonPtr seeded =
        Control("POST", "/_control/seed", "{\"bucket\":\"" + bucket_ + "\",\"keys\":[" + keys + "]}");
    ASSERT_TRUE(seeded);
    // many and manyother/x share the prefix's text but not many/, so rm -r must leave both.
    PutBytes("many", "beside");
    PutBytes("manyother/x", "beside");
    // A 1 ms delay on the bucket's POST ?delete requests lets Applied() count them; 2,345 keys at
    // up to 1,000 per request need ceil(2345/1000) = 3.
    FaultRule counter("{\"bucket\":\"" + bucket_ +
                      "\",\"method\":\"POST\",\"query\":\"delete\",\"delay_ms\":1}");
    const ZymResult r = Zym({"rm", "-r", "--json", Remote("many/")});
    ASSERT_EQ(r.status, 0) << r.err;
    int deleted = 0;
    for (const auto& line : JsonLines(r.out)) {
        // Adds 1 for each deleted event line.
        deleted += Member(line.get(), "event") == "deleted";
    }
    EXPECT_EQ(deleted, 2345);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"many", "manyother/x"}));
    EXPECT_EQ(counter.Applied(), 3); // one request per 1,000 keys
}

// The keys come from a key file encrypted for this machine's id, and the endpoint from the
// ServiceDomain setting; only the location is in the environment.
TEST_F(CliTest, KeysFromTheDesktopKeyFileAndTheEndpointFromItsSettings)
{
    // The key file as the desktop program saves it on this machine, and its ServiceDomain setting.
    const auto blocks = zym::EncryptKeyPair("test-key-id", "test-key-secret", zym::MachineId());
    ASSERT_TRUE(blocks);
    const std::string keyFile = Local("keys.zymkey");
    ASSERT_EQ(zym::WriteKeyFile(keyFile, zym::FormatKeyFile(*blocks)), 0);
    fs::create_directories(home_ + "/.config/ZymClient");
    zym::SettingsStore settings(home_ + "/.config/ZymClient/settings.reg");
    // The setting's value is the live endpoint with a leading dot.
    ASSERT_TRUE(settings.WriteText(zym::setting::kServiceDomain, "." + LiveEndpoint()));

    ZymProcess p(home_, {{"ZYM_LOCATION", kLocation}});
    const ZymResult r = p.Run({"ls", "--json", "--key-file", keyFile});
    ASSERT_EQ(r.status, 0) << r.err;
    bool found = false;
    for (const auto& line : JsonLines(r.out)) {
        found = found || Member(line.get(), "name") == bucket_;
    }
    EXPECT_TRUE(found) << r.out;

    // A key file of another machine does not open.
    const auto foreign = zym::EncryptKeyPair("test-key-id", "test-key-secret", "another-machine");
    // The same file is overwritten with a pair encrypted for another machine id; opening it must
    // fail with exit 2 and an error saying another machine.
    ASSERT_EQ(zym::WriteKeyFile(keyFile, zym::FormatKeyFile(*foreign)), 0);
    ZymProcess q(home_, {{"ZYM_LOCATION", kLocation}});
    const ZymResult refused = q.Run({"ls", "--key-file", keyFile});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("another machine"), std::string::npos) << refused.err;
}
