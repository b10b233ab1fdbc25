// Reads arbitrary bytes as a component stream: into each record class, through
// the class registry, and as a bare value to skip. Any outcome but a clean read
// or a filer/platform exception is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/streaming.h"
#include "store/object_store.h"
#include "store/nv_records.h"

namespace {

template <class T>
void ReadInto(store::TKWODB& db, std::span<const uint8_t> bytes) {
    try {
        auto object = db.NewObject<T>(0);
        platform::TReader(bytes).ReadRootComponent(*store::ObjectOf(object));
        // What was read writes again and reads back.
        const auto again = store::ObjectOf(object)->SaveToStream();
        auto copy = db.NewObject<T>(0);
        platform::TReader(again).ReadRootComponent(*store::ObjectOf(copy));
    } catch (const platform::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static store::TKWODB db(false);
    const std::span<const uint8_t> bytes(data, size);
    ReadInto<store::TNvListItem>(db, bytes);
    ReadInto<store::TNvListData>(db, bytes);
    ReadInto<store::TNvListMisc>(db, bytes);
    ReadInto<store::TNvExtraOptions>(db, bytes);
    ReadInto<store::TNvWinOptions>(db, bytes);
    try {
        platform::TReader(bytes).ReadRootComponent();
    } catch (const platform::Exception&) {
    }
    try {
        platform::TReader reader(bytes);
        while (reader.Remaining() > 0) reader.SkipValue();
    } catch (const platform::Exception&) {
    }
    return 0;
}
