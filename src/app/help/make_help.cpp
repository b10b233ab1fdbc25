// Build-time tool: makes the help document from its topic-text source through the
// same import routine the program's imports use, and leaves it read-only so that
// viewing never rewrites it.
#include <sys/stat.h>

#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/import_driver.h"
#include "platform/core/codepage.h"
#include "platform/core/ui_port.h"
#include "store/object_store.h"

namespace {

// Messages of the store or the reader end the build with their text.
class ConsoleUi : public platform::UiPort {
public:
    void Tell(platform::MsgKind kind, const std::string& text) override {
        std::cerr << "tessaly_make_help: " << text << '\n';
        if (kind != platform::MsgKind::Information) failed = true;
    }
    platform::ModalResult Ask(const std::string& text, platform::AskButtons) override {
        std::cerr << "tessaly_make_help: unexpected question: " << text << '\n';
        failed = true;
        return platform::ModalResult::No;
    }
    bool failed = false;
};

// SOURCE_DATE_EPOCH (seconds since 1970, UTC) fixes the document's time stamps, so
// two builds of one commit give the same bytes. False when it is set but no number.
bool UseSourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value) return true;
    char* end = nullptr;
    const long long seconds = std::strtoll(value, &end, 10);
    if (*end != '\0' || seconds < 0) return false;
    store::SetFixedDateTime(25569.0 + static_cast<double>(seconds) / 86400.0);  // days since 1899-12-30
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tessaly_make_help SOURCE.txt OUTPUT.varnook\n";
        return 2;
    }
    if (!UseSourceDateEpoch()) {
        std::cerr << "tessaly_make_help: SOURCE_DATE_EPOCH is not a number of seconds\n";
        return 2;
    }
    // Keywords in code order, whatever language the build machine speaks: two
    // builds of one commit give the same bytes.
    QLocale::setDefault(QLocale::c());
    const std::string source = argv[1];
    const std::string output = argv[2];
    const std::string topicFile = output + ".topics.tmp";
    ConsoleUi ui;
    platform::SetUi(&ui);
    int rc = 0;
    try {
        std::ifstream in(source, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + source);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(output);
        {
            std::ofstream out(topicFile, std::ios::binary | std::ios::trunc);
            out << platform::TextFileToCodePage(bytes);
            if (!out) throw std::runtime_error("cannot write " + topicFile);
        }
        app::BuildDocumentFromTopicText(topicFile, output);
        if (ui.failed) throw std::runtime_error("the import reported a problem");
        if (::chmod(output.c_str(), 0444) != 0) throw std::runtime_error("cannot make the help document read-only");
    } catch (const std::exception& e) {
        std::cerr << "tessaly_make_help: " << e.what() << '\n';
        std::error_code ec;
        std::filesystem::remove(output, ec);
        rc = 1;
    }
    std::error_code ec;
    std::filesystem::remove(topicFile, ec);
    platform::SetUi(nullptr);
    return rc;
}
