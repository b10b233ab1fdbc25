#pragma once
// The rich-edit version that the rest of the system tests as a lower bound:
// 1 the oldest library, 2 to 4 the middle one, 5 and 7 the newest (never 6).
// Here the engine is QTextDocument with our RTF reader and writer, which does what
// the newest library does, so the version in force is 7. The decision table of the
// original libraries is kept as pure functions for the places that compare texts.
#include <QString>
#include <string>

namespace common {

// Version from the newest library's product version text ("6.1.7601.17514" gives 5,
// "6.2.9200.16384", "7.5", "10.0.19041.1" give 7; an empty text gives 5).
int RichEditVersionFromNewestLibrary(const std::string& productVersion);
// Version from the middle library's file version text ("5.0..." 2, "5.3..." 3, else 4).
int RichEditVersionFromMiddleLibrary(const std::string& fileVersion);
// The choice made at start-up from what could be loaded.
int ChooseRichEditVersion(bool newestLoaded, const std::string& newestProductVersion, bool middleLoaded,
                          const std::string& middleFileVersion);

// Decides the version once; called by the first control when nobody did before.
void LoadRichEditLibrary();
// The version in force (1 until decided).
int RichEditVersion();
// Text for the about box.
QString GetRichEditVersionText();

}  // namespace common
