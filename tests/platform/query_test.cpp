/*
 * Tests TQueryMatcher and TokenizeQuery: how a search template of words, wildcards, quoted phrases
 * and the operators and, or and near is parsed; which templates are refused, with which
 * TQueryError; and which occurrences Match and Occurrences report for a text. Occurrences are
 * grouped per term, in the order the terms appear in the template, each with a 1-based position
 * counted in UTF-16 units. Describe flattens them to one string so a table row can state them in
 * full.
 */
#include "platform/query.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace platform;

namespace {

// "term|position|matched text" for every occurrence, terms in the matcher's order.
std::string Describe(const std::vector<TQueryTermOccurrences>& found, const QString& text) {
    // The position and the matched text both come from each occurrence, so an expected string
    // checks both where a match starts and how far it reaches.
    QStringList parts;
    for (const auto& term : found)
        for (const auto& o : term.occurrences)
            parts << term.term + u'|' + QString::number(o.position) + u'|' + o.MatchedText(text);
    return parts.join(", ").toStdString();
}

// Builds "w1 w2 ... wN", so the near cases can put exactly N words between two terms.
QString Words(int count) {
    QStringList w;
    for (int i = 1; i <= count; ++i) w << QStringLiteral("w%1").arg(i);
    return w.join(u' ');
}

struct MatchCase {
    const char* name;
    QString query;
    QString text;
    bool matchCase;
    bool wholeWords;
    bool matches;
    std::string occurrences;  // Describe() of the occurrences
};

// Lets gtest print a row by its name instead of dumping its fields.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class QueryMatchTest : public testing::TestWithParam<MatchCase> {};

// Occurrences are listed even when Match is false; for "apple and pie" on "apple tart" the apple
// that was found still appears.
TEST_P(QueryMatchTest, MatchesAndListsOccurrences) {
    const MatchCase& c = GetParam();
    TQueryMatcher m;
    m.MatchCase = c.matchCase;
    m.WholeWordsOnly = c.wholeWords;
    ASSERT_TRUE(m.SetTemplate(c.query));
    EXPECT_EQ(m.Match(c.text), c.matches);
    EXPECT_EQ(Describe(m.Occurrences(c.text), c.text), c.occurrences);
}

// NearestLength words between the terms still counts as near, and one more word breaks it, in
// either order. The second term's expected position is size minus 2 for a trailing "pie" and size
// minus 4 for a trailing "apple".
const QString kNear10 = "apple " + Words(NearestLength) + " pie";
const QString kNear11 = "apple " + Words(NearestLength + 1) + " pie";
const QString kNear10Rev = "pie " + Words(NearestLength) + " apple";
const QString kNear11Rev = "pie " + Words(NearestLength + 1) + " apple";

// The table fixes precedence: or binds loosest, then and, then near. So "a or b and c" means a or
// (b and c), and "x and y near z" means x and (y near z). Letters, digits and underscore join into
// words, while punctuation bounds them. Stars stay within one word. Matches are leftmost and
// longest and never overlap, so "aa" in "aaaaa" is found at 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryMatchTest,
    testing::Values(
        MatchCase{"part_of_a_word", "pie", "apple pies", false, false, true, "pie|7|pie"},
        MatchCase{"whole_words_refuse_part", "pie", "apple pies", false, true, false, ""},
        MatchCase{"whole_words_bounded_by_punctuation", "pie", "apple-pie.", false, true, true, "pie|7|pie"},
        MatchCase{"whole_words_digits_and_underscore_join", "pie", "pie_2 pie2 2pie", false, true, false, ""},
        MatchCase{"case_folded", "APPLE", "an apple", false, false, true, "APPLE|4|apple"},
        MatchCase{"case_kept", "APPLE", "an apple", true, false, false, ""},
        MatchCase{"case_kept_exact", "APPLE", "an apple, an APPLE", true, false, true, "APPLE|14|APPLE"},
        MatchCase{"case_and_whole_words", "Pie", "pies Pie pie", true, true, true, "Pie|6|Pie"},
        MatchCase{"accented_letters_fold", QString::fromUtf8("\u00c9T\u00c9"), QString::fromUtf8("l'\u00e9t\u00e9"), false,
                  true, true, QString::fromUtf8("\u00c9T\u00c9|3|\u00e9t\u00e9").toStdString()},
        MatchCase{"star_takes_the_rest_of_the_word", "app*", "apples", false, false, true, "app*|1|apples"},
        MatchCase{"star_whole_words", "app*", "an apples tree", false, true, true, "app*|4|apples"},
        MatchCase{"star_never_crosses_a_blank", "a*c", "ab c", false, false, false, ""},
        MatchCase{"star_never_crosses_a_line_break", "a*c", "ab\r\nc", false, false, false, ""},
        MatchCase{"question_mark_one_character", "a?c", "abc a c axc ac", false, false, true, "a?c|1|abc, a?c|9|axc"},
        MatchCase{"lone_star_is_each_word", "*", "one two\r\nthree", false, false, true,
                  "*|1|one, *|5|two, *|10|three"},
        MatchCase{"lone_star_never_empty", "*", " \r\n ", false, false, false, ""},
        MatchCase{"stars_without_backtracking", "a*a*a*a*a*b", "aaaaaaaaab aaaa", false, false, true,
                  "a*a*a*a*a*b|1|aaaaaaaaab"},
        MatchCase{"stars_without_a_match", "a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false, false, false, ""},
        MatchCase{"leftmost_longest_without_overlap", "aa", "aaaaa", false, false, true, "aa|1|aa, aa|3|aa"},
        MatchCase{"phrase", "\"apple pie\"", "an apple pie", false, false, true, "apple pie|4|apple pie"},
        MatchCase{"phrase_across_a_line_break", "\"apple pie\"", "an apple\r\npie", false, false, true,
                  "apple pie|4|apple\r\npie"},
        MatchCase{"phrase_across_two_blanks", "\"apple pie\"", "apple  pie", false, false, true,
                  "apple pie|1|apple  pie"},
        MatchCase{"phrase_needs_its_blank", "\"apple pie\"", "applepie", false, false, false, ""},
        MatchCase{"phrase_operator_words_are_text", "\"a or b\"", "x a or b", false, false, true, "a or b|3|a or b"},
        MatchCase{"and_needs_both", "apple and pie", "apple tart", false, false, false, "apple|1|apple"},
        MatchCase{"and_lists_both_in_query_order", "pie and apple", "apple pie", false, false, true,
                  "pie|7|pie, apple|1|apple"},
        MatchCase{"or_needs_one", "plum or pie", "apple pie", false, false, true, "pie|7|pie"},
        MatchCase{"near_at_nearest_length", "apple near pie", kNear10, false, false, true,
                  ("apple|1|apple, pie|" + QString::number(kNear10.size() - 2) + "|pie").toStdString()},
        MatchCase{"near_one_word_more", "apple near pie", kNear11, false, false, false,
                  ("apple|1|apple, pie|" + QString::number(kNear11.size() - 2) + "|pie").toStdString()},
        MatchCase{"near_at_nearest_length_reversed", "apple near pie", kNear10Rev, false, false, true,
                  ("apple|" + QString::number(kNear10Rev.size() - 4) + "|apple, pie|1|pie").toStdString()},
        MatchCase{"near_one_word_more_reversed", "apple near pie", kNear11Rev, false, false, false,
                  ("apple|" + QString::number(kNear11Rev.size() - 4) + "|apple, pie|1|pie").toStdString()},
        MatchCase{"near_chain_each_pair", "a near b near c", "a " + Words(NearestLength) + " b c", false, true, true,
                  ("a|1|a, b|" + QString::number(2 + Words(NearestLength).size() + 2) + "|b, c|" +
                   QString::number(2 + Words(NearestLength).size() + 4) + "|c")
                      .toStdString()},
        MatchCase{"or_below_and_a", "a or b and c", "a", false, true, true, "a|1|a"},
        MatchCase{"or_below_and_b", "a or b and c", "b", false, true, false, "b|1|b"},
        MatchCase{"or_below_and_bc", "a or b and c", "c b", false, true, true, "b|3|b, c|1|c"},
        MatchCase{"and_below_near", "x and y near z", "x y " + Words(NearestLength + 1) + " z", false, true, false,
                  ("x|1|x, y|3|y, z|" + QString::number(5 + Words(NearestLength + 1).size() + 1) + "|z").toStdString()},
        MatchCase{"and_below_near_holds", "x and y near z", "y z x", false, true, true, "x|5|x, y|1|y, z|3|z"},
        MatchCase{"operators_in_any_case", "plum OR apple AnD tart Or pie nEaR an", "an apple pie", false, true, true,
                  "apple|4|apple, pie|10|pie, an|1|an"},
        MatchCase{"a_term_written_twice_is_listed_once", "pie or pie", "pie", false, false, true, "pie|1|pie"},
        MatchCase{"positions_count_utf16_units", "apple", QString::fromUtf8("\u20ac\U0001F600 apple"), false, true,
                  true, "apple|5|apple"}));

// A refused template leaves the matcher matching nothing, even the template text itself.
struct RefusalCase {
    const char* name;
    QString query;
    TQueryError error;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class QueryRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(QueryRefusalTest, RefusesAndMatchesNothing) {
    const RefusalCase& c = GetParam();
    TQueryMatcher m;
    EXPECT_FALSE(m.SetTemplate(c.query));
    EXPECT_EQ(m.Error(), c.error);
    EXPECT_FALSE(m.Match(c.query));
    EXPECT_TRUE(m.Occurrences(c.query).empty());
}

// The following are each refused with their own error: two terms with no operator between them, an
// operator at either end or next to another, an unclosed quote, an empty phrase or one of only
// blanks, and a template one character past MaxQueryLength.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryRefusalTest,
    testing::Values(RefusalCase{"empty", "", TQueryError::Empty}, RefusalCase{"blanks", " \t ", TQueryError::Empty},
                    RefusalCase{"two_terms", "apple pie", TQueryError::MissingOperator},
                    RefusalCase{"phrase_then_word", "\"apple pie\" cake", TQueryError::MissingOperator},
                    RefusalCase{"operator_first", "and apple", TQueryError::MisplacedOperator},
                    RefusalCase{"operator_last", "apple NEAR", TQueryError::MisplacedOperator},
                    RefusalCase{"operators_in_a_row", "apple and or pie", TQueryError::MisplacedOperator},
                    RefusalCase{"operator_alone", "Or", TQueryError::MisplacedOperator},
                    RefusalCase{"unclosed_quote", "apple and \"pie", TQueryError::UnclosedQuote},
                    RefusalCase{"empty_phrase", "\"\"", TQueryError::EmptyPhrase},
                    RefusalCase{"blank_phrase", "apple or \"  \"", TQueryError::EmptyPhrase},
                    RefusalCase{"too_long", QString(MaxQueryLength + 1, u'a'), TQueryError::TooLong}));

// A template of exactly MaxQueryLength characters is accepted, and it matches inside a longer run
// of the same letter.
TEST(Query, TheLongestQueryAllowedIsAccepted) {
    TQueryMatcher m;
    EXPECT_TRUE(m.SetTemplate(QString(MaxQueryLength, u'a')));
    EXPECT_TRUE(m.Match(QString(MaxQueryLength + 3, u'a')));
}

// A phrase token keeps its inner blanks and its quotes in Written(), while text holds only the
// content ("d"). Operator words are recognized in any case and keep their original spelling.
TEST(Query, TokensKeepPhrasesWholeAndNameOperators) {
    TQueryError error = TQueryError::Empty;
    const auto tokens = TokenizeQuery("\"a or  b\" c NeAr\t\"d\"", &error);
    EXPECT_EQ(error, TQueryError::None);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].kind, TQueryToken::Kind::Phrase);
    EXPECT_EQ(tokens[0].Written(), "\"a or  b\"");
    EXPECT_EQ(tokens[1].kind, TQueryToken::Kind::Word);
    EXPECT_EQ(tokens[2].kind, TQueryToken::Kind::Near);
    EXPECT_EQ(tokens[2].Written(), "NeAr");
    EXPECT_EQ(tokens[3].text, "d");
}

// MatchCase is read at match time, so changing it after parsing changes the result. After a
// refused template, Match gives false here, and Template returns the last template that was
// accepted.
TEST(Query, ATemplateCanBeReplacedAndOptionsChangeAfterParsing) {
    TQueryMatcher m;
    ASSERT_TRUE(m.SetTemplate("Pie"));
    EXPECT_TRUE(m.Match(u"a pie"));
    m.MatchCase = true;
    EXPECT_FALSE(m.Match(u"a pie"));
    EXPECT_FALSE(m.SetTemplate("pie and"));
    EXPECT_FALSE(m.Match(u"a pie"));
    ASSERT_TRUE(m.SetTemplate("tart"));
    EXPECT_TRUE(m.Match(u"tart"));
    EXPECT_EQ(m.Template(), "tart");
}

}  // namespace
