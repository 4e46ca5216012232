#pragma once
// The transfer engine's adding bracket: its schedulers wait while a queueing operation adds rows.
#include "transfer/adding_bracket.h"
#include "transfer/transfer_engine.h"

namespace zym {

class EngineBracket : public AddingBracket
{
public:
    explicit EngineBracket(CTransferEngine& engine) : engine_(engine) {}
    void BeginAdding() override { engine_.BeginAdding(); }
    void EndAdding() override { engine_.EndAdding(); }
    void UploadsReplaced(const std::vector<TransferRow>& rows) override { engine_.UploadsReplaced(rows); }

private:
    CTransferEngine& engine_;
};

} // namespace zym
