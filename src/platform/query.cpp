/*
 * Compiles a search query into terms joined by NEAR, AND and OR, and tests texts against it.
 * TokenizeQuery splits the query into words, quoted phrases and operator words. SetTemplate checks
 * that terms and operators alternate, builds each distinct term once into terms_, and fills ors_:
 * OR alternatives, each a list of AND groups, each a NEAR chain of term indexes. A lone term only
 * needs to occur (TermOccurs, bit-parallel), while a chain needs Scan's occurrences close in word
 * counts.
 */
#include "platform/query.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace platform {

// ---------------------------------------------------------------- characters

namespace {

// ASCII blanks are the space and every control character below it; other UTF-16 units go by
// QChar::isSpace.
inline bool IsBlank(char16_t c) {
    if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r') || c < ' ';
    return QChar::isSpace(c);
}

// Folds one UTF-16 unit, ASCII by adding 32 to A-Z; a comparison is only case-blind when both
// sides pass through here.
inline char16_t Fold(char16_t c) {
    if (c < 128) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    return QChar::toCaseFolded(c);
}

// Letters, digits and "_" make words; a surrogate pair is judged as its character.
bool IsWordAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
    if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
        return QChar::isLetterOrNumber(QChar::surrogateToUcs4(text[i - 1].unicode(), c));
    return QChar::isLetterOrNumber(c);
}

