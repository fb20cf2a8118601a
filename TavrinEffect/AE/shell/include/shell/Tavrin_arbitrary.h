// The host's callbacks for the arbitrary-data parameters, routed to the handler object registered as
// the parameter's refconPV (HandleArbitrary of the maker's library).
#pragma once

#include "foundation/OXLD_AE_Arb_Handler.h"
