/*
 * Runs the poppler-utils command-line tools through the shell and parses their text output, so
 * tests can check a printed PDF's page count, info fields, page text and word boxes. A test calls
 * REQUIRE_PDF_TOOLS first. PdfToolsAvailable looks only for pdfinfo and pdftotext on PATH. Every
 * query starts a new tool process through RunTool, which keeps stdout and drops stderr, so a
 * missing file or a failing tool gives empty output rather than an error.
 */
#pragma once
// Reads printed PDF files back with poppler-utils (pdfinfo, pdftotext, pdffonts).
// The tools are test dependencies (scripts/install-deps.sh): under CI a missing tool
// fails the test, elsewhere it skips it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

inline bool PdfToolsAvailable() {
    return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// The do/while(0) lets the macro stand as one statement. FAIL and GTEST_SKIP return from the
// enclosing function, so it belongs in a void test body. Only CI set to exactly "true" turns the
// skip into a failure.
#define REQUIRE_PDF_TOOLS()                                                                   \
    do {                                                                                      \
        if (!::testing_support::PdfToolsAvailable()) {                                        \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")          \
                FAIL() << "poppler-utils is missing (scripts/install-deps.sh installs it)";  \
            GTEST_SKIP() << "poppler-utils is not installed";                                 \
        }                                                                                     \
    } while (0)

// Wraps the path in single quotes for sh and turns each quote inside it into '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& path) {
    std::string out = "'";
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Gives an empty string when popen fails, and the tool's exit status is never checked, so callers
// see a failure only as missing output.
inline std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A field of pdfinfo's output ("Pages", "Title", "Page size"), trimmed.
inline std::string PdfInfoField(const std::string& pdf, const std::string& field) {
    // pdfinfo pads values after the colon, hence the trim: "Pages:          3" gives "3". A field
    // that is not found gives an empty string.
    const QString info = QString::fromStdString(RunTool("pdfinfo " + Quoted(pdf)));
    for (const QString& line : info.split('\n'))
        if (line.startsWith(QString::fromStdString(field) + ":"))
            return line.mid(int(field.size()) + 1).trimmed().toStdString();
    return {};
}
// atoi turns an absent field or a failed pdfinfo into 0 pages.
inline int PdfPages(const std::string& pdf) { return std::atoi(PdfInfoField(pdf, "Pages").c_str()); }

inline std::string PdfPageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    // Giving the same page to -f and -l limits the output to that page. "-" sends the text to
    // stdout, and -layout keeps columns roughly in their places.
    return RunTool("pdftotext -layout -f " + n + " -l " + n + " " + Quoted(pdf) + " -");
}

struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;  // points from the page's top left
};

inline std::vector<PdfWord> PdfPageWords(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    // With -bbox, pdftotext writes an HTML page with one <word> element per word, carrying its
    // box.
    const QString html = QString::fromStdString(RunTool("pdftotext -bbox -f " + n + " -l " + n + " " + Quoted(pdf) + " -"));
    // Static, so it is compiled once. Groups 1 to 4 capture the box and group 5 the escaped text.
    static const QRegularExpression word(
        R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" and not "<".
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        words.push_back({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

// The first word with this text on the page, or nullptr.
inline const PdfWord* FindWord(const std::vector<PdfWord>& words, const QString& text) {
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

}  // namespace testing_support