// Operator words match in any letter case: "and", "AND" and "And" all give And.
bool IsOperatorWord(const QString& w, const char* op) {
    return w.compare(QLatin1String(op), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------- tokens

QString TQueryToken::Written() const { return kind == Kind::Phrase ? u'"' + text + u'"' : text; }

// Blanks separate tokens, a '"' opens a phrase that runs to the next '"', and anything else is a
// word. On UnclosedQuote or EmptyPhrase the tokens read so far are returned; error may be null.
std::vector<TQueryToken> TokenizeQuery(const QString& query, TQueryError* error) {
    std::vector<TQueryToken> tokens;
    if (error) *error = TQueryError::None;
    const qsizetype n = query.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = query[i].unicode();
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        TQueryToken t;
        if (c == '"') {
            const qsizetype close = query.indexOf(u'"', i + 1);
            if (close < 0) {
                if (error) *error = TQueryError::UnclosedQuote;
                return tokens;
            }
            t.kind = TQueryToken::Kind::Phrase;
            QStringView inner = QStringView(query).mid(i + 1, close - i - 1);
            // The phrase is trimmed of blanks at both ends; blanks inside stay and later match
            // runs of blanks.
            qsizetype a = 0, b = inner.size();
            while (a < b && IsBlank(inner[a].unicode())) ++a;
            while (b > a && IsBlank(inner[b - 1].unicode())) --b;
            if (a == b) {
                if (error) *error = TQueryError::EmptyPhrase;
                return tokens;
            }
            t.text = inner.mid(a, b - a).toString();
            i = close + 1;
        } else {
            // A word also stops at a quote, so foo"bar" gives word foo then phrase bar. Operator
            // words are only recognized here, so a quoted "and" is a term.
            qsizetype j = i;
            while (j < n && !IsBlank(query[j].unicode()) && query[j] != u'"') ++j;
            t.text = query.mid(i, j - i);
            if (IsOperatorWord(t.text, "and"))
                t.kind = TQueryToken::Kind::And;
            else if (IsOperatorWord(t.text, "or"))
                t.kind = TQueryToken::Kind::Or;
            else if (IsOperatorWord(t.text, "near"))
                t.kind = TQueryToken::Kind::Near;
            i = j;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// ---------------------------------------------------------------- terms

namespace {

// One step of a term's automaton. Stars and blank runs loop on themselves and may
// be skipped; the others consume exactly one character.
struct Elem {
    // Lit reads one character; Any reads one non-blank; Star reads zero or more non-blanks; Blank
    // reads one blank; BlankStar reads zero or more blanks. A star therefore never crosses a
    // blank.
    enum Kind : uint8_t { Lit, Any, Star, Blank, BlankStar } kind;
    char16_t ch;      // Lit: as written
    char16_t folded;  // Lit: folded
    bool Loops() const { return kind == Star || kind == BlankStar; }
};

}  // namespace

// State i means elems[0..i) have been read; state elems.size() accepts.
struct TQueryMatcher::Term {
    QString written;
    std::vector<Elem> elems;
    // closureEnd[i]: the states i..closureEnd[i] are reached from state i without
    // reading a character (over the loops that may be skipped).
    std::vector<int> closureEnd;
    bool allLiteral = true;  // no wildcard and no blank

    // Adjacent '*' collapse to one Star, and a run of blanks becomes Blank then BlankStar, one or
    // more blanks. Literals keep written and folded forms, so MatchCase can change without
    // rebuilding.
    explicit Term(const QString& text) : written(text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == '*') {
                if (elems.empty() || elems.back().kind != Elem::Star) elems.push_back({Elem::Star, 0, 0});
            } else if (c == '?') {
                elems.push_back({Elem::Any, 0, 0});
            } else if (IsBlank(c)) {
                if (elems.empty() || elems.back().kind != Elem::BlankStar) {
                    elems.push_back({Elem::Blank, 0, 0});
                    elems.push_back({Elem::BlankStar, 0, 0});
                }
            } else {
                elems.push_back({Elem::Lit, c, Fold(c)});
            }
        }
        const int m = static_cast<int>(elems.size());
        closureEnd.resize(size_t(m) + 1);
        // Built backwards so that each loop inherits the end of the state after it. Example:
        // "a**b" gives Lit, Star, Lit (m=3) and closureEnd {0, 2, 2, 3}, so after 'a' state 2 is
        // live too.
        for (int i = m; i >= 0; --i)
            closureEnd[size_t(i)] = (i < m && elems[size_t(i)].Loops()) ? closureEnd[size_t(i) + 1] : i;
        for (const Elem& e : elems) allLiteral = allLiteral && e.kind == Elem::Lit;
        // The accept state is bit m, so the word form needs m at most 63.
        if (m < 64) bits.Build(elems);
    }

    // The same automaton with its states as the bits of one word, for the question
    // whether the term occurs at all (no starts to track): a few word operations a
    // character. Terms of 64 steps or more use the general scan.
    struct Bits {
        bool usable = false;
        // init is state 0 plus the loops skippable from it; accept is the bit of state m.
        uint64_t init = 0, accept = 0;
        uint64_t any = 0, blank = 0, star = 0, blankStar = 0, loops = 0;
        int loopRun = 0;  // longest run of loops: closure steps
        // Literal masks by character: ASCII by direct index, others in a short list searched
        // linearly, with separate tables for written and folded forms.
        uint64_t asciiExact[128] = {}, asciiFolded[128] = {};
        std::vector<std::pair<char16_t, uint64_t>> otherExact, otherFolded;

        // Each pass moves the bits in loop states one state on; a run of k adjacent loops needs k
        // passes. Example: "x *y" gives Lit, Blank, BlankStar, Star, Lit with loopRun 2, and
        // Closure of bit 2 adds bits 3 and 4.
        uint64_t Closure(uint64_t x) const {
            for (int k = 0; k < loopRun; ++k) x |= (x & loops) << 1;
            return x;
        }
        static void AddLit(uint64_t* ascii, std::vector<std::pair<char16_t, uint64_t>>& other, char16_t c,
                           uint64_t bit) {
            if (c < 128) {
                ascii[c] |= bit;
                return;
            }
            for (auto& entry : other)
                if (entry.first == c) {
                    entry.second |= bit;
                    return;
                }
            other.push_back({c, bit});
        }
        uint64_t Lit(char16_t key, bool exact) const {
            if (key < 128) return (exact ? asciiExact : asciiFolded)[key];
            for (const auto& entry : exact ? otherExact : otherFolded)
                if (entry.first == key) return entry.second;
            return 0;
        }
        void Build(const std::vector<Elem>& elems) {
            const int m = static_cast<int>(elems.size());
            int run = 0;
            for (int i = 0; i < m; ++i) {
                const uint64_t bit = uint64_t(1) << i;
                const Elem& e = elems[size_t(i)];
                switch (e.kind) {
                case Elem::Lit:
                    AddLit(asciiExact, otherExact, e.ch, bit);
                    AddLit(asciiFolded, otherFolded, e.folded, bit);
                    break;
                case Elem::Any: any |= bit; break;
                case Elem::Blank: blank |= bit; break;
                case Elem::Star: star |= bit; break;
                case Elem::BlankStar: blankStar |= bit; break;
                }
                run = e.Loops() ? run + 1 : 0;
                loopRun = std::max(loopRun, run);
            }
            loops = star | blankStar;
            // Example: "*a" gives init with bits 0 and 1, so a match may begin at the 'a' itself.
            init = Closure(1);
            accept = uint64_t(1) << m;
            usable = true;
        }
    } bits;
};

struct TQueryMatcher::Group {
    std::vector<int> terms;  // NEAR chain, in query order
};

namespace {

// Runs a term's automaton over the text (a Pike machine: every state keeps the
// earliest start that reaches it, which is all a leftmost match needs) and reports
// its leftmost-longest matches without overlap, left to right. onMatch(start, end)
// answers false to stop. Work: the text's length times the term's states.
template <typename Term, typename OnMatch>
void Scan(const Term& term, QStringView text, bool matchCase, bool wholeWords, OnMatch&& onMatch) {
    const int m = static_cast<int>(term.elems.size());
    const int n = static_cast<int>(text.size());
    if (m == 0 || n == 0) return;
    constexpr int kNone = INT_MAX;
    // cur[s] holds the earliest start reaching state s, or kNone when s is dead. curList names the
    // live states, so clearing costs their count, not m.
    std::vector<int> cur(size_t(m) + 1, kNone), nxt(size_t(m) + 1, kNone);
    std::vector<int> curList, nxtList;
    curList.reserve(size_t(m) + 1);
    nxtList.reserve(size_t(m) + 1);
    // Enters the state and every state skippable after it, keeping the smaller start where a state
    // is reached twice.
    auto add = [&](std::vector<int>& at, std::vector<int>& list, int state, int start) {
        for (int s = state, last = term.closureEnd[size_t(state)]; s <= last; ++s) {
            int& slot = at[size_t(s)];
            if (slot == kNone) {
                slot = start;
                list.push_back(s);
            } else if (start < slot) {
                slot = start;
            }
        }
    };
    auto clear = [](std::vector<int>& at, std::vector<int>& list) {
        for (int s : list) at[size_t(s)] = kNone;
        list.clear();
    };
    const Elem first = term.elems.front();
    const bool firstIsLit = first.kind == Elem::Lit;
    if (term.allLiteral) {
        // Letters only: every match has the term's length, so leftmost-longest is
        // the first place that matches, and the search goes on after it.
        auto same = [&](char16_t c, const Elem& e) { return matchCase ? c == e.ch : Fold(c) == e.folded; };
        // After a match the search resumes at its end, so "aa" in "aaaa" gives 0-2 and 2-4. A
        // match refused for whole words moves on one character only.
        for (int p = 0; p + m <= n;) {
            if (!same(text[p].unicode(), first)) {
                ++p;
                continue;
            }
            int k = 1;
            while (k < m && same(text[p + k].unicode(), term.elems[size_t(k)])) ++k;
            if (k == m && (!wholeWords || ((p == 0 || !IsWordAt(text, p - 1)) && (p + m == n || !IsWordAt(text, p + m))))) {
                if (!onMatch(p, p + m)) return;
                p += m;
            } else {
                ++p;
            }
        }
        return;
    }
    // A thread starts only where the first step can read the character (Any refuses a blank). For
    // whole words, no word character may precede it.
    auto startsHere = [&](int p) {
        if (firstIsLit) {
            const char16_t c = text[p].unicode();
            if (matchCase ? c != first.ch : Fold(c) != first.folded) return false;
        } else if (first.kind == Elem::Any && IsBlank(text[p].unicode())) {
            return false;
        }
        return !wholeWords || p == 0 || !IsWordAt(text, p - 1);
    };

    int pos = 0;
    int candStart = -1, candEnd = -1;
    for (;;) {
        // New threads start only while no candidate is held, since a later start could not be
        // leftmost.
        if (candStart < 0 && pos < n) {
            if (curList.empty()) {
                // Nothing alive: go straight to the next place a match can start.
                while (pos < n && !startsHere(pos)) ++pos;
                if (pos < n) add(cur, curList, 0, pos);
            } else if (startsHere(pos)) {
                add(cur, curList, 0, pos);
            }
        }
        // With every thread dead or the text used up, the candidate is final. The states are
        // cleared and the scan resumes at its end.
        if (curList.empty() || pos >= n) {
            clear(cur, curList);
            if (candStart >= 0) {
                if (!onMatch(candStart, candEnd)) return;
                pos = candEnd;
                candStart = candEnd = -1;
                continue;
            }
            return;  // nothing alive and nothing can start: the text is done
        }
        const char16_t c = text[pos].unicode();
        const char16_t fc = matchCase ? c : Fold(c);
        const bool blank = IsBlank(c);
        for (int s : curList) {
            if (s == m) continue;
            const int start = cur[size_t(s)];
            if (candStart >= 0 && start > candStart) continue;  // cannot beat the candidate
            const Elem& e = term.elems[size_t(s)];
            bool ok;
            switch (e.kind) {
            case Elem::Lit: ok = matchCase ? c == e.ch : fc == e.folded; break;
            case Elem::Any:
            case Elem::Star: ok = !blank; break;
            default: ok = blank; break;
            }
            // Loops stay in their own state after reading, other steps move to the next, and the
            // thread keeps its start.
            if (ok) add(nxt, nxtList, e.Loops() ? s : s + 1, start);
        }
        clear(cur, curList);
        std::swap(cur, nxt);
        std::swap(curList, nxtList);
        ++pos;
        const int start = cur[size_t(m)];
        // pos > start keeps empty matches out, and a same-start match wins only by ending later.
        // Example: "a*" over "aa b" holds 0-1, then 0-2; the blank kills the Star thread, so 0-2
        // is reported.
        if (start != kNone && pos > start && (!wholeWords || pos == n || !IsWordAt(text, pos))) {
            if (candStart < 0 || start < candStart || (start == candStart && pos > candEnd)) {
                candStart = start;
                candEnd = pos;
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- matcher

TQueryMatcher::TQueryMatcher() = default;
TQueryMatcher::~TQueryMatcher() = default;
TQueryMatcher::TQueryMatcher(const TQueryMatcher&) = default;
TQueryMatcher& TQueryMatcher::operator=(const TQueryMatcher&) = default;

// On any failure error_ is set and terms_ and ors_ stay empty, while template_ keeps the query as
// given.
bool TQueryMatcher::SetTemplate(const QString& query) {
    template_ = query;
    terms_.clear();
    ors_.clear();
    error_ = TQueryError::None;
    if (query.size() > MaxQueryLength) {
        error_ = TQueryError::TooLong;
        return false;
    }
    TQueryError tokenError = TQueryError::None;
    const std::vector<TQueryToken> tokens = TokenizeQuery(query, &tokenError);
    if (tokenError != TQueryError::None) {
        error_ = tokenError;
        return false;
    }
    if (tokens.empty()) {
        error_ = TQueryError::Empty;
        return false;
    }
    // Tokens must alternate term, operator, term. An operator where a term is wanted, first place
    // included, is MisplacedOperator; two terms in a row are MissingOperator.
    bool wantTerm = true;
    for (const TQueryToken& t : tokens) {
        if (t.IsOperator() == wantTerm) {
            error_ = wantTerm ? TQueryError::MisplacedOperator : TQueryError::MissingOperator;
            return false;
        }
        wantTerm = !wantTerm;
    }
    if (wantTerm) {  // ends with an operator
        error_ = TQueryError::MisplacedOperator;
        return false;
    }

    std::vector<Term> terms;
    // A term written twice is built once; the comparison is exact, so "Foo" and "foo" become two
    // terms.
    auto termIndex = [&](const TQueryToken& t) {
        for (size_t i = 0; i < terms.size(); ++i)
            if (terms[i].written == t.text) return static_cast<int>(i);
        terms.emplace_back(t.text);
        return static_cast<int>(terms.size() - 1);
    };
    // NEAR binds tightest, then AND, then OR: "a NEAR b AND c OR d" gives two alternatives, the
    // first with groups (a, b) and (c), the second with (d).
    std::vector<std::vector<Group>> ors(1);
    ors.back().emplace_back();
    for (const TQueryToken& t : tokens) {
        switch (t.kind) {
        case TQueryToken::Kind::Or:
            ors.emplace_back();
            ors.back().emplace_back();
            break;
        case TQueryToken::Kind::And: ors.back().emplace_back(); break;
        case TQueryToken::Kind::Near: break;
        default: ors.back().back().terms.push_back(termIndex(t)); break;
        }
    }
    terms_ = std::move(terms);
    ors_ = std::move(ors);
    return true;
}

// Uses the bit-parallel form when the term has one, else stops Scan at its first match; MatchCase
// and WholeWordsOnly are read on every call.
bool TQueryMatcher::TermOccurs(const Term& term, QStringView text) const {
    const Term::Bits& b = term.bits;
    if (b.usable) {
        const qsizetype n = text.size();
        const Elem first = term.elems.front();
        uint64_t d = 0;
        for (qsizetype p = 0; p < n; ++p) {
            char16_t c = text[p].unicode();
            // The skip compares written or folded forms as MatchCase says.
            if (d == 0 && first.kind == Elem::Lit) {
                // Nothing alive: go straight to the next place the first letter stands.
                if (MatchCase) {
                    while (c != first.ch && ++p < n) c = text[p].unicode();
                } else {
                    while (Fold(c) != first.folded && ++p < n) c = text[p].unicode();
                }
                if (p == n) break;
            }
            // A new start enters at each position whose left side passes the whole-word test,
            // before the character is read.
            if (!WholeWordsOnly || p == 0 || !IsWordAt(text, p - 1)) d |= b.init;
            const bool blank = IsBlank(c);
            const uint64_t advance = b.Lit(MatchCase ? c : Fold(c), MatchCase) | (blank ? b.blank : b.any);
            // Live states whose step accepts c move one state on, and loop states that accept c
            // stay; Closure then adds the states reachable without reading.
            d = b.Closure(((d & advance) << 1) | (d & (blank ? b.blankStar : b.star)));
            // Accepting after reading p ends a match at p+1, which whole-word mode requires not to
            // be followed by a word character.
            if ((d & b.accept) && (!WholeWordsOnly || p + 1 == n || !IsWordAt(text, p + 1))) return true;
        }
        return false;
    }
    bool found = false;
    Scan(term, text, MatchCase, WholeWordsOnly, [&](int, int) {
        found = true;
        return false;
    });
    return found;
}

// Positions are 1-based and lengths in UTF-16 units: a match over [3,7) becomes position 4, length
// 4.
std::vector<TQueryOccurrence> TQueryMatcher::FindAll(const Term& term, QStringView text) const {
    std::vector<TQueryOccurrence> found;
    Scan(term, text, MatchCase, WholeWordsOnly, [&](int start, int end) {
        found.push_back({start + 1, end - start});
        return true;
    });
    return found;
}

namespace {

// The words an occurrence touches, as ordinals of words in the text: first is the
// word it starts in (or the next one), last the last word that starts before its end.
struct WordSpan {
    int64_t first;
    int64_t last;
};

// Ordinals are 0-based. Example: in "ab cd ef" an occurrence "cd" (index 3, length 2) has W(4)=2
// and W(5)=2, so first = last = 1. " cd" from index 2 has first W(2)=1 as well.
std::vector<std::vector<WordSpan>> WordSpans(QStringView text,
                                             const std::vector<std::vector<TQueryOccurrence>>& lists) {
    // W(p): the number of words that start before p, for every p asked, in one sweep.
    std::vector<int> asked;
    for (const auto& list : lists)
        for (const TQueryOccurrence& o : list) {
            const int s = o.position - 1;
            asked.push_back(s);
            asked.push_back(s + 1);
            asked.push_back(s + o.length);
        }
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::vector<int64_t> counts(asked.size());
    int64_t words = 0;
    int p = 0;
    bool prevWord = false;
    for (size_t k = 0; k < asked.size(); ++k) {
        for (; p < asked[k]; ++p) {
            const bool w = IsWordAt(text, p);
            if (w && !prevWord) ++words;
            prevWord = w;
        }
        counts[k] = words;
    }
    auto W = [&](int q) { return counts[size_t(std::lower_bound(asked.begin(), asked.end(), q) - asked.begin())]; };
    std::vector<std::vector<WordSpan>> spans(lists.size());
    for (size_t i = 0; i < lists.size(); ++i)
        for (const TQueryOccurrence& o : lists[i]) {
            const int s = o.position - 1;
            const int64_t first = IsWordAt(text, s) ? W(s + 1) - 1 : W(s);
            spans[i].push_back({first, W(s + o.length) - 1});
        }
    return spans;
}

// With N = NearestLength, b may start at most N+1 ordinals after a's last word, leaving at most N
// words between, and the same the other way.
bool Near(const WordSpan& a, const WordSpan& b) {
    return b.first <= a.last + NearestLength + 1 && a.first <= b.last + NearestLength + 1;
}

// Two sides: occurrences taken in the order of their ends, each compared with the
// other side's latest (whose last word is then the closest before it); the words are
// counted only as far as the first pair that is near.
bool PairNear(QStringView text, const std::vector<TQueryOccurrence>& a, const std::vector<TQueryOccurrence>& b) {
    struct Item {
        int start, end, side;
    };
    std::vector<Item> items;
    items.reserve(a.size() + b.size());
    for (const TQueryOccurrence& o : a) items.push_back({o.position - 1, o.position - 1 + o.length, 0});
    for (const TQueryOccurrence& o : b) items.push_back({o.position - 1, o.position - 1 + o.length, 1});
    std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.end < y.end; });
    std::vector<int> asked;
    asked.reserve(items.size() * 3);
    for (const Item& i : items) {
        asked.push_back(i.start);
        asked.push_back(i.start + 1);
        asked.push_back(i.end);
    }
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::vector<int64_t> counts(asked.size());
    size_t known = 0;  // counts[0..known) are known
    int p = 0;
    int64_t words = 0;
    bool prevWord = false;
    // Counts lazily, extending counts only up to the index asked, so the sweep stops where the
    // first near pair is found.
    auto W = [&](int q) {
        const size_t k = size_t(std::lower_bound(asked.begin(), asked.end(), q) - asked.begin());
        for (; known <= k; ++known) {
            for (; p < asked[known]; ++p) {
                const bool w = IsWordAt(text, p);
                if (w && !prevWord) ++words;
                prevWord = w;
            }
            counts[known] = words;
        }
        return counts[k];
    };
    bool seen[2] = {false, false};
    WordSpan latest[2];
    for (const Item& i : items) {
        const int64_t last = W(i.end) - 1;  // first: counts up to the end, then the start is known
        const WordSpan span{IsWordAt(text, i.start) ? W(i.start + 1) - 1 : W(i.start), last};
        if (seen[1 - i.side] && Near(span, latest[1 - i.side])) return true;
        seen[i.side] = true;
        latest[i.side] = span;
    }
    return false;
}

}  // namespace

// A chain holds when some occurrence of each term is near an accepted occurrence of the term
// before it. "a NEAR b NEAR c" needs a near b and that b near c, not a near c.
bool TQueryMatcher::ChainHolds(const Group& group, QStringView text) const {
    if (group.terms.size() == 1) return TermOccurs(terms_[size_t(group.terms.front())], text);
    // A side that does not occur at all settles it without listing the others.
    for (int t : group.terms)
        if (!TermOccurs(terms_[size_t(t)], text)) return false;
    std::vector<std::vector<TQueryOccurrence>> lists;
    for (int t : group.terms) {
        lists.push_back(FindAll(terms_[size_t(t)], text));
        if (lists.back().empty()) return false;
    }
    if (lists.size() == 2) return PairNear(text, lists[0], lists[1]);
    const std::vector<std::vector<WordSpan>> spans = WordSpans(text, lists);
    // Each side's occurrences that are near an accepted occurrence of the side before.
    std::vector<WordSpan> accepted = spans.front();
    for (size_t i = 1; i < spans.size(); ++i) {
        // accepted is in text order (first ascending); runningLast[k] = max last of 0..k.
        std::vector<int64_t> runningLast(accepted.size());
        int64_t best = INT64_MIN;
        for (size_t k = 0; k < accepted.size(); ++k) runningLast[k] = best = std::max(best, accepted[k].last);
        std::vector<WordSpan> next;
        for (const WordSpan& o : spans[i]) {
            // Near: no more than NearestLength words between the two, either order.
            const int64_t maxFirst = o.last + NearestLength + 1;
            // The accepted spans with first up to maxFirst meet one side of Near; the largest last
            // among them decides the other side.
            const auto it = std::upper_bound(accepted.begin(), accepted.end(), maxFirst,
                                             [](int64_t v, const WordSpan& a) { return v < a.first; });
            if (it == accepted.begin()) continue;
            if (runningLast[size_t(it - accepted.begin()) - 1] >= o.first - NearestLength - 1) next.push_back(o);
        }
        if (next.empty()) return false;
        // next keeps the text order of spans[i], so accepted stays sorted by first for the next
        // search.
        accepted = std::move(next);
    }
    return true;
}

// Alternatives are tried in order, each stopping at its first failing group; the first alternative
// that holds answers true.
bool TQueryMatcher::Match(QStringView text) const {
    if (!IsValid()) return false;
    for (const std::vector<Group>& ands : ors_) {
        bool all = true;
        for (const Group& g : ands)
            if (!ChainHolds(g, text)) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

// Terms come in order of first appearance in the query; a term without any match is left out.
std::vector<TQueryTermOccurrences> TQueryMatcher::Occurrences(QStringView text) const {
    std::vector<TQueryTermOccurrences> result;
    if (!IsValid()) return result;
    for (const Term& t : terms_) {
        std::vector<TQueryOccurrence> found = FindAll(t, text);
        if (!found.empty()) result.push_back({t.written, std::move(found)});
    }
    return result;
}

}  // namespace platform
