#pragma once

#include "shell/TavrinGlobalData.h"

/// Fills `toolIcons` of the global data from the Resources folder beside the plug-in. A missing or
/// unreadable icon file leaves an empty image in its slot (drawn as nothing), never an error; with the
/// debug log on, the log names its file.
void LoadToolIcons(my_global_data& data);
