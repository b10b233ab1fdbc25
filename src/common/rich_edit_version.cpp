/*
 * Decides and reports the rich-edit version number. The pure functions map library version texts
 * to numbers. LoadRichEditLibrary feeds them a fixed "10.0" as though the newest library had
 * loaded, which stores 7 and that product text in the module's globals; RichEditVersion and
 * GetRichEditVersionText read those globals.
 */
#include "common/rich_edit_version.h"

#include <QtGlobal>
#include <cctype>

namespace common {
namespace {

int g_version = 1;
std::string g_productVersion;

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

int RichEditVersionFromNewestLibrary(const std::string& productVersion) {
    std::string text = productVersion;
    // A one-digit major version gets a leading zero so that byte comparison orders it: "6.3.9600"
    // becomes "06.3.9600", which is at least "06.2" and gives 7, and "9.1" becomes "09.1", which
    // also gives 7.
    if (text.find('.') == 1) text.insert(text.begin(), '0');
    // Ordinal byte comparison, as the version texts were compared.
    return (text.compare("06.2") >= 0 || text.compare("10.") >= 0) ? 7 : 5;
}

int RichEditVersionFromMiddleLibrary(const std::string& fileVersion) {
    if (StartsWithNoCase(fileVersion, "5.0")) return 2;
    if (StartsWithNoCase(fileVersion, "5.3")) return 3;
    return 4;
}

int ChooseRichEditVersion(bool newestLoaded, const std::string& newestProductVersion, bool middleLoaded,
                          const std::string& middleFileVersion) {
    if (newestLoaded) return RichEditVersionFromNewestLibrary(newestProductVersion);
    if (middleLoaded) return RichEditVersionFromMiddleLibrary(middleFileVersion);
    return 1;
}

void LoadRichEditLibrary() {
    // The engine here is always present and matches the newest library's behaviour.
    g_productVersion = "10.0";
    g_version = ChooseRichEditVersion(true, g_productVersion, false, {});
}

int RichEditVersion() { return g_version; }

QString GetRichEditVersionText() {
    // From 5 on, the product text and the Qt version are shown; below that, only the number.
    if (g_version >= 5)
        return QString::fromStdString(g_productVersion) + QStringLiteral(" (Qt rich text, ") +
               QString::fromLatin1(qVersion()) + QLatin1Char(')');
    return QString::number(g_version);
}

}  // namespace common
