#pragma once
// One manager's adding bracket on the transfer engine: its scheduler waits while a queueing
// operation adds rows of that kind.
#include "transfer/adding_bracket.h"
#include "transfer/transfer_engine.h"

namespace zym {

class EngineBracket : public AddingBracket
{
public:
    EngineBracket(CTransferEngine& engine, TransferKind kind) : engine_(engine), kind_(kind) {}
    void BeginAdding() override { engine_.BeginAdding(kind_); }
    void EndAdding() override { engine_.EndAdding(kind_); }
    void UploadsReplaced(const std::vector<TransferRow>& rows) override { engine_.UploadsReplaced(rows); }

private:
    CTransferEngine& engine_;
    TransferKind kind_;
};

} // namespace zym
