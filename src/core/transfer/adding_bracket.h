#pragma once
// What a queueing operation needs of the transfer manager it feeds: while rows are being
// inserted the manager's scheduler must not start any of them (its fill pass would commit the
// queueing transaction half-way), and once the rows are in it must wake at once.
#include "store/transfer_row.h"

#include <vector>

namespace zym {

class AddingBracket
{
public:
    virtual ~AddingBracket() = default;
    virtual void BeginAdding() = 0;
    // Also wakes the manager's scheduler.
    virtual void EndAdding() = 0;
    // Rows of unfinished multipart uploads that the queueing put back to their start (the file
    // queued again): nothing resumes those uploads any more, so the manager removes their
    // part-info files and has them aborted on the service. Called inside the queueing's
    // transaction, before its commit (a kill in between leaves no part-info file that no row
    // names): it must not wait for the service.
    virtual void UploadsReplaced(const std::vector<TransferRow>& rows) {}
};

// Holds the bracket open for one scope, so every way out of a queueing operation closes it.
class AddingScope
{
public:
    explicit AddingScope(AddingBracket& bracket) : bracket_(bracket) { bracket_.BeginAdding(); }
    ~AddingScope() { bracket_.EndAdding(); }
    AddingScope(const AddingScope&) = delete;
    AddingScope& operator=(const AddingScope&) = delete;

private:
    AddingBracket& bracket_;
};

} // namespace zym
