// The help document built twice from one source gives the same bytes: its clock
// comes from SOURCE_DATE_EPOCH.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "store/block_file.h"
#include "store/object_store.h"
#include "support/temp_dir.h"

namespace app {
namespace {

// SOURCE_DATE_EPOCH is set only for this one command; paths are single-quoted so spaces survive
// the shell; the result is the tool's exit code, or -1 if it did not exit normally.
int BuildHelp(const std::string& output, const char* epoch) {
    std::string command = std::string("SOURCE_DATE_EPOCH=") + epoch + " '" + TESSALY_MAKE_HELP + "' '" +
                          TESSALY_HELP_SOURCE + "' '" + output + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the topic-tree record read-only and takes its first 8 bytes as a double; a shorter record
// gives 0.
double TreeStamp(const std::string& path) {
    store::TKWODB db;
    db.ReadOnly = true;
    db.Open(path, false);
    const std::vector<uint8_t> record = db.BlockFile()->ReadRecord(store::kRecTopicTree);
    db.Close();
    double stamp = 0;
    if (record.size() >= 8) std::memcpy(&stamp, record.data(), 8);
    return stamp;
}

TEST(HelpBuild, TwoBuildsWithOneSourceDateGiveTheSameBytes) {
    testing_support::TempDir dir;
    const std::string first = dir.file("first.varnook");
    const std::string second = dir.file("second.varnook");
    ASSERT_EQ(BuildHelp(first, "1700000000"), 0);
    ASSERT_EQ(BuildHelp(second, "1700000000"), 0);
    const std::string bytes = testing_support::ReadFileBytes(first);
    ASSERT_GT(bytes.size(), 1040u);
    // Whole-file byte equality between two builds with the same epoch.
    EXPECT_TRUE(bytes == testing_support::ReadFileBytes(second));
    // 2023-11-14 22:13:20 UTC as days since 1899-12-30.
    EXPECT_DOUBLE_EQ(TreeStamp(first), 25569.0 + 1700000000.0 / 86400.0);

    const std::string other = dir.file("other.varnook");
    // This epoch is exactly one day (86400 seconds) later, so the stamp, counted in days, must
    // grow by 1.0.
    ASSERT_EQ(BuildHelp(other, "1700086400"), 0);
    EXPECT_NEAR(TreeStamp(other), TreeStamp(first) + 1.0, 1e-9);
}

}  // namespace
}  // namespace app
