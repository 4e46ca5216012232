#pragma once
// The damage both stores (the queue and the user database) must recover from: their file cut off
// (SQLite opens it and fails only on the lost pages) or overwritten with garbage, with its copy
// (`<file>_old`) whole, missing or damaged too.
#include "scratch_folder.h"
#include "store/sqlite_wrap.h"

#include <filesystem>
#include <string>

namespace zym::testing {

enum class CopyState
{
    None,
    Whole,
    Damaged
};

struct DamageCase
{
    const char* name;
    bool cut; // else overwritten with garbage
    CopyState copy;
    DatabaseRepair repair; // what the next open must report
};

inline constexpr DamageCase kDamageCases[] = {
    {"garbage, whole copy", false, CopyState::Whole, DatabaseRepair::Restored},
    {"cut off, whole copy", true, CopyState::Whole, DatabaseRepair::Restored},
    {"garbage, no copy", false, CopyState::None, DatabaseRepair::StartedEmpty},
    {"cut off, no copy", true, CopyState::None, DatabaseRepair::StartedEmpty},
    {"garbage, damaged copy", false, CopyState::Damaged, DatabaseRepair::StartedEmpty},
    {"cut off, damaged copy", true, CopyState::Damaged, DatabaseRepair::StartedEmpty},
};

// Damages the file at `path` and its copy as the case says (the store has written both and is
// closed); returns the damaged file's bytes, which the trash must receive.
inline std::string Damage(const DamageCase& c, const std::string& path)
{
    namespace fs = std::filesystem;
    if (c.copy == CopyState::None) {
        fs::remove(path + "_old");
    } else if (c.copy == CopyState::Damaged) {
        zymtest::ScratchFolder::WriteFile(path + "_old", std::string(16384, '\x5a'));
    }
    if (c.cut) {
        fs::resize_file(path, fs::file_size(path) / 2);
    } else {
        zymtest::ScratchFolder::WriteFile(path, std::string(fs::file_size(path), '\x5a'));
    }
    return zymtest::ScratchFolder::ReadFile(path);
}

} // namespace zym::testing
