// Reading the UI folder's config.json: size limit, line breaks, the "source" member.
#include "app/ui_config.h"
#include "scratch_folder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// One row of the table: `name` becomes both the file name and the test name, `content` is what
// gets written, and `text` and `source` are the fields that `ReadUiConfig` is expected to return.
struct ConfigCase
{
    const char* name;
    const char* content; // nullptr: no file at all
    const char* text;
    const char* source;
};

class UiConfigFile : public testing::TestWithParam<ConfigCase>
{
};

TEST_P(UiConfigFile, ReadsTextAndSource)
{
    const ConfigCase& c = GetParam();
    const zymtest::ScratchFolder dir("ui-config");
    const std::string path = dir.Path(std::string(c.name) + ".json");
    // No file is written when `content` is null, so the "missing" row reads a path that does not
    // exist and expects both fields to be empty.
    if (c.content) {
        zymtest::ScratchFolder::WriteFile(path, c.content);
    }
    zym::UiConfig config = zym::ReadUiConfig(path);
    EXPECT_EQ(config.text, c.text);
    EXPECT_EQ(config.source, c.source);
}

// The rows show that each CR LF pair is removed rather than replaced by a space, that a two-byte
// "{}" file reads as empty text, and that a non-string "source" leaves the source empty while the
// text is kept. A repeated "source" yields the later value, and text that is not JSON is kept with
// an empty source. Each name must be a unique identifier because the lambda uses it as the test
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiConfigFile,
    testing::Values(ConfigCase{"missing", nullptr, "", ""}, ConfigCase{"two_bytes", "{}", "", ""},
                    ConfigCase{"crlf", "{\r\n  \"source\": \"web\",\r\n  \"x\": 1\r\n}\r\n",
                               "{  \"source\": \"web\",  \"x\": 1}", "web"},
                    ConfigCase{"number_source", "{\"source\": 12}", "{\"source\": 12}", ""},
                    ConfigCase{"later_wins", "{\"source\":\"a\",\"source\":\"b\"}",
                               "{\"source\":\"a\",\"source\":\"b\"}", "b"},
                    ConfigCase{"not_json", "source", "source", ""},
                    ConfigCase{"unicode", "{\"source\":\"渠道\"}", "{\"source\":\"渠道\"}", "渠道"}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

} // namespace
