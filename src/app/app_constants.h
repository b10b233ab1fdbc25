/*
 * Holds the program-wide names, file extensions, viewer defaults and message texts as compile-time
 * constants shared by the viewer's modules.
 */
#pragma once
// The viewer's shared names and constants.

namespace app {

inline constexpr const char* ApplicationTitle = "Tessaly";
inline constexpr const char* MainFormCaption = "Tessaly for Varnook";
inline constexpr const char* CompanyFolderName = "Corvelle";
inline constexpr const char* ProductFolderName = "Tessaly";
inline constexpr const char* ProgramCode = "impvkd";
// The maker's web host: the update check and the download page.
inline constexpr const char* MakerHost = "www.corvelle.example";
inline constexpr const char* HelpDocumentName = "Tessaly Help.varnook";

inline constexpr const char* DocumentExt = ".varnook";
inline constexpr const char* HelpDocumentExt = ".vkhelp";
inline constexpr const char* OldDocumentExt = ".vkn";
inline constexpr const char* DefaultViewerFontName = "Segoe UI";
inline constexpr int DefaultViewerFontSize = 10;
// A topic name with this prefix is a jump topic. command_state appends JUMPVKN, JUMPFILE or
// JUMPTXT to it and tests the result case-insensitively to find link topics.
inline constexpr const char* JumpTopicPrefix = "~~";
inline constexpr double DefaultListWidthRatio = 0.6;
inline constexpr bool DefaultAutoExpand = true;
inline constexpr double DefaultPrintMarginInches = 0.5;

// The command line puts the document argument and ": " in front of this text when that argument is
// empty or is not a regular file.
inline constexpr const char* SFileNotExist = "Can't open file. The file does not exist.";
inline constexpr const char* SJumpFileNotExist = "JumpFile error: File does not exist!";
inline constexpr const char* SJumpFileNoAssociation =
    "JumpFile error: No application is associated with this file extension!";
// Holds a %d placeholder, so it must be formatted with an int before it is shown.
inline constexpr const char* SJumpFileShellError = "JumpFile error: %d on shell execute!";
inline constexpr const char* SJumpTargetMissing = "Jump error: The target topic doesn't exist!";
// The command line's topic number that is not a decimal integer.
inline constexpr const char* STopicNumberInvalid = "The topic number on the command line is not a number.";

}  // namespace app
