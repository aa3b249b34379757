// A workbook export over a folder with earlier workbooks, killed at random
// moments: every workbook is afterwards either the earlier one or the
// complete new one (never missing, never a part), what the killed job left
// says by its name whose it is, and the next job removes it, names it and
// leaves no hidden temporary behind.
#include "BatchTestSupport.h"

#include "platform/FsUtil.h"

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <thread>

using namespace cmdtest;

namespace {

class KilledExport : public ProgramTest {
protected:
    // Enough images that a run takes a few seconds: a kill lands inside the
    // export of some workbook most of the time.
    static constexpr int kImages = 80;
    static constexpr int kKills = 4;
};

TEST_F(KilledExport, EveryWorkbookIsTheEarlierOrTheNewOne)
{
    const std::string folder = work + "/album";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> images = FillWithCopies(folder, kImages);
    // The earlier workbooks: of other images under the same names.
    Outcome r = Run({folder, "ExportExcel"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> earlier;
    for (const std::string& name : images) {
        earlier[name] = ReadFile(folder + "/" + name + ".xls");
        std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The new workbooks, and how long a whole job takes here.
    const auto started = std::chrono::steady_clock::now();
    r = Run({folder, "ExportExcel"});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> fresh;
    for (const std::string& name : images) {
        fresh[name] = ReadFile(folder + "/" + name + ".xls");
        ASSERT_NE(fresh[name], earlier[name]) << name;
    }
    // Both kinds are workbooks LibreOffice reads, with their rows.
    const std::string first = folder + "/" + images.front() + ".xls";
    WriteFile(work + "/earlier.xls", earlier[images.front()]);
    const Outcome converted =
        RunCaptured("/usr/bin/soffice",
                    {"--headless", "--convert-to", "csv", "--outdir", work + "/csv", work + "/earlier.xls", first},
                    Environment(), root + "/run");
    ASSERT_EQ(converted.status, 0) << converted.err;
    EXPECT_TRUE(Contains(ReadFile(work + "/csv/earlier.csv"), "/File/Main/FileName"));
    EXPECT_TRUE(Contains(ReadFile(work + "/csv/" + images.front() + ".csv"), "/Iptc/Application/Keywords"));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole job " + std::to_string(took.count()) + " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(0, took.count());
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        for (const std::string& name : images) {
            WriteFile(folder + "/" + name + ".xls", earlier[name]);
        }
        const long killAt = when(random);
        SCOPED_TRACE("killed after " + std::to_string(killAt) + " ms");
        const Started job = Start({folder, "ExportExcel"}, root + "/run");
        std::this_thread::sleep_for(std::chrono::milliseconds(killAt));
        ::kill(job.pid, SIGKILL);
        WaitCaptured(job);

        std::size_t renewed = 0;
        for (const std::string& name : images) {
            const std::string bytes = ReadFile(folder + "/" + name + ".xls");
            EXPECT_TRUE(bytes == earlier[name] || bytes == fresh[name])
                << name << ".xls is neither the earlier workbook nor the new one (" << bytes.size() << " bytes)";
            renewed += bytes == fresh[name] ? 1 : 0;
        }
        // Everything else in the folder is a temporary named after its workbook.
        std::vector<std::string> leftovers;
        for (const std::string& entry : ListDir(folder)) {
            if (entry.size() > 4 && entry.compare(entry.size() - 4, 4, ".xls") == 0) {
                continue;
            }
            if (std::find(images.begin(), images.end(), entry) != images.end()) {
                continue;
            }
            const bool named = std::any_of(images.begin(), images.end(), [&](const std::string& image) {
                return FsUtil::IsTempNameOf(entry, image + ".xls");
            });
            EXPECT_TRUE(named) << entry << " does not say whose it is";
            leftovers.push_back(folder + "/" + entry);
        }

        // The next job removes and names what the killed one left, and
        // writes every workbook anew.
        r = Run({folder, "ExportExcel"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Success());
        for (const std::string& leftover : leftovers) {
            EXPECT_TRUE(Contains(
                r.err, leftover + ": временный файл, оставленный прерванной ранее работой; удаление выполнено"))
                << r.err;
        }
        std::vector<std::string> expected;
        for (const std::string& name : images) {
            expected.push_back(name);
            expected.push_back(name + ".xls");
            EXPECT_EQ(ReadFile(folder + "/" + name + ".xls"), fresh[name]) << name;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListDir(folder), expected) << "a hidden temporary remains";
        RecordProperty("renewed" + std::to_string(round), static_cast<int>(renewed));
    }
}

} // namespace
