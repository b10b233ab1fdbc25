#include "topics/keyword_collation.h"

#include <QCollator>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/codepage.h"

namespace topics {

namespace {

// The collator with the sort keys of the keywords it has met: filing a keyword
// compares it with a dozen others, each of them met many times before.
class TKeywordCollator {
public:
    explicit TKeywordCollator(const QLocale& locale) : collator_(locale) {
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
        collator_.setNumericMode(false);
    }
    int Compare(std::string_view a, std::string_view b) {
        if (keys_.size() > kMaxKeys) keys_.clear();
        return Key(a).compare(Key(b));
    }

private:
    static constexpr size_t kMaxKeys = 1 << 16;

    const QCollatorSortKey& Key(std::string_view keyword) {
        auto at = keys_.find(std::string(keyword));
        if (at == keys_.end()) {
            // Folded first, so that the keywords the lookup takes for one (the code
            // page's letter cases) are equal here in every locale, also where the
            // collation's own case rules differ (a dotless i).
            at = keys_.emplace(std::string(keyword), collator_.sortKey(platform::FromCodePage(keyword).toLower())).first;
        }
        return at->second;
    }

    QCollator collator_;
    std::unordered_map<std::string, QCollatorSortKey> keys_;
};

}  // namespace

TKeywordOrder KeywordOrderFor(const QLocale& locale) {
    auto collator = std::make_shared<TKeywordCollator>(locale);
    return [collator](std::string_view a, std::string_view b) { return collator->Compare(a, b); };
}

// The system locale answers with the locale its settings give for sorting (LC_COLLATE).
TKeywordOrder UserKeywordOrder() { return KeywordOrderFor(QLocale().collation()); }

}  // namespace topics
