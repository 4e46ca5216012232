// What a large settings file costs: a file of the given size (default 50 MB: the program's
// values and junk lines another program left), read through the settings store as the program
// reads it. "changed each time" touches the file before every read, so each read parses the
// whole file again, as every read did before the store kept its parse. Not a test.
//
//   settings_read_bench [MB] [reads]
#include "app/settings_store.h"
#include "bench_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const long mb = argc > 1 ? std::atol(argv[1]) : 50;
    const int reads = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zym-settings-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "settings.reg").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\ZymClient]\n"
            << "\"Language\"=dword:00000002\n";
        const std::string line = "\"Junk\"=\"" + std::string(200, 'j') + "\"\n";
        for (long written = 0; written < mb * 1000 * 1000; written += static_cast<long>(line.size())) {
            out << line;
        }
    }
    zym::SettingsStore store(path);
    auto start = std::chrono::steady_clock::now();
    store.EnsureDefaults();
    const double defaults = zymbench::Seconds(start);
    start = std::chrono::steady_clock::now();
    int sum = store.Language(); // the first read after the start parses the file once
    const double first = zymbench::Seconds(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i) {
        sum += store.Language() + store.DownloadMax();
    }
    const double kept = zymbench::Seconds(start) / (2.0 * reads);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < reads / 4 + 1; ++i) {
        // A new change time: the next read cannot use the kept parse.
        const timespec times[2] = {{0, UTIME_NOW}, {i + 1, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        sum += store.Language();
    }
    const double changed = zymbench::Seconds(start) / (reads / 4 + 1);
    std::printf("settings file of %ld MB: first start (defaults written) %.3f s, first read %.3f s; then a "
                "read %.6f s "
                "when unchanged, %.3f s when changed each time (ratio %.0f)\n",
                mb, defaults, first, kept, changed, changed / kept);
    std::filesystem::remove_all(folder);
    return sum == 0;
}
