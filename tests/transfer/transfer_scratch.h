#pragma once
// A fresh folder per test (the shared scratch fixture), with the file helpers the transfer
// tests use.
#include "scratch_folder.h"

#include <filesystem>
#include <string>

namespace zym::testing {

class TransferScratch : public zymtest::ScratchTest
{
public:
    using ScratchTest::ReadFile;
    using ScratchTest::WriteFile;
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
};

} // namespace zym::testing
