/*
 * Gives each command-line test a scratch home folder, a bucket made for it alone on the local live
 * service, and a way to run the zym program as a child process with that home and the service's
 * test keys in its environment. The helpers that check results read, write and list the bucket
 * through direct signed calls rather than through the program, so what the program did is checked
 * apart from the program itself. SetUp must succeed before any helper is used, since bucket_ is
 * only set there. Test files come from BytePattern, so the same size and seed always give the same
 * bytes.
 */
#pragma once
// A scratch HOME, a bucket of its own and the zym program with the local service's keys for each
// test; files made from a seeded byte pattern and compared byte for byte.
#include "../service_live/live_service.h"
#include "scratch_folder.h"
#include "zym_process.h"

#include <cjson/cJSON.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zymtest {

namespace fs = std::filesystem;

// A linear congruential generator in wrapping 32-bit unsigned arithmetic. The seed is mixed into
// the start state (seed 0 starts from 1), and each byte is taken from bits 16 to 23 of the state.
inline std::string BytePattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

// Reads the whole file in binary; a path that cannot be opened gives an empty string.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates any missing parent folders, then replaces an existing file with exactly these bytes.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The JSON objects of --json output, one per line.
inline std::vector<JsonPtr> JsonLines(const std::string& text)
{
    std::vector<JsonPtr> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            // A line that is not JSON gives a null entry, since cJSON_Parse returns NULL for it.
            out.emplace_back(cJSON_Parse(line.c_str()), &cJSON_Delete);
        }
    }
    return out;
}

// Returns strings as they are and numbers as whole numbers, so a size of 70000 reads "70000"
// rather than "70000.000000". A missing member, or one of another type, gives an empty string.
inline std::string Member(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item)) {
        return item->valuestring;
    }
    if (cJSON_IsNumber(item)) {
        return std::to_string(static_cast<long long>(item->valuedouble));
    }
    return "";
}

class CliTest : public ::testing::Test
{
protected:
    // These ASSERTs stop the test before its body runs when the folder or the bucket could not be
    // made.
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.Made());
        bucket_ = UniqueBucket("cli");
        zym::CZymRet reply;
        ASSERT_TRUE(zym::CreateBucket(LiveCall(), bucket_, reply)) << reply.Code;
    }

    // The four variables through which the program gets its keys, location and endpoint.
    std::map<std::string, std::string> Env() const
    {
        return {{"ZYM_ACCESS_KEY_ID", "test-key-id"},
                {"ZYM_SECRET_ACCESS_KEY", "test-key-secret"},
                {"ZYM_LOCATION", kLocation},
                {"ZYM_ENDPOINT", LiveEndpoint()}};
    }
    // Each call starts a new process with home_ as its home folder; input goes to its standard
    // input.
    ZymResult Zym(const std::vector<std::string>& args, const std::string& input = "")
    {
        ZymProcess p(home_, Env());
        return p.Run(args, input);
    }
    // With no key this names the bucket itself, ending in a slash.
    std::string Remote(const std::string& key = "") const { return "zym://" + bucket_ + "/" + key; }
    std::string Local(const std::string& relative) const { return home_ + "/" + relative; }

    // The object's bytes, read with a request the test signs itself.
    std::string ObjectBytes(const std::string& key)
    {
        zym::HttpResponse response;
        zym::CZymRet reply;
        EXPECT_TRUE(zym::ReadObject(LiveCall(), bucket_, key, response, reply)) << key;
        return response.body;
    }
    bool ObjectExists(const std::string& key)
    {
        zym::HttpResponse response;
        zym::CZymRet reply;
        return zym::ReadObject(LiveCall(), bucket_, key, response, reply);
    }
    // An ASSERT inside a void helper only leaves the helper, so the calling test goes on after a
    // failed put.
    void PutBytes(const std::string& key, const std::string& bytes)
    {
        zym::CZymRet reply;
        ASSERT_TRUE(zym::PutObject(LiveCall(), bucket_, key, bytes, {}, reply)) << reply.Code;
    }
    // Every key of the bucket, listed by the test.
    std::vector<std::string> Keys(const std::string& prefix = "")
    {
        // Pages through the listing 1000 keys at a time, with no delimiter, so keys in every
        // folder are included. It stops on an empty next marker or one equal to the last, which
        // keeps a repeating marker from looping forever.
        std::vector<std::string> keys;
        std::string marker;
        for (;;) {
            zym::CZymListObjectRet page;
            EXPECT_TRUE(zym::ListObjects(LiveCall(), bucket_, page, prefix, marker, "", "1000"));
            for (const auto& e : page.Entries) {
                if (!e.Key.empty()) {
                    keys.push_back(e.Key);
                }
            }
            if (page.NextMarker.empty() || page.NextMarker == marker) {
                return keys;
            }
            marker = page.NextMarker;
        }
    }
    // Every file below a folder, relative, sorted.
    std::vector<std::string> Files(const std::string& folder)
    {
        // A missing folder gives an empty list; sorting lets tests compare with a fixed vector
        // whatever order the walk used.
        std::vector<std::string> files;
        if (!fs::exists(folder)) {
            return files;
        }
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) {
                files.push_back(fs::relative(e.path(), folder).string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    zymtest::ScratchFolder scratch_{"cli"};
    // Declared after scratch_, so scratch_ already exists when this initialiser reads its path.
    const std::string home_ = scratch_.Path();
    std::string bucket_;
};

} // namespace zymtest
