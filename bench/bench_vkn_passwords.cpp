// Opening an older-format document to its first topic beside importing the same
// topics from topic text into a new document (the same work: every topic and
// text written into a new store), and opening the resulting document; reading
// every text of a protected document beside the same document unprotected.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/ui_port.h"
#include "topics/model/topic_list.h"

namespace {

namespace fs = std::filesystem;

// Sets both how many topics the generated texts hold and the item count each open or import
// reports per iteration.
constexpr int kTopics = 10000;

// Kept apart from WorkDir's own static, which is gone by the time exit handlers
// registered during its making run.
const std::string* workDirToRemove = nullptr;

// Runs as an exit handler and uses the error_code overload, so a failed removal is ignored rather
// than thrown out of exit.
void RemoveWorkDir() {
    std::error_code ec;
    if (workDirToRemove) fs::remove_all(*workDirToRemove, ec);
}

fs::path WorkDir() {
    static const fs::path dir = [] {
        // The process id in the name keeps two runs at once from sharing or removing each other's
        // files.
        fs::path d = fs::temp_directory_path() / ("bench_vkn_" + std::to_string(::getpid()));
        fs::create_directories(d);
        // Allocated and never freed, so the path is still readable when RemoveWorkDir runs at
        // exit.
        workDirToRemove = new std::string(d.string());
        std::atexit(RemoveWorkDir);
        return d;
    }();
    return dir;
}

struct Topic {
    std::string name;
    std::string text;
};

// Texts of 200 bytes to 8 KB of words, lines ending with CR LF.
const std::vector<Topic>& Topics() {
    static const std::vector<Topic> topics = [] {
        std::vector<Topic> out;
        std::mt19937 random(4242);
        const char* words[] = {"alpha", "beta", "gamma", "delta", "note", "topic", "text", "older", "format"};
        for (int i = 0; i < kTopics; ++i) {
            // Target size falls in 200..8191. The loop stops once text is within 8 bytes of it,
            // and a word plus separator adds at most 7, so a size of 200 ends with 192 to 198
            // bytes.
            const size_t size = 200 + random() % (8192 - 200);
            std::string text;
            while (text.size() + 8 < size) {
                text += words[random() % 9];
                // About one word in twelve ends its line with CR LF, the rest with a space.
                text += (random() % 12 == 0) ? "\r\n" : " ";
            }
            out.push_back({"Topic " + std::to_string(i), text});
        }
        return out;
    }();
    return topics;
}

// Writes the low byte first, then the next; only the low 16 bits of v are kept, which all names
// and texts here fit.
void PutI16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

const std::string& VknFile() {
    static const std::string file = [] {
        const std::string path = (WorkDir() / "big.vkn").string();
        std::string bytes;
        // Header: two 16-bit values, then 834 zero bytes of which only byte 60 is set.
        PutI16(bytes, 9049);
        PutI16(bytes, 0);
        std::string header(834, '\0');
        header[60] = 1;  // file order
        bytes += header;
        // Each record is the name length and name padded by 40 zero bytes, then the text length
        // and text. A final zero 16-bit value follows the last record.
        for (const Topic& t : Topics()) {
            PutI16(bytes, static_cast<int>(t.name.size()));
            bytes += t.name + std::string(40, '\0');
            PutI16(bytes, static_cast<int>(t.text.size()));
            bytes += t.text;
        }
        PutI16(bytes, 0);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }();
    return file;
}

const std::string& TopicTextFile() {
    static const std::string file = [] {
        const std::string path = (WorkDir() / "big.txt").string();
        std::ofstream out(path, std::ios::binary);
        // Each topic starts with a "Topic: " line, the prefix the import below is given to split
        // topics on.
        for (const Topic& t : Topics()) out << "Topic: " << t.name << "\r\n" << t.text << "\r\n";
        return path;
    }();
    return file;
}

// Answers every password question with the one it holds.
class PasswordUi : public platform::UiPort {
public:
    void Tell(platform::MsgKind, const std::string&) override {}
    // Any yes/no question is answered No; only the password question gets a real answer.
    platform::ModalResult Ask(const std::string&, platform::AskButtons) override { return platform::ModalResult::No; }
    std::optional<std::string> AskPassword(const std::string&, const std::string&) override { return password; }
    std::string password = "secret";
};

void BM_VknOpenToFirstTopic(benchmark::State& state) {
    const std::string vkn = VknFile();
    for (auto _ : state) {
        topics::TVTTopicList list;
        list.VKNFileName = vkn;
        // Opening the older-format file and reading the first topic's text are timed; closing is
        // paused out.
        list.SetActive(true);
        benchmark::DoNotOptimize(list.GetTopicText(list.Tree().GetFirst()));
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTopics);
}
BENCHMARK(BM_VknOpenToFirstTopic)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same topics imported from topic text into a new document.
void BM_ImportSameTopicsToFirstTopic(benchmark::State& state) {
    const std::string source = TopicTextFile();
    const std::string doc = (WorkDir() / "imported.varnook").string();
    for (auto _ : state) {
        state.PauseTiming();
        // Removed untimed so every iteration imports into a new, empty document.
        fs::remove(doc);
        state.ResumeTiming();
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        // The flag is raised only around the import call and lowered before the first topic is
        // read.
        list.isImporting = true;
        list.ImportTopicText(source, nullptr, "Topic:");
        list.isImporting = false;
        benchmark::DoNotOptimize(list.GetTopicText(list.Tree().GetFirst()));
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTopics);
}
BENCHMARK(BM_ImportSameTopicsToFirstTopic)->Unit(benchmark::kMillisecond)->Iterations(3);

// The document an older-format open leaves under a given name, opened again.
const std::string& ConvertedDocument(bool protect) {
    // Each variant is built once and cached in these statics, so later benchmarks reopen the same
    // converted file.
    static std::string plain, locked;
    std::string& doc = protect ? locked : plain;
    if (!doc.empty()) return doc;
    doc = (WorkDir() / (protect ? "locked.varnook" : "plain.varnook")).string();
    topics::TVTTopicList list;
    list.VKNFileName = VknFile();
    list.SetODBFileName(doc);
    list.SetActive(true);
    // The protected copy gets the password "secret", the one PasswordUi answers with. Failure
    // aborts, since every later timing would be meaningless.
    if (protect && !list.ChangePassword("secret", "", "")) std::abort();
    list.SetActive(false);
    return doc;
}

void BM_OpenResultingDocumentToFirstTopic(benchmark::State& state) {
    const std::string doc = ConvertedDocument(false);
    for (auto _ : state) {
        topics::TVTTopicList list;
        // Opened read-only so repeated opens leave the converted file as it was.
        list.isForcedReadOnly = true;
        list.SetODBFileName(doc);
        list.SetActive(true);
        benchmark::DoNotOptimize(list.GetTopicText(list.Tree().GetFirst()));
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenResultingDocumentToFirstTopic)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every text of the document read, protected (arg 1) or not (arg 0).
void BM_OpenAndReadEveryText(benchmark::State& state) {
    PasswordUi ui;
    // SetUi hands back the port it replaces, restored once the loop ends.
    platform::UiPort* previous = platform::SetUi(&ui);
    const std::string doc = ConvertedDocument(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) {
        topics::TVTTopicList list;
        list.isForcedReadOnly = true;
        list.SetODBFileName(doc);
        list.SetActive(true);
        // The count grows across all iterations, so the bytes reported below are the run's total.
        for (auto* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) bytes += list.GetTopicText(n).size();
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
    platform::SetUi(previous);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_OpenAndReadEveryText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
