#pragma once
// Shared pieces of the queueing tests: a scratch folder, a real transfer database in it, and an
// adding bracket that records how it was used.
#include "scratch_folder.h"
#include "store/trans_database.h"
#include "transfer/adding_bracket.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zymtest {

struct RecordingBracket : zym::AddingBracket
{
    int begins = 0;
    int ends = 0;
    int open = 0;
    void BeginAdding() override
    {
        ++begins;
        ++open;
    }
    void EndAdding() override
    {
        ++ends;
        --open;
    }
    // The rows the queueing reported as replaced, and whether the bracket was open then.
    std::vector<zym::TransferRow> replaced;
    bool replacedWhileOpen = false;
    void UploadsReplaced(const std::vector<zym::TransferRow>& rows) override
    {
        replaced.insert(replaced.end(), rows.begin(), rows.end());
        replacedWhileOpen = replacedWhileOpen || open != 0;
    }
};

// Every row of a table's file connection, as (object or fullpath) texts in id order.
inline std::vector<std::string> Column(zym::CTransDatabase& db, const std::string& sql)
{
    zym::SQLiteRecordSet rs;
    std::vector<std::string> out;
    if (!db.FileConnection().Query(sql, rs)) {
        ADD_FAILURE() << "query failed: " << sql;
        return out;
    }
    while (rs.NextRow()) {
        out.push_back(rs.GetText(0));
    }
    return out;
}

} // namespace zymtest
