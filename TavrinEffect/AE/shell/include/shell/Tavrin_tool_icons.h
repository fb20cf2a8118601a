#pragma once

#include "shell/TavrinGlobalData.h"

/// Fills `toolIcons` of the global data from the Resources folder beside the plug-in. A missing or
/// unreadable icon file leaves an empty image in its slot (drawn as nothing), never an error.
void LoadToolIcons(my_global_data& data);
