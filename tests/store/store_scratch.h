#pragma once
// A fresh folder per test (the shared scratch fixture); the desktop trash is redirected into it.
#include "scratch_folder.h"

#include <cstdlib>
#include <string>

namespace zym::testing {

class StoreScratch : public zymtest::ScratchTest
{
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    }

    std::string TrashFolder() const { return (root_ / "xdg" / "Trash").string(); }
};

} // namespace zym::testing
