/*
 * Exercises the archive on real files: how folders are named, what a kept run holds, and how
 * waiting runs leave the list once marked. Each fixture test starts with an empty archive folder,
 * fills it through keep(), then checks the paths keepRun returned, the bytes on disk and the list
 * from waitingRuns. Markers are checked both through that list and by reading delivery.json
 * directly.
 */
#include "station/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace station {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" as written on every system. A file that cannot be opened reads as "",
// so a missing log shows up as a content mismatch.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(ArchiveNames, FolderOfARun) {
    EXPECT_EQ(runFolderName("2026-12-17T08:05:09", "2027-01-01T00:00:00", 1), "2026-12-17_08-05-09_B1");
    // An empty start, or one cut short like "2026-12" below, gives way to the second time as a
    // whole; nothing of the partial date is kept.
    EXPECT_EQ(runFolderName("", "2027-01-01T10:11:12", 0), "2027-01-01_10-11-12_B0");
    EXPECT_EQ(runFolderName("2026-12", "2027-01-01T10:11:12", -3), "2027-01-01_10-11-12_B-3");
    // Replacement goes byte by byte: "№" is three bytes in UTF-8 and becomes three underscores.
    // Dots are kept inside a name, but ".." alone would lead out of the archive and becomes "_".
    const struct {
        const char* serial;
        const char* folder;
    } serials[] = {
        {"00042", "00042"}, {"", "unknown"},         {"A-7_b.2", "A-7_b.2"}, {"../x", ".._x"},
        {"..", "_"},        {"a/b\\c:d", "a_b_c_d"}, {"<\"'>", "____"},      {"№5", "___5"},
    };
    for (const auto& s : serials) EXPECT_EQ(serialFolderName(s.serial), s.folder) << s.serial;
}

class ArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; the folder is
        // cleared first in case an earlier process with the same id left one behind.
        archive_ = fs::temp_directory_path() / ("ktr620-station-archive-" + std::to_string(getpid()));
        fs::remove_all(archive_);
        fs::create_directories(archive_);
        facts_.station = "pc07";
        facts_.process_start = "2026-12-17T08:05:08";
        facts_.exit_code = 0;
    }
    void TearDown() override { fs::remove_all(archive_); }

    // Keeps a run of slot 1, so every folder name here ends in "_B1" or "_B1-n". Tests vary the
    // protocol text to tell runs with equal names apart.
    fs::path keep(const std::string& serial, const std::string& start, bool waiting = false,
                  const std::string& protocol = "protocol bytes\r\n") {
        const RunLogs logs{"protoc1.log", "screen1.log", protocol, "screen bytes\r\n"};
        const RunSummary run{serial, start, "{}\n"};
        return keepRun(archive_, logs, run, facts_, 1, waiting);
    }

    fs::path archive_;
    delivery::StationFacts facts_;
};

TEST_F(ArchiveTest, ARunIsKeptWholeAndANameIsNeverTakenTwice) {
    const fs::path first = keep("00042", "2026-12-17T08:05:09", false, "first");
    const fs::path second = keep("00042", "2026-12-17T08:05:09", false, "second");
    const fs::path third = keep("00042", "2026-12-17T08:05:09", false, "third");
    EXPECT_EQ(first, archive_ / "00042" / "2026-12-17_08-05-09_B1");
    EXPECT_EQ(second, archive_ / "00042" / "2026-12-17_08-05-09_B1-2");
    EXPECT_EQ(third, archive_ / "00042" / "2026-12-17_08-05-09_B1-3");
    EXPECT_EQ(readBytes(first / "protoc1.log"), "first");
    EXPECT_EQ(readBytes(second / "protoc1.log"), "second");
    EXPECT_EQ(readBytes(first / "screen1.log"), "screen bytes\r\n");
    EXPECT_EQ(readBytes(first / "record.json"), "{}\n");
    EXPECT_EQ(
        delivery::station_facts_from_json(nlohmann::json::parse(readBytes(first / "station.json"))).station,
        "pc07");
    // Nothing else: no temporary folder left, no delivery marker without a server.
    size_t entries = 0;
    // A temporary folder left beside the three runs would raise this count, even one whose name
    // begins with a dot.
    for (const auto& e : fs::directory_iterator(archive_ / "00042"))
        entries += e.path().filename() != "" ? 1 : 0;
    EXPECT_EQ(entries, 3u);
    EXPECT_FALSE(fs::exists(first / "delivery.json"));
    EXPECT_FALSE(fs::exists(archive_ / ".waiting"));
}

TEST_F(ArchiveTest, NoArchiveNoRun) {
    const fs::path missing = archive_ / "missing";
    const RunLogs logs{"protoc1.log", "screen1.log", "p", "s"};
    // The archive's root must already exist: keepRun throws and does not create it, even for a run
    // that is to wait.
    EXPECT_THROW(keepRun(missing, logs, RunSummary{"1", "", ""}, facts_, 1, true), KeepError);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ArchiveTest, WaitingRunsOldestFirstUntilMarked) {
    // Kept neither in time order nor in path order: "00007" sorts first by name but holds the
    // latest run, so only sorting by start time gives the expected list.
    const fs::path late = keep("00007", "2026-12-18T09:00:00", true);
    const fs::path early = keep("00042", "2026-12-17T08:05:09", true);
    const fs::path unknown = keep("", "2026-12-17T10:00:00", true);
    // Runs of one slot started in the same second: in the order kept (the
    // second's folder "..._B1-2" sorts before "..._B1" by its bytes), and
    // the tenth after the second.
    std::vector<fs::path> sameSecond;
    for (int n = 1; n <= 10; ++n) sameSecond.push_back(keep("00042", "2026-12-17T09:00:00", true));
    std::vector<fs::path> expected{early};
    expected.insert(expected.end(), sameSecond.begin(), sameSecond.end());
    expected.insert(expected.end(), {unknown, late});
    EXPECT_EQ(waitingRuns(archive_), expected);
    for (const fs::path& run : sameSecond) markRun(archive_, run, DeliveryState::delivered, 201, "{}");
    EXPECT_EQ(waitingRuns(archive_), (std::vector<fs::path>{early, unknown, late}));
    // A run kept as waiting has its marker from the start, before any markRun.
    EXPECT_NE(readBytes(early / "delivery.json").find("\"waiting\""), std::string::npos);
    const RunLogs back = keptLogs(early);
    EXPECT_EQ(back.protocolName, "protoc1.log");
    EXPECT_EQ(back.screenName, "screen1.log");
    EXPECT_EQ(back.protocol, "protocol bytes\r\n");
    EXPECT_EQ(back.screen, "screen bytes\r\n");

    markRun(archive_, early, DeliveryState::delivered, 201, "{\"id\": 1}");
    markRun(archive_, unknown, DeliveryState::rejected, 400, "no run");
    // Marking a run as waiting again records the failed attempt but leaves it in the list;
    // delivered and rejected both take a run out.
    markRun(archive_, late, DeliveryState::waiting, 503, "HTTP 503");
    EXPECT_EQ(waitingRuns(archive_), (std::vector<fs::path>{late}));
    const auto marker = nlohmann::json::parse(readBytes(unknown / "delivery.json"));
    EXPECT_EQ(marker["state"], "rejected");
    EXPECT_EQ(marker["status"], 400);
    EXPECT_EQ(marker["answer"], "no run");
    // The text given to markRun lands under "reason" for a waiting run, but under "answer" for the
    // rejected one above.
    EXPECT_EQ(nlohmann::json::parse(readBytes(late / "delivery.json"))["reason"], "HTTP 503");
}

}  // namespace
}  // namespace station
