// The query matcher over 100,000 plain texts of 200 to 8,192 characters, beside
// QString's case-insensitive indexOf of one word over the same texts (the anchor).
// Goals: one word, a phrase, and two words with AND or OR at most 2 times the
// anchor per word; a wildcard word and NEAR at most 5 times; the pattern
// a*a*a*a*a*b over a 10 MB text of one letter at most 10 times the anchor's scan of
// that text for a word not in it.
//
// The texts are views into one 64 MB pool of generated words (more than any cache
// holds), each at its own place and of its own length.
#include <benchmark/benchmark.h>

#include <QString>
#include <random>
#include <vector>

#include "platform/query.h"

namespace {

struct Corpus {
    QString pool;
    std::vector<QStringView> texts;
};

const Corpus& TheCorpus() {
    static const Corpus corpus = [] {
        std::mt19937 rng(20261214);
        std::vector<QString> vocabulary;
        for (int i = 0; i < 4000; ++i) {
            QString w;
            const int length = 2 + int(rng() % 9);
            for (int k = 0; k < length; ++k) w += QChar(u'a' + char16_t(rng() % 26));
            if (i % 7 == 0) w[0] = w[0].toUpper();
            vocabulary.push_back(w);
        }
        Corpus c;
        const qsizetype poolSize = qsizetype(32) << 20;  // characters
        c.pool.reserve(poolSize + 64);
        int sinceBreak = 0;
        while (c.pool.size() < poolSize) {
            const uint32_t r = rng() % 10000;
            if (r < 20)
                c.pool += QStringLiteral("lantern ");  // 0.2% of the words
            else if (r < 40)
                c.pool += QStringLiteral("Meadow ");
            else if (r < 50)
                c.pool += QStringLiteral("lantern over the meadow ");
            else
                c.pool += vocabulary[rng() % vocabulary.size()] + u' ';
            if (++sinceBreak == 14) {
                c.pool += QStringLiteral(".\r");
                sinceBreak = 0;
            }
        }
        for (int i = 0; i < 100000; ++i) {
            const qsizetype length = 200 + qsizetype(rng() % (8192 - 200 + 1));
            const qsizetype at = qsizetype(rng() % uint32_t(c.pool.size() - length));
            c.texts.push_back(QStringView(c.pool).mid(at, length));
        }
        return c;
    }();
    return corpus;
}

void Anchor(benchmark::State& state, const char* word) {
    const Corpus& c = TheCorpus();
    const QString w = QString::fromLatin1(word);
    for (auto _ : state) {
        int found = 0;
        for (QStringView t : c.texts) found += t.indexOf(w, 0, Qt::CaseInsensitive) >= 0;
        benchmark::DoNotOptimize(found);
        state.counters["found"] = found;
    }
}

void Matcher(benchmark::State& state, const char* query) {
    const Corpus& c = TheCorpus();
    platform::TQueryMatcher m;
    if (!m.SetTemplate(QString::fromLatin1(query))) state.SkipWithError("query refused");
    for (auto _ : state) {
        int found = 0;
        for (QStringView t : c.texts) found += m.Match(t);
        benchmark::DoNotOptimize(found);
        state.counters["found"] = found;
    }
}

void AnchorLantern(benchmark::State& s) { Anchor(s, "lantern"); }
void AnchorMeadow(benchmark::State& s) { Anchor(s, "meadow"); }
void OneWord(benchmark::State& s) { Matcher(s, "lantern"); }
void Phrase(benchmark::State& s) { Matcher(s, "\"over the meadow\""); }
void TwoWordsAnd(benchmark::State& s) { Matcher(s, "lantern and meadow"); }
void TwoWordsOr(benchmark::State& s) { Matcher(s, "lantern or meadow"); }
void Wildcard(benchmark::State& s) { Matcher(s, "lant*n"); }
void Near(benchmark::State& s) { Matcher(s, "lantern near meadow"); }

const QString& OneLetter() {
    static const QString text(10 << 20, u'a');
    return text;
}

void AnchorTenMegabytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OneLetter().indexOf(QStringLiteral("zebra"), 0, Qt::CaseInsensitive));
}

void StarsTenMegabytes(benchmark::State& state) {
    platform::TQueryMatcher m;
    m.SetTemplate(QStringLiteral("a*a*a*a*a*b"));
    for (auto _ : state) benchmark::DoNotOptimize(m.Match(OneLetter()));
}

}  // namespace

BENCHMARK(AnchorLantern)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnchorMeadow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OneWord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Phrase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TwoWordsAnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TwoWordsOr)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Wildcard)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Near)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnchorTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StarsTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
