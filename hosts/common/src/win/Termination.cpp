#include "TerminationState.h"

namespace hostending {

// Windows ends a console program with a control event, not these signals; the programs end as the system
// ends them there.
void EndCleanlyOnTermination() {}

}  // namespace hostending
