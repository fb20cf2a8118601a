// The plug-in's kind, as its PiPL resource declares it to the host. A real plug-in carries the PiPL as a
// resource of its bundle or DLL; here each plug-in exports it as a four-character text the host reads
// before it calls the entry point, so that it never calls a general plug-in's entry as an effect's.
#pragma once

/// The exported symbol holding the kind.
inline constexpr const char* kPiPLKindSymbol = "PiPLKind";
/// Kinds: an effect, and a general plug-in (the monitor, the import plug-ins).
inline constexpr const char kPiPLKindEffect[] = "eFKT";
inline constexpr const char kPiPLKindGeneral[] = "AEgp";
