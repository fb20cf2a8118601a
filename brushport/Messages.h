#pragma once
// Every line the converter writes, as printf formats, in one place: progress goes to the standard output,
// faults (what could not be read or written, and why) to the standard error.

#include <iosfwd>
#include <string>

namespace abraxa {

/// Where the converter's lines go: progress to `out`, faults to `err`. Built from one stream, both go there
/// (tests read one transcript). Holds references: the streams outlive it.
struct Log {
    Log(std::ostream& both) : out(both), err(both) {}  // NOLINT: a stream is a log of its own
    Log(std::ostream& progress, std::ostream& faults) : out(progress), err(faults) {}
    std::ostream& out;
    std::ostream& err;
};

// Command line and folder walk
inline constexpr const char* kMsgBanner = "BRUSHPORT v%s\n";
inline constexpr const char* kVersionText = "1.7";
inline constexpr const char* kMsgUsage =
    "usage: brushport abr_folder [out_folder] [-i|-j]\n"
    "       brushport --help\n"
    "Converts every brush (.abr) and tool-preset (.tpl) file in abr_folder (or the one file named) into a\n"
    "folder of PNG tips and JSON settings under out_folder (default: the current folder).\n"
    "  -i, -j  white tips (the brush's colour tints them) in place of black ones; either gives the same "
    "tips\n"
    "Exit status: 0 when every brush file was read and converted; 1 when one was damaged, cut short, of\n"
    "an unknown format or could not be written (each is named, the run goes on); 255 for a bad command\n"
    "line, an out_folder that cannot be made or written or that another run holds, or an input that is\n"
    "neither a folder nor a readable brush file (a FIFO, a device).\n";
inline constexpr const char* kMsgUnknownOption = "unknown option '%s'\n";
inline constexpr const char* kMsgOptionBeforeFolders =
    "option '%s' stands where a folder goes: the options come third, after abr_folder and out_folder\n";
inline constexpr const char* kMsgSecondOptions =
    "option '%s' follows the options already given: give them in one argument, as -ij\n";
inline constexpr const char* kMsgNoBrushFiles = "no brush files (.abr, .tpl) in '%s'\n";
inline constexpr const char* kMsgNotRegularFile = "skipping '%s': %s\n";
inline constexpr const char* kMsgCannotCreateFolder = "Cannot create/open directory '%s': %s\n";
inline constexpr const char* kMsgCannotOpenInput = "Cannot open directory or file '%s': %s\n";
// The sentence that refuses a run the output folder another run holds, as the headless hosts word it.
inline constexpr const char* kOutputFolderWhat = "output folder";
inline constexpr const char* kOtherOutputFolder = "another out_folder";
inline constexpr const char* kCauseNotAFolder = "a file has that name";
inline constexpr const char* kCauseNotABrushFile =
    "it is no folder, and its name is not a brush file's (.abr, .tpl)";
inline constexpr const char* kMsgSharedFolder =
    "another brush file already went to '%s'; writing into '%s'\n";

// Reader
inline constexpr const char* kMsgCannotOpenFile = "could not find or open file '%s'\n";
inline constexpr const char* kMsgOpening = "opening file '%s'\n";
inline constexpr const char* kMsgUnsupportedFormat = "found unsupported ABR format %d.%d\n";
inline constexpr const char* kMsgUnsupportedFile = "found unsupported file format\n";
inline constexpr const char* kMsgNotBrushFile =
    "'%s' is not a brush (.abr) or tool-preset (.tpl) file: it begins with neither a brush file's version "
    "nor a tool preset's signature\n";
inline constexpr const char* kMsgUnsupportedBrush = "found unsupported brush type\n";
inline constexpr const char* kMsgCorrupted = "file is corrupted\n";
inline constexpr const char* kMsgTruncated =
    "file is corrupted: truncated ('%s' ends at byte %zu, before its records do)\n";
inline constexpr const char* kMsgOutOfMemory = "not enough memory to read the file\n";
inline constexpr const char* kMsgSectionedTip = "found brush #%d with dimensions %dx%d and name %s\n";
inline constexpr const char* kMsgPresetTip = "found brush with dimensions %dx%d and name %s\n";
inline constexpr const char* kMsgAbrSummary = "%s: ABR format %d.%d with %d brush%s\n";
inline constexpr const char* kMsgTplSummary = "%s: TPL with %d brush%s\n";

// Writer
inline constexpr const char* kMsgError = "ERROR %d\n";
/// Why a brush file gave no brush, with the reader's code on the same line.
inline constexpr const char* kMsgCauseAndError = "%s (ERROR %d)\n";
inline constexpr const char* kMsgNoSettings = "'%s' holds no brush settings";
inline constexpr const char* kMsgPngEncoder = "PNG encoder error %u: %s\n";
inline constexpr const char* kMsgSaving = "saving brush #%d to file '%s.json'\n";
inline constexpr const char* kMsgCannotCreateFile = "could not create file '%s': %s\n";
inline constexpr const char* kMsgCannotWriteFile = "could not write file '%s' in full: %s\n";
inline constexpr const char* kMsgOutOfMemoryConverting = "not enough memory to convert '%s'\n";

// Reverse direction
inline constexpr const char* kMsgPngDecoder = "cannot read '%s': it %s\n";
inline constexpr const char* kMsgCreating = "creating file '%s'\n";
inline constexpr const char* kMsgWritingTip = "writing brush #%d\n";

/// Writes one progress message, printf-formatted, to `log.out`.
void LogFormat(const Log& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Writes one fault, printf-formatted, to `log.err`.
void LogError(const Log& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// The message as text.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace abraxa
