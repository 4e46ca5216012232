// Known answers of the hashes and of Base64.
#include "platform/digest.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace zym;

// Sha1Hex returns lowercase hex itself, while Md5 and HmacSha1 return raw bytes that HexLower
// turns into hex; the Chinese case hashes multi-byte UTF-8 input.
TEST(Digest, KnownAnswers)
{
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("中文"), "7be2d2d20c106eee0836c9bc2b939890a78e8fb3");
    EXPECT_EQ(HexLower(Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    // RFC 2202 test case 2.
    EXPECT_EQ(HexLower(HmacSha1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(Digest, Base64PaddingAndBinary)
{
    // One byte pads with two '=', two bytes with one, three with none; the binary case holds a NUL
    // byte, so its length of 4 is given explicitly.
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {std::string("\x00\xff\x10"
                                                                      "a",
                                                                      4),
                                                          "AP8QYQ=="}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Base64Encode(in), out);
    }
    // Long input: no line breaks anywhere.
    const std::string encoded = Base64Encode(std::string(100000, 'z'));
    // 100000 bytes round up to 33334 groups of three, each giving 4 characters, so 133336; any
    // line break would also change the size.
    EXPECT_EQ(encoded.size(), 4u * ((100000u + 2u) / 3u));
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
}
