// Marks the functions a plug-in module exports; everything else stays inside the module.
#pragma once

#ifdef _WIN32
#define OX_EXPORT extern "C" __declspec(dllexport)
#else
#define OX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
