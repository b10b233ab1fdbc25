/*
 * Tests the compound-file reader: a root storage opened from a path or from memory, child storages
 * opened by name inside a parent, and streams read from a storage. A stream opened by name has the
 * size its listing reported, and reading past its end gives nothing. Failures are thrown as
 * ECompDocError with a message from one of the S-constants, followed by ": " and the name where a
 * name is involved. Each damaged fixture must raise such an error somewhere during a full walk.
 */
#include "platform/compound_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace platform {
namespace {

// Fixtures live in the sticky subfolder of the test-data folder given by the build.
std::string FixturePath(const std::string& name) { return std::string(TESSALY_TESTDATA) + "/sticky/" + name; }

TEST(CompoundFile, ListsStreamsAndStoragesInDirectoryOrder) {
    TRootStorage root(FixturePath("v2_three.snt"));
    std::vector<TStreamEntry> streams;
    root.ListStreams(streams);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].name, "Version");
    EXPECT_EQ(streams[0].size, 4);
    std::vector<std::string> storages;
    root.ListStorages(storages);
    EXPECT_EQ(storages, (std::vector<std::string>{"0", "1", "3"}));

    TStorage one("1", &root);
    EXPECT_EQ(one.Parent(), &root);
    std::vector<TStreamEntry> notes;
    one.ListStreams(notes);
    ASSERT_EQ(notes.size(), 1u);
    TStorageStream note("0", &one);
    EXPECT_EQ(note.Size(), notes[0].size);
    const std::string text = note.ReadAll();
    EXPECT_EQ(text.substr(0, 6), "{\\rtf1");
    EXPECT_NE(text.find("Anna"), std::string::npos);
    // Reading on from the end gives nothing.
    char buffer[4];
    // ReadAll has already moved the position to the end, so Read returns 0.
    EXPECT_EQ(note.Read(buffer, sizeof buffer), 0);
}

// The root is built from bytes in memory. The stream is larger than 4096 bytes, the size at which
// the compound file format keeps a stream in regular sectors rather than the mini stream.
TEST(CompoundFile, BigStreamsReadWhole) {
    std::unique_ptr<TRootStorage> root = TRootStorage::FromMemory(testing_support::ReadFileBytes(FixturePath("v2_edges.snt")));
    TStorage storage("1", root.get());
    TStorageStream note("0", &storage);
    EXPECT_GT(note.Size(), 4096);
    const std::string text = note.ReadAll();
    EXPECT_EQ(static_cast<int64_t>(text.size()), note.Size());
    EXPECT_TRUE(text.ends_with("word899\\par\r\n}"));
}

TEST(CompoundFile, FailuresSayWhat) {
    // Returns "no error" when nothing is thrown, so a missing throw shows as a failed comparison
    // instead of an uncaught exception.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const ECompDocError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir.file("plain.txt"), "not a compound file");
    EXPECT_EQ(message([] { TRootStorage r(""); }), SNoStorageName);
    EXPECT_EQ(message([&] { TRootStorage r(dir.file("plain.txt")); }), SNotAStorageFile);
    EXPECT_EQ(message([] { TStorage s("1", nullptr); }), SNoParentStorage);
    TRootStorage root(FixturePath("v2_three.snt"));
    EXPECT_EQ(message([&] { TStorage s("", &root); }), SNoStorageName);
    EXPECT_EQ(message([&] { TStorage s("9", &root); }), std::string(SStorageOpenFailed) + ": 9");
    // A stream name opened as a storage fails, and so does a storage name opened as a stream in
    // the next lines.
    EXPECT_EQ(message([&] { TStorage s("Version", &root); }), std::string(SStorageOpenFailed) + ": Version");
    EXPECT_EQ(message([&] { TStorageStream s("", &root); }), SNoStreamName);
    EXPECT_EQ(message([&] { TStorageStream s("1", &root); }), std::string(SStreamOpenFailed) + ": 1");
    // Only the prefix is checked, since the rest comes from the system's error text.
    EXPECT_TRUE(message([&] { TRootStorage r(dir.file("missing.snt")); }).starts_with(SRootOpenFailed));
    EXPECT_FALSE(IsStorageFile(dir.file("plain.txt")));
    EXPECT_TRUE(IsStorageFile(FixturePath("v3.snt")));
}

TEST(CompoundFile, DamageRaisesStorageErrors) {
    for (const char* name : {"damaged_truncated.snt", "damaged_fat_loop.snt", "damaged_dir_cycle.snt",
                             "damaged_huge_size.snt"}) {
        // Walk everything the file holds; somewhere the damage must raise.
        bool raised = false;
        try {
            TRootStorage root(FixturePath(name));
            // A stack of storages still to walk. Each entry pairs the owning pointer with the raw
            // one, and the root's owner is null because it lives on the stack.
            std::vector<std::pair<std::unique_ptr<TStorage>, TStorage*>> todo;
            todo.emplace_back(nullptr, &root);
            while (!todo.empty()) {
                auto [owned, s] = std::move(todo.back());
                todo.pop_back();
                std::vector<TStreamEntry> streams;
                s->ListStreams(streams);
                for (const auto& e : streams) TStorageStream(e.name, s).ReadAll();
                std::vector<std::string> subs;
                s->ListStorages(subs);
                for (const auto& n : subs) {
                    auto child = std::make_unique<TStorage>(n, s);
                    TStorage* raw = child.get();
                    todo.emplace_back(std::move(child), raw);
                }
                // `owned` (the storage just walked) goes here; its children keep the file's data alive.
            }
        } catch (const ECompDocError& e) {
            // The operation's message, ": ", and what went wrong.
            const std::string message = e.what();
            // The error counts only if its message has the ": " separator. RecordProperty adds the
            // message to the test's XML output.
            raised = message.find(": ") != std::string::npos;
            RecordProperty(name, message);
        }
        EXPECT_TRUE(raised) << name;
    }
}

}  // namespace
}  // namespace platform
