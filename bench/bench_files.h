#pragma once
// Where a benchmark program keeps what it makes: a folder of its own in the
// temporary folder, or TESSALY_BENCH_DIR, which keeps the made documents between
// runs (for profiling).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>

#include "app/import_driver.h"
#include "app/viewer_frame.h"

inline std::filesystem::path BenchWorkDir(const std::string& program) {
    const char* keep = std::getenv("TESSALY_BENCH_DIR");
    std::filesystem::path dir = keep ? std::filesystem::path(keep)
                                     : std::filesystem::temp_directory_path() / (program + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// At the program's end: the folder goes unless it is the one kept between runs.
inline void RemoveBenchWorkDir(const std::filesystem::path& dir) {
    if (std::getenv("TESSALY_BENCH_DIR")) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// dir/name.varnook, imported from the topic text that write puts out unless the
// document is there already.
inline std::string DocumentFromTopicText(const std::filesystem::path& dir, const std::string& name,
                                         const std::function<void(std::ostream&)>& write) {
    const std::filesystem::path doc = dir / (name + ".varnook");
    if (!std::filesystem::exists(doc)) {
        const std::filesystem::path source = dir / (name + ".tmp");
        {
            std::ofstream out(source, std::ios::binary);
            write(out);
        }
        app::BuildDocumentFromTopicText(source.string(), doc.string());
    }
    return doc.string();
}

// A shown viewer frame of its own settings in dir, with the document open at
// topic; benchmarks time what is done in it afterwards.
inline app::TImportFrame* ShownFrameWith(const std::filesystem::path& dir, const std::string& doc,
                                         const std::string& topic) {
    auto* frame = new app::TImportFrame(nullptr, (dir / "tessaly").string());
    frame->resize(1100, 700);
    frame->show();
    frame->OpenDocument(doc, topic, false, true, 0);
    return frame;
}
