/*
 * Tests how the machine identifier is read: ReadMachineIdentifier takes a volume-id reader and a
 * clock, retries failed reads with a wait on that clock, and prints the id as a signed 32-bit
 * decimal. Script feeds scripted answers and records the waits through a ManualClock, so no real
 * sleeping happens. The tests on the real machine check that the id stays stable, that
 * MachineIdentifier returns the same stored object, and that MachineId is its SHA-1 hex.
 */
#include "platform/digest.h"
#include "platform/machine_id.h"
#include "platform/manual_clock.h"
#include "platform/rc4.h"

#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace zym {
namespace {

using std::chrono::milliseconds;

// Answers are handed out in order by attempt number; any attempt past the end fails.
struct Script
{
    std::vector<std::optional<std::uint32_t>> answers; // one per attempt; missing ones fail
    int calls = 0;
    std::vector<milliseconds> waits;
    ManualClock clock; // its sleeps return at once and are recorded in waits

    explicit Script(std::vector<std::optional<std::uint32_t>> a) : answers(std::move(a))
    {
        clock.onSleep = [this](Clock::Duration d) {
            waits.push_back(std::chrono::duration_cast<milliseconds>(d));
        };
    }
    VolumeIdReader Reader()
    {
        return [this]() -> std::optional<std::uint32_t> {
            // calls counts every attempt, including those past the scripted answers.
            const auto i = static_cast<std::size_t>(calls++);
            return i < answers.size() ? answers[i] : std::nullopt;
        };
    }
};

// Each failed attempt is followed by a one-second wait, the third included; after three failures
// the text is kCheckWord. 0xFFFFFFFF read as int32 is -1, and 0x80000000 is -2147483648; a read of
// 0 still counts as an answer.
TEST(MachineIdentifier, RetriesAndFallsBack)
{
    struct Case
    {
        std::vector<std::optional<std::uint32_t>> answers;
        std::string text;
        int calls;
        int waits;
    };
    const Case cases[] = {
        {{0x12345678u}, "305419896", 1, 0},
        {{0xFFFFFFFFu}, "-1", 1, 0}, // printed as a signed number
        {{0x80000000u}, "-2147483648", 1, 0},
        {{std::nullopt, 7u}, "7", 2, 1},
        {{std::nullopt, std::nullopt, 0u}, "0", 3, 2},
        {{}, std::string(kCheckWord), 3, 3}, // the third failure waits too
    };
    for (const Case& c : cases) {
        Script s{c.answers};
        EXPECT_EQ(ReadMachineIdentifier(s.Reader(), s.clock), c.text);
        EXPECT_EQ(s.calls, c.calls) << c.text;
        ASSERT_EQ(static_cast<int>(s.waits.size()), c.waits) << c.text;
        for (milliseconds w : s.waits) {
            EXPECT_EQ(w, milliseconds(1000));
        }
    }
}

TEST(MachineIdentifier, RealMachineIsStable)
{
    const std::optional<std::uint32_t> first = ReadRootVolumeId();
    ASSERT_TRUE(first.has_value()); // this machine's root file system or /etc/machine-id answers
    EXPECT_EQ(ReadRootVolumeId(), first);
    // The same signed 32-bit conversion that the scripted cases check.
    EXPECT_EQ(MachineIdentifier(), std::to_string(static_cast<std::int32_t>(*first)));
    // The same address both times: one stored string, not rebuilt on each call.
    EXPECT_EQ(&MachineIdentifier(), &MachineIdentifier());
}

TEST(MachineIdentifier, MachineIdIsSha1HexIdentifier)
{
    EXPECT_EQ(MachineId(), Sha1Hex(MachineIdentifier()));
    EXPECT_TRUE(std::regex_match(MachineId(), std::regex("[0-9a-f]{40}")));
    EXPECT_EQ(MachineId(), MachineId());
}

} // namespace
} // namespace zym
