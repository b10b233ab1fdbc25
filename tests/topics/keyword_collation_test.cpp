#include "topics/keyword_collation.h"

#include <gtest/gtest.h>

#include <QCollator>

#include <string>
#include <vector>

namespace topics {
namespace {

class NoTopics : public TKeywordTopicSource {
public:
    TTopicNode* FindNodeByName(const std::string&) override { return nullptr; }
    uint32_t GetNodeRecNum(const TTopicNode*) const override { return 0; }
    std::string GetTopicNameByRecNum(uint32_t) override { return {}; }
    bool ObjectExists(uint32_t) override { return false; }
};

// Keywords that the lookup takes for one (the code page's letter cases) are filed
// as one in every locale, also where the locale's own case rules differ: in
// Turkish the capital of "i" is not "I".
TEST(KeywordCollation, CaseVariantsStayOneKeywordInEveryLocale) {
    for (const char* name : {"C", "de_DE", "tr_TR"}) {
        SCOPED_TRACE(name);
        TVTKeywordsList list(KeywordOrderFor(QLocale(QString::fromLatin1(name))));
        NoTopics topics;
        const std::vector<std::string> words = {"kiwi", "Istanbul", "\xE9t\xE9", "apple", "KIWI",
                                                "ISTANBUL", "\xC9T\xC9", "APPLE", "kIwI", "istanbul"};
        for (const std::string& w : words) list.AddKeyword(topics, w, "");
        EXPECT_EQ(list.Tree().TopCount(), 4u);
        for (const std::string& w : words) {
            TTopicNode* found = list.FindKeyword(w);
            ASSERT_NE(found, nullptr) << w;
            EXPECT_EQ(list.CompareKeywords(found->keyword, w), 0) << w;
        }
    }
}

// Case is not counted and digits are not read as numbers.
TEST(KeywordCollation, CaseIgnoredAndDigitsOneByOne) {
    const QLocale german(QString::fromLatin1("de_DE"));
    if (QCollator(german).compare(QString("a"), QString("B")) >= 0)
        GTEST_SKIP() << "this machine's Qt has no collation for de_DE";
    const TKeywordOrder order = KeywordOrderFor(german);
    EXPECT_EQ(order("ZEBRA", "zebra"), 0);
    EXPECT_LT(order("Zappa", "ZEBRA"), 0);
    EXPECT_LT(order("Item10", "Item9"), 0);
    EXPECT_LT(order("\xC4pfel", "Birne"), 0);
    EXPECT_LT(order("\xD6l", "Ost"), 0);
}

}  // namespace
}  // namespace topics
