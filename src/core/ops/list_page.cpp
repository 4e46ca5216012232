/*
 * Reads one page of the Download or Upload table from the queue database, takes the live offset,
 * speed and completing flag from the task manager for rows whose transfer is running, and renders
 * the rows with the statistics into the list text.
 */
#include "ops/list_page.h"

#include "store/trans_database.h"
#include "transfer/task_manager.h"
#include "transfer/transfer_engine.h"

namespace zym {

std::string ListPage(TransferKind kind, std::string_view text, CTransDatabase& database,
                     CTaskManagerBase& manager, const TransferStatistics& stats)
{
    const PageRange range = ParsePageRange(text);
    std::vector<TransferRow> rows;
    const bool listed = kind == TransferKind::Download
                            ? database.ListDownloads(range.count, range.start, rows)
                            : database.ListUploads(range.count, range.start, rows);
    // A failed read still answers a list, an empty one, rather than an error.
    if (!listed) {
        rows.clear();
    }
    for (TransferRow& row : rows) {
        row.speed = 0;
        if (row.status == kStatusRunning) {
            // A live offset of 0 keeps the offset stored in the row.
            if (const std::int64_t live = manager.LiveOffset(row.bucket, row.object); live != 0) {
                row.offset = live;
            }
            row.speed = manager.LiveSpeed(row.bucket, row.object);
            row.completing = manager.LiveCompleting(row.bucket, row.object);
        }
    }
    return ProgressList(kind, stats, rows);
}

} // namespace zym
