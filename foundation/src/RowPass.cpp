/*
 * Runs a row function count times on one of three drivers: the host's iterate suite, an
 * OX_Multithread pool, or a plain loop. All calls of one pass share a single PassState. Each call
 * first polls for abort and skips its work once any error has been recorded. The pass returns the
 * first error other than cancel; when there is none, it returns cancel if anything aborted.
 */
#include "foundation/RowPass.h"

#include "ae/AEGP_RenderSuites.h"
#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OX_Multithread.h"

namespace {

// The state one pass shares between its calls: the first error and the abort flag.
struct PassState {
    // Both the item and the state must outlive every call of the pass; the state lives on the
    // stack of the function that drives the pass.
    const RowPassFunction* item;
    const PF_InData* in_data = nullptr;
    const std::atomic<bool>* externalAbort = nullptr;
    std::atomic<bool> aborted{false};
    std::atomic<PF_Err> firstError{PF_Err_NONE};

    // Every thread reads the external flag. Once aborted is set, nothing in this file clears it.
    bool PollAbort(int threadIndex) {
        if (externalAbort != nullptr && externalAbort->load(std::memory_order_relaxed)) {
            aborted.store(true, std::memory_order_relaxed);
        }
        // Only thread 0 asks the host: its abort check is not meant to be called from worker threads.
        if (threadIndex == 0 && in_data != nullptr && in_data->inter.abort != nullptr &&
            in_data->inter.abort(in_data->effect_ref) != PF_Err_NONE) {
            aborted.store(true, std::memory_order_relaxed);
        }
        return aborted.load(std::memory_order_relaxed);
    }

    // The compare-exchange succeeds only while no error is stored, so only the first error is kept
    // and later ones are dropped.
    void Record(PF_Err err) {
        PF_Err none = PF_Err_NONE;
        firstError.compare_exchange_strong(none, err);
    }

    PF_Err Run(int threadIndex, int index, int count) {
        if (PollAbort(threadIndex)) return PF_Interrupt_CANCEL;
        // After an error nothing more is worth doing; the error itself is what the pass returns.
        if (firstError.load(std::memory_order_relaxed) != PF_Err_NONE) return PF_Interrupt_CANCEL;
        // The item gets the abort flag so it can stop partway through its row.
        const PF_Err err = (*item)(RowPassCall{threadIndex, index, count, &aborted});
        if (err != PF_Err_NONE && err != PF_Interrupt_CANCEL) Record(err);
        // A cancel returned by the item stops the remaining calls but is not recorded as an error.
        if (err == PF_Interrupt_CANCEL) aborted.store(true, std::memory_order_relaxed);
        return err;
    }

    // A recorded error takes priority over cancellation.
    PF_Err Result() const {
        const PF_Err err = firstError.load();
        if (err != PF_Err_NONE) return err;
        return aborted.load() ? PF_Interrupt_CANCEL : PF_Err_NONE;
    }
};

PF_Err IterateCallback(void* refcon, A_long threadIndex, A_long index, A_long count) {
    return static_cast<PassState*>(refcon)->Run(threadIndex, index, count);
}

// The return value is dropped; errors reach the caller only through the state.
void PoolCallback(void* refcon, int threadIndex, int index, int count) {
    static_cast<PassState*>(refcon)->Run(threadIndex, index, count);
}

}  // namespace

PF_Err IterateRows(const SPBasicSuite* basic, const PF_InData* in_data, int count,
                   const RowPassFunction& item) {
    // in_data is passed so that thread 0 can poll the host's abort check.
    PassState state{&item, in_data};
    try {
        AEGP_SuiteHandler suites(basic);
        const AEGP_IterateSuite1& iterate = suites.Get<AEGP_IterateSuite1>();
        // The suites are acquired before the count check, so any int thrown while acquiring them
        // is returned even when count is zero.
        if (count <= 0) return PF_Err_NONE;
        const PF_Err hostErr = iterate.AEGP_IterateGeneric(count, &state, IterateCallback);
        const PF_Err err = state.Result();
        // The pass's own result takes priority over the host's return value.
        return err != PF_Err_NONE ? err : hostErr;
    } catch (int err) {
        return err;
    }
}

PF_Err ParallelRows(OX_Multithread& pool, int count, const RowPassFunction& item,
                    const std::atomic<bool>* externalAbort) {
    if (count <= 0) return PF_Err_NONE;
    PassState state{&item, nullptr, externalAbort};
    pool.SetTask(count, PoolCallback, &state);
    // Must finish before the function returns, because the pool holds the address of the stack
    // state.
    pool.WaitForCompletion();
    return state.Result();
}

PF_Err SerialRows(int count, const RowPassFunction& item, const std::atomic<bool>* externalAbort) {
    PassState state{&item, nullptr, externalAbort};
    for (int i = 0; i < count; ++i) {
        // Stops at the first call that returns anything other than success, including cancel.
        if (state.Run(0, i, count) != PF_Err_NONE) break;
    }
    return state.Result();
}

RowPassDriver IterateRowsDriver(const SPBasicSuite* basic, const PF_InData* in_data) {
    return [basic, in_data](int count, const RowPassFunction& item) {
        return IterateRows(basic, in_data, count, item);
    };
}

RowPassDriver ParallelRowsDriver(OX_Multithread& pool) {
    // Holds the pool by reference, so the driver must not outlive it, and it passes no external
    // abort flag.
    return [&pool](int count, const RowPassFunction& item) { return ParallelRows(pool, count, item); };
}
