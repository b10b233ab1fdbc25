// The query matcher over any query and text. Input: one byte of options (bit 0
// case, bit 1 whole words), the query in UTF-8 up to the first zero byte, then the
// text in UTF-8 (at most 64 KB, shortened so that its length times the query's stays
// under 2^20: the work is linear in both, and the per-input timeout is there to catch
// anything worse, not long linear runs). Every occurrence lies inside the text,
// matches are in text order without overlap, a text that matches has occurrences (a
// one-term query matches exactly when it has some), and on short inputs each term's
// matches, and whether the query matches, equal those of a plain reference.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/query.h"

namespace {

using platform::TQueryToken;

bool Blank(char16_t c) { return c < 128 ? (c <= ' ') : QChar::isSpace(c); }

bool WordAt(const QString& t, int i) {
    if (i < 0 || i >= t.size()) return false;
    char32_t c = t[i].unicode();
    if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(t[i], t[i + 1]);
    else if (t[i].isLowSurrogate() && i > 0 && t[i - 1].isHighSurrogate())
        c = QChar::surrogateToUcs4(t[i - 1], t[i]);
    return c == '_' || QChar::isLetterOrNumber(c);
}

// Whether text[from, to) matches the term, by a table over (term index, text index).
bool Matches(const QString& term, const QString& text, int from, int to, bool matchCase) {
    const int m = static_cast<int>(term.size());
    const int n = to - from;
    // can[i][j]: term[i..] matches text[from + j, to)
    std::vector<std::vector<char>> can(size_t(m) + 1, std::vector<char>(size_t(n) + 1, 0));
    can[size_t(m)][size_t(n)] = 1;
    for (int i = m - 1; i >= 0; --i) {
        const char16_t p = term[i].unicode();
        // a run of blanks in the term is one step over one or more blanks
        int nextI = i + 1;
        if (Blank(p))
            while (nextI < m && Blank(term[nextI].unicode())) ++nextI;
        for (int j = n; j >= 0; --j) {
            bool ok = false;
            const bool have = j < n;
            const char16_t c = have ? text[from + j].unicode() : 0;
            if (p == '*') {
                ok = can[size_t(i) + 1][size_t(j)] || (have && !Blank(c) && can[size_t(i)][size_t(j) + 1]);
            } else if (p == '?') {
                ok = have && !Blank(c) && can[size_t(i) + 1][size_t(j) + 1];
            } else if (Blank(p)) {
                if (i > 0 && Blank(term[i - 1].unicode())) {
                    ok = can[size_t(i) + 1][size_t(j)];  // inner blank of a run: already taken
                } else if (have && Blank(c)) {
                    int k = j;
                    while (k < n && Blank(text[from + k].unicode())) {
                        ++k;
                        if (can[size_t(nextI)][size_t(k)]) ok = true;
                    }
                }
            } else if (have) {
                ok = (matchCase ? c == p : QChar::toCaseFolded(c) == QChar::toCaseFolded(p)) &&
                     can[size_t(i) + 1][size_t(j) + 1];
            }
            can[size_t(i)][size_t(j)] = ok;
        }
    }
    return can[0][0];
}

std::vector<platform::TQueryOccurrence> Reference(const QString& term, const QString& text, bool matchCase,
                                                  bool whole) {
    std::vector<platform::TQueryOccurrence> found;
    const int n = static_cast<int>(text.size());
    int pos = 0;
    while (pos < n) {
        bool hit = false;
        for (int s = pos; s < n && !hit; ++s) {
            if (whole && WordAt(text, s - 1)) continue;
            for (int e = n; e > s; --e) {
                if (whole && WordAt(text, e)) continue;
                if (Matches(term, text, s, e, matchCase)) {
                    found.push_back({s + 1, e - s});
                    pos = e;
                    hit = true;
                    break;
                }
            }
        }
        if (!hit) break;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool matchCase = (data[0] & 1) != 0;
    const bool whole = (data[0] & 2) != 0;
    size_t split = 1;
    while (split < size && data[split] != 0) ++split;
    const QString query = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(split - 1));
    size_t textBytes = split < size ? size - split - 1 : 0;
    if (textBytes > 65536) textBytes = 65536;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + split + 1), qsizetype(textBytes));
    const qsizetype budget = (qsizetype(1) << 20) / (query.size() + 1);
    if (text.size() > budget) text.truncate(budget);

    platform::TQueryMatcher m;
    m.MatchCase = matchCase;
    m.WholeWordsOnly = whole;
    const bool valid = m.SetTemplate(query);
    const bool matches = m.Match(text);
    const auto found = m.Occurrences(text);
    if (!valid && (matches || !found.empty())) std::abort();
    if (matches && found.empty()) std::abort();
    // One term: whether it occurs (a faster automaton) agrees with its matches.
    if (valid) {
        const auto tokens = platform::TokenizeQuery(query);
        if (tokens.size() == 1 && matches == found.empty()) std::abort();
    }
    for (const auto& term : found) {
        if (term.occurrences.empty()) std::abort();
        int end = 0;
        for (const auto& o : term.occurrences) {
            if (o.length < 1 || o.position < 1 || o.position - 1 < end) std::abort();
            end = o.position - 1 + o.length;
            if (end > text.size()) std::abort();
        }
    }
    if (!valid || text.size() > 48 || query.size() > 40) return 0;

    // Short inputs: every term's matches against the reference, in query order.
    std::vector<QString> terms;
    for (const TQueryToken& t : platform::TokenizeQuery(query))
        if (!t.IsOperator() && std::find(terms.begin(), terms.end(), t.text) == terms.end()) terms.push_back(t.text);
    size_t k = 0;
    for (const QString& term : terms) {
        const auto expected = Reference(term, text, matchCase, whole);
        if (expected.empty()) continue;
        if (k >= found.size() || found[k].term != term || found[k].occurrences.size() != expected.size()) std::abort();
        for (size_t i = 0; i < expected.size(); ++i)
            if (found[k].occurrences[i].position != expected[i].position ||
                found[k].occurrences[i].length != expected[i].length)
                std::abort();
        ++k;
    }
    if (k != found.size()) std::abort();

    // And the whole query: OR of ANDs of NEAR chains over the reference matches,
    // words counted directly.
    const int n = static_cast<int>(text.size());
    std::vector<int> starts(size_t(n) + 1, 0);  // word starts before p
    for (int p = 0; p < n; ++p) starts[size_t(p) + 1] = starts[size_t(p)] + (WordAt(text, p) && !WordAt(text, p - 1));
    struct Span {
        int first, last;
    };
    auto spansOf = [&](const QString& term) {
        std::vector<Span> spans;
        for (const auto& o : Reference(term, text, matchCase, whole)) {
            const int s = o.position - 1, e = s + o.length;
            spans.push_back({WordAt(text, s) ? starts[size_t(s) + 1] - 1 : starts[size_t(s)], starts[size_t(e)] - 1});
        }
        return spans;
    };
    auto near = [](const Span& x, const Span& y) {
        return y.first <= x.last + platform::NearestLength + 1 && x.first <= y.last + platform::NearestLength + 1;
    };
    auto chainHolds = [&](const std::vector<QString>& chain) {
        std::vector<Span> reached = spansOf(chain[0]);
        for (size_t i = 1; i < chain.size() && !reached.empty(); ++i) {
            std::vector<Span> next;
            for (const Span& o : spansOf(chain[i]))
                for (const Span& r : reached)
                    if (near(r, o)) {
                        next.push_back(o);
                        break;
                    }
            reached = std::move(next);
        }
        return !reached.empty();
    };
    bool expected = false, group = true;
    std::vector<QString> chain;
    for (const TQueryToken& t : platform::TokenizeQuery(query)) {
        if (t.kind == TQueryToken::Kind::Near) continue;
        if (!t.IsOperator()) {
            chain.push_back(t.text);
            continue;
        }
        group = group && chainHolds(chain);
        chain.clear();
        if (t.kind == TQueryToken::Kind::Or) {
            expected = expected || group;
            group = true;
        }
    }
    expected = expected || (group && chainHolds(chain));
    if (expected != matches) std::abort();
    return 0;
}
