/*
 * Unpacks a command call into the arbitrary-parameter handler, handing its extra pointer over as
 * the arbitrary block.
 */
#include "shell/Tavrin_arbitrary.h"
#include "shell/Tavrin_commands.h"

PF_Err HandleArbitraryCallback(CommandCall& call) {
    return HandleArbitrary(call.in_data, call.out_data, call.params, call.output,
                           static_cast<PF_ArbParamsExtra*>(call.extra));
}
