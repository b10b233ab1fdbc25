// Reads arbitrary bytes as a tree stream. A stream that reads must write back to
// a stream that reads to the same tree, and the walk that builds nothing must
// fail exactly when the full read fails, with the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "store/tree_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    try {
        store::ReadTreeRootCount(bytes);
    } catch (const store::ETreeStreamError&) {
    }
    std::string checked = "ok";
    try {
        store::CheckTreeStream(bytes);
    } catch (const store::ETreeStreamError& e) {
        checked = e.what();
    }
    std::string read = "ok";
    try {
        const store::TTreeStreamData tree = store::ReadTreeStream(bytes);
        const store::TTreeStreamData again = store::ReadTreeStream(store::WriteTreeStream(tree));
        if (again.Nodes().size() != tree.Nodes().size() || again.RootCount() != tree.RootCount()) std::abort();
        for (size_t i = 0; i < tree.Nodes().size(); ++i) {
            const auto a = tree.UserData(static_cast<int32_t>(i));
            const auto b = again.UserData(static_cast<int32_t>(i));
            if (tree.Nodes()[i].parent != again.Nodes()[i].parent || a.size() != b.size() ||
                !std::equal(a.begin(), a.end(), b.begin()))
                std::abort();
        }
    } catch (const store::ETreeStreamError& e) {
        read = e.what();
    }
    if (read != checked) std::abort();
    return 0;
}
