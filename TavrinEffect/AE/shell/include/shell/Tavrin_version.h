// The effect's identity as the host and the about box show it.
#pragma once

#include "ae/AE_Types.h"

constexpr const char* kEffectName = "Daubrix";
constexpr A_u_long kProductVersionMajor = 2;
constexpr A_u_long kProductVersionMinor = 1;
constexpr A_u_long kProductVersionPatch = 2;
constexpr const char* kBuildStamp = "20190102_175146";
constexpr const char* kAboutSentence = "This plug-in is awesome. It excerts awesomeness onto your footage.";

/// The version declared to the host: 2.1, bug-fix 0, stage 2, build 2.
constexpr A_u_long kEffectVersion = PF_VERSION(2, 1, 0, 2, 2);
static_assert(kEffectVersion == 0x108402, "the registration resource carries the same value");
