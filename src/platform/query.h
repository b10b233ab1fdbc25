#pragma once
// The query matcher of the search page: words, phrases in double quotes, the
// operators AND, OR and NEAR (any letter case, no parentheses), the wildcards "?"
// (one character) and "*" (any run), whole words and letter case on demand.
//
//   query := and (OR and)*      and := near (AND near)*
//   near  := term (NEAR term)*  term := word | "phrase"
//
// Texts and queries are UTF-16; positions count UTF-16 units, so they agree with
// the rich-edit positions of the same text. Letter case is folded one unit at a
// time, so a match has the length of the text it covers. A wildcard never matches
// a blank or a line break: it stays inside its word. A phrase's blanks match any
// run of blanks and line breaks. Each term runs as a small automaton over the text,
// in time proportional to the text's length times the term's length (no
// backtracking), and a match is never empty.
#include <QString>
#include <QStringView>
#include <vector>

namespace platform {

// NEAR: at most this many words between its two sides, in either order.
inline constexpr int NearestLength = 10;
// Longer queries are refused (TQueryError::TooLong).
inline constexpr int MaxQueryLength = 4096;

enum class TQueryError {
    None,
    Empty,            // nothing but blanks
    TooLong,          // more than MaxQueryLength characters
    UnclosedQuote,    // a phrase without its closing quote
    EmptyPhrase,      // "" or a phrase of blanks
    MissingOperator,  // two terms in a row
    MisplacedOperator // an operator first, last or right after another
};

struct TQueryToken {
    enum class Kind { Word, Phrase, And, Or, Near };
    Kind kind = Kind::Word;
    QString text;  // a word as written; a phrase without its quotes
    bool IsOperator() const { return kind == Kind::And || kind == Kind::Or || kind == Kind::Near; }
    // The token as it would be written in a query.
    QString Written() const;
};

// Splits a query into words, phrases and operators. Refuses an unclosed quote
// and an empty phrase (error set, tokens up to the fault returned).
std::vector<TQueryToken> TokenizeQuery(const QString& query, TQueryError* error = nullptr);

// One match of a term: where it starts (1-based) and how many characters it covers.
struct TQueryOccurrence {
    int position = 0;
    int length = 0;
    // The matched text itself, taken from the text that was searched.
    QString MatchedText(QStringView text) const { return text.mid(position - 1, length).toString(); }
};

// The matches of one term of the query, leftmost-longest and without overlap, in
// text order.
struct TQueryTermOccurrences {
    QString term;  // as written in the query (a phrase without its quotes)
    std::vector<TQueryOccurrence> occurrences;
};

class TQueryMatcher {
public:
    TQueryMatcher();
    ~TQueryMatcher();
    TQueryMatcher(const TQueryMatcher&);
    TQueryMatcher& operator=(const TQueryMatcher&);

    bool MatchCase = false;
    bool WholeWordsOnly = false;

    // Parses the query; answers whether it is well formed. An ill-formed template
    // matches nothing.
    bool SetTemplate(const QString& query);
    const QString& Template() const { return template_; }
    bool IsValid() const { return error_ == TQueryError::None; }
    TQueryError Error() const { return error_; }

    // Whether the text satisfies the query.
    bool Match(QStringView text) const;
    // Every term that occurs in the text with its matches, terms in query order
    // (a term written twice is listed once); empty when none occurs.
    std::vector<TQueryTermOccurrences> Occurrences(QStringView text) const;

private:
    struct Term;
    struct Group;  // a NEAR chain
    bool TermOccurs(const Term& term, QStringView text) const;
    std::vector<TQueryOccurrence> FindAll(const Term& term, QStringView text) const;
    bool ChainHolds(const Group& group, QStringView text) const;

    QString template_;
    TQueryError error_ = TQueryError::Empty;
    std::vector<Term> terms_;  // distinct terms in query order
    // OR of ANDs of NEAR chains; a chain lists indexes into terms_.
    std::vector<std::vector<Group>> ors_;
};

}  // namespace platform
