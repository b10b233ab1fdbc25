#include "topics/keyword_collation.h"

#include <QCollator>

#include <memory>

#include "platform/codepage.h"

namespace topics {

TKeywordOrder KeywordOrderFor(const QLocale& locale) {
    auto collator = std::make_shared<QCollator>(locale);
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    collator->setNumericMode(false);
    // Folded first, so that the keywords the lookup takes for one (the code page's
    // letter cases) are equal here in every locale, also where the collation's own
    // case rules differ (a dotless i).
    return [collator](std::string_view a, std::string_view b) {
        return collator->compare(platform::FromCodePage(a).toLower(), platform::FromCodePage(b).toLower());
    };
}

TKeywordOrder UserKeywordOrder() { return KeywordOrderFor(QLocale()); }

}  // namespace topics
