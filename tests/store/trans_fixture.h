/*
 * Builds TransferRow values for the queue's add calls and reads back what the SQLite file holds,
 * so a test can compare stored rows directly. DownloadRow and UploadRow set the fields a test
 * passes and give the rest fixed values. StoredRows and Names run one query on a given SQLiteWrap
 * connection. If that query fails they return an empty vector, so a failed read shows up as a
 * mismatch rather than an abort.
 */
#pragma once
// Helpers for tests of the transfer queue: row builders and direct reads of the file.
#include "platform/digest.h"
#include "platform/machine_id.h"
#include "store/trans_database.h"
#include "store_scratch.h"

#include <ostream>
#include <string>
#include <vector>

namespace zym::testing {

inline TransferRow DownloadRow(const std::string& path, int status = kStatusWaiting, std::int64_t size = 100,
                               std::int64_t offset = 0)
{
    TransferRow r;
    // The key comes from the path, so rows with different paths have different keys; for example,
    // "/d/one" gives "etag-/d/one".
    r.key = "etag-" + path;
    r.fullpath = path;
    r.host = "loc.zym.localhost";
    r.bucket = "bucket";
    r.object = "obj" + path;
    r.filesize = size;
    r.offset = offset;
    r.status = status;
    return r;
}

inline TransferRow UploadRow(const std::string& bucket, const std::string& object,
                             int status = kStatusWaiting, std::int64_t size = 100)
{
    TransferRow r;
    // The key is the SHA-1 hex of bucket followed by object, so calling UploadRow again with the
    // same bucket and object gives the same key for later finish or lookup calls.
    r.key = Sha1Hex(bucket + object);
    r.host = "loc.zym.localhost";
    r.bucket = bucket;
    r.object = object;
    r.fullpath = "/data/" + object;
    r.filesize = size;
    r.last = 1700000000;
    r.status = status;
    return r;
}

// Defaulted == compares all six fields, and PrintTo lets gtest print a mismatching row field by
// field.
struct StoredRow
{
    std::int64_t id;
    std::string key;
    int status;
    std::int64_t actlast;
    int errornum;
    std::string errormsg;
    bool operator==(const StoredRow&) const = default;
    friend void PrintTo(const StoredRow& r, std::ostream* os)
    {
        *os << "{" << r.id << "," << r.key << ",status " << r.status << ",actlast " << r.actlast << ","
            << r.errornum << ",'" << r.errormsg << "'}";
    }
};

// Rows of Download or Upload in id order, read from any connection.
inline std::vector<StoredRow> StoredRows(SQLiteWrap& db, const std::string& table)
{
    // Column 1 holds pathhash for the Upload table and fullpath for any other table name.
    const std::string keyColumn = table == "Upload" ? "pathhash" : "fullpath";
    SQLiteRecordSet rs;
    std::vector<StoredRow> rows;
    if (db.Query("select id," + keyColumn + ",status,actlast,errornum,errormsg from " + table +
                     " order by id;",
                 rs)) {
        while (rs.NextRow()) {
            rows.push_back(
                {rs.GetInt64(0), rs.GetText(1), rs.GetInt(2), rs.GetInt64(3), rs.GetInt(4), rs.GetText(5)});
        }
    }
    return rows;
}

inline std::vector<std::string> Names(SQLiteWrap& db, const std::string& type)
{
    SQLiteRecordSet rs;
    std::vector<std::string> names;
    // The type is bound as a parameter, such as "table" or "index", and the names come back sorted
    // so they can be compared with a fixed vector.
    if (db.Query("select name from sqlite_master where type=? order by name;", {type}, rs)) {
        while (rs.NextRow()) {
            names.push_back(rs.GetText(0));
        }
    }
    return names;
}

} // namespace zym::testing
