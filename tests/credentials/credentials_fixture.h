/*
 * Gives each credentials test an English language document loaded from the source tree, a log file
 * opened inside a new scratch folder, and helpers that read and write whole files and build the
 * JSON error reply a test expects. SetUp stops the test when the folder, the document or the log
 * cannot be set up.
 */
#pragma once
// A temporary folder, the shipped English language document and a log of its own, shared by the
// credentials tests.
#include "app/language_document.h"
#include "app/log.h"
#include "scratch_folder.h"
#include "service/error_text.h"
#include "test_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace zym {

class CredentialsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.Made());
        ASSERT_TRUE(language_.Load(zymtest::SourceDir() + "/language/default-en.xml"));
        ASSERT_TRUE(log_.OpenLog(dir_ + "/log"));
    }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string LogText() const { return ReadAll(log_.FilePath()) + log_.GetErrorLog(); }
    // Builds the expected error reply from a code and the text of the given word under "prompt" in
    // the loaded language document.
    std::string Reply(int code, const char* word) const
    {
        return "{\"error\":" + std::to_string(code) + ",\"message\":\"" + language_.String("prompt", word) +
               "\"}";
    }

    zymtest::ScratchFolder scratch_{"creds"};
    // Declared after scratch_, so the folder is already made when this path is taken from it.
    const std::string dir_ = scratch_.Path();
    LanguageDocument language_;
    // The log is given a function that always returns one fixed time_t.
    Log log_{[] {
        return std::time_t(1700000000);
    }};
};

} // namespace zym
