// The session snapshot under concurrent readers and writers.
#include "service/session.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace zym;

// Three readers spin on Current() while the main thread swaps between two complete logins. Any
// snapshot that mixes fields of both logins counts as torn.
TEST(Session, ReadersAlwaysSeeOneLoginWhole)
{
    Session session;
    session.Replace({"id-a", "secret-a", "loc-a", ""});
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto k = session.Current();
                const bool a = k->accessId == "id-a" && k->secret == "secret-a" && k->location == "loc-a";
                // The b strings are longer than common small-string buffers, so a torn copy would
                // show as partly replaced strings and not just a wrong pointer.
                const bool b = k->accessId == "id-b-longer-than-small-string-buffer" &&
                               k->secret == "secret-b-longer-than-small-string-buffer" &&
                               k->location == "loc-b";
                if (!a && !b) {
                    ++torn;
                }
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        session.Replace(i % 2 ? Login{"id-a", "secret-a", "loc-a", ""}
                              : Login{"id-b-longer-than-small-string-buffer",
                                      "secret-b-longer-than-small-string-buffer", "loc-b", ""});
    }
    // The readers loop until this flag is set, so it must be raised before join or the test hangs.
    stop = true;
    for (auto& r : readers) {
        r.join();
    }
    EXPECT_EQ(torn.load(), 0);
}
