// A job killed at random points of a folder edit: every image is afterwards
// either its old file or the complete new one, no old file is lost (a
// replaced one is in the Trash), and everything left behind says by its name
// whose it is. The next job on the folder removes what is provably left over
// (no running program holds it), names each thing it removed, and puts each
// old file into the Trash once.
#include "BatchTestSupport.h"

#include "platform/FsUtil.h"
#include "platform/Trash.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <csignal>
#include <random>
#include <set>
#include <thread>

using namespace cmdtest;

namespace {

class KilledJob : public ProgramTest {
protected:
    static constexpr int kImages = 50;

    std::vector<std::string> MakeFolder(const std::string& folder)
    {
        std::filesystem::remove_all(folder);
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        return FillWithCopies(folder, kImages);
    }

    Outcome Edit(const std::string& folder) { return Run({folder, "Exif/Image/Artist", "Killed Artist"}); }

    // The invariants after a kill; returns the leftovers beside the images.
    std::vector<std::string> ExpectOldOrNew(const std::string& folder, const std::vector<std::string>& names,
                                            const std::string& oldBytes, const std::string& newBytes)
    {
        std::size_t rewritten = 0;
        for (const std::string& name : names) {
            const std::string bytes = ReadFile(folder + "/" + name);
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << name << " is neither the old nor the new file";
            rewritten += bytes == newBytes ? 1 : 0;
        }
        // Every other entry of the folder is a temporary file named after its image.
        std::vector<std::string> leftovers;
        for (const std::string& entry : ListDir(folder)) {
            if (std::find(names.begin(), names.end(), entry) != names.end()) {
                continue;
            }
            const bool named = std::any_of(names.begin(), names.end(),
                                           [&](const std::string& n) { return FsUtil::IsTempNameOf(entry, n); });
            EXPECT_TRUE(named) << entry << " does not say whose it is";
            leftovers.push_back(folder + "/" + entry);
        }
        // The Trash holds the old file of every image that was replaced.
        std::size_t oldInTrash = 0;
        for (const std::string& entry : TrashFiles()) {
            EXPECT_EQ(ReadFile(HomeTrash() + "/files/" + entry), oldBytes) << entry;
            ++oldInTrash;
        }
        EXPECT_GE(oldInTrash, rewritten) << "an old file is lost";
        // Each .trashinfo is whole and names an image; other files in info/
        // are the temporary files of .trashinfo files.
        for (const std::string& entry : ListDir(HomeTrash() + "/info")) {
            const std::string text = ReadFile(HomeTrash() + "/info/" + entry);
            if (entry.size() > 10 && entry.compare(entry.size() - 10, 10, ".trashinfo") == 0) {
                const std::size_t at = text.find("\nPath=");
                EXPECT_EQ(text.rfind("[Trash Info]\nPath=", 0), 0u) << entry << ": " << text;
                if (at == std::string::npos) {
                    continue;
                }
                const std::string path =
                    Trash::PercentDecodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6));
                EXPECT_EQ(FsUtil::DirName(path), folder) << entry;
                EXPECT_TRUE(Contains(text, "\nDeletionDate=") && text.back() == '\n') << entry << ": " << text;
            } else {
                const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                    return entry.find(n) != std::string::npos && entry.find(".trashinfo.IMI") != std::string::npos;
                });
                EXPECT_TRUE(named) << entry << " in the Trash's info folder does not say whose it is";
            }
        }
        return leftovers;
    }
};

TEST_F(KilledJob, EveryImageIsOldOrNewAndLeftoversAreNamed)
{
    const std::string folder = work + "/album";
    // The new file, and how long a whole job takes here.
    std::vector<std::string> names = MakeFolder(folder);
    const std::string oldBytes = ReadFile(folder + "/" + names[0]);
    const auto started = std::chrono::steady_clock::now();
    const Outcome whole = Edit(folder);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string newBytes = ReadFile(folder + "/" + names[0]);
    ASSERT_NE(newBytes, oldBytes);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole job " + std::to_string(took.count()) + " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(0, took.count());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(HomeTrash());
        names = MakeFolder(folder);
        const long killAt = when(random);
        SCOPED_TRACE("killed after " + std::to_string(killAt) + " ms");
        const Started job = Start({folder, "Exif/Image/Artist", "Killed Artist"}, root + "/run");
        std::this_thread::sleep_for(std::chrono::milliseconds(killAt));
        ::kill(job.pid, SIGKILL);
        WaitCaptured(job);
        const std::vector<std::string> leftovers = ExpectOldOrNew(folder, names, oldBytes, newBytes);

        // What the Trash holds that the next job must clear: unfinished
        // entries, entries of old files still in place, entries without files.
        std::vector<std::string> trashDebris;
        for (const std::string& entry : ListDir(HomeTrash() + "/info")) {
            const std::string info = HomeTrash() + "/info/" + entry;
            if (FsUtil::IsTempName(entry)) {
                trashDebris.push_back(info);
                continue;
            }
            const std::string name = entry.substr(0, entry.size() - 10);
            const std::string file = HomeTrash() + "/files/" + name;
            struct stat inTrash {};
            struct stat original {};
            const std::string text = ReadFile(info);
            const std::size_t at = text.find("\nPath=");
            const std::string path = Trash::PercentDecodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6));
            if (::lstat(file.c_str(), &inTrash) != 0) {
                trashDebris.push_back(info);
            } else if (::lstat(path.c_str(), &original) == 0 && original.st_ino == inTrash.st_ino) {
                trashDebris.push_back(file);
            }
        }

        // The next job finishes the folder, removing and naming what it found.
        const Outcome again = Edit(folder);
        EXPECT_EQ(again.status, 0) << again.err;
        for (const std::string& leftover : leftovers) {
            EXPECT_TRUE(Contains(again.err, leftover
                                                + ": временный файл, оставленный прерванной ранее работой; "
                                                  "удаление выполнено"))
                << again.err;
            EXPECT_FALSE(fstest::Exists(leftover)) << leftover << " was kept";
        }
        for (const std::string& debris : trashDebris) {
            EXPECT_TRUE(Contains(again.err, debris + ": ")) << debris << " is not named:\n" << again.err;
        }
        for (const std::string& name : names) {
            EXPECT_EQ(ReadFile(folder + "/" + name), newBytes) << name;
        }
        // Nothing is left but the images, and the Trash holds each old file
        // once (a re-run that rewrites a new file puts that into the Trash too).
        EXPECT_EQ(ListDir(folder), names);
        std::map<std::string, int> trashedOld;
        for (const std::string& entry : ListDir(HomeTrash() + "/info")) {
            const std::string text = ReadFile(HomeTrash() + "/info/" + entry);
            const std::size_t at = text.find("\nPath=");
            ASSERT_NE(at, std::string::npos) << entry << ": " << text;
            const std::string bytes = ReadFile(HomeTrash() + "/files/" + entry.substr(0, entry.size() - 10));
            EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << entry;
            if (bytes == oldBytes) {
                ++trashedOld[Trash::PercentDecodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6))];
            }
        }
        EXPECT_EQ(TrashFiles().size(), ListDir(HomeTrash() + "/info").size());
        for (const std::string& name : names) {
            EXPECT_EQ(trashedOld[folder + "/" + name], 1)
                << name << "'s old file is in the Trash " << trashedOld[folder + "/" + name] << " times";
        }
    }
}

// A command file of ClearExif lines, one per image, killed at random points:
// its lines are prepared ahead on workers, and the run again sweeps what the
// killed one left before any of them writes, as a folder job does. Every
// image ends cleared, nothing is left beside the images or in the Trash's
// folders but whole entries, and each original is in the Trash once.
TEST_F(KilledJob, ACommandFileRunAgainPutsEachOriginalIntoTheTrashOnce)
{
    const std::string folder = work + "/album";
    std::vector<std::string> names = MakeFolder(folder);
    const std::string oldBytes = ReadFile(folder + "/" + names[0]);
    const std::string commands = work + "/clear.txt";
    std::string lines;
    for (const std::string& name : names) {
        lines += folder + "/" + name + " ClearExif\n";
    }
    WriteFile(commands, lines);
    const std::vector<std::string> workers = {"ZANDREL_WORKERS=4"};
    const auto started = std::chrono::steady_clock::now();
    const Outcome whole = Run({commands}, RunOptions{0, workers});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string newBytes = ReadFile(folder + "/" + names[0]);
    ASSERT_NE(newBytes, oldBytes);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a whole run " + std::to_string(took.count()) + " ms");
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(0, took.count());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(HomeTrash());
        names = MakeFolder(folder);
        const long killAt = when(random);
        SCOPED_TRACE("killed after " + std::to_string(killAt) + " ms");
        const Started job = Start({commands}, root + "/run", workers);
        std::this_thread::sleep_for(std::chrono::milliseconds(killAt));
        ::kill(job.pid, SIGKILL);
        WaitCaptured(job);
        ExpectOldOrNew(folder, names, oldBytes, newBytes);

        const Outcome again = Run({commands}, RunOptions{0, workers});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(ListDir(folder), names);
        for (const std::string& name : names) {
            EXPECT_EQ(ReadFile(folder + "/" + name), newBytes) << name;
        }
        // Only whole entries: no temporary or hidden file in either folder
        // of the Trash, every entry with its file.
        std::map<std::string, int> trashed;
        for (const std::string& entry : ListDir(HomeTrash() + "/info")) {
            ASSERT_FALSE(entry.empty());
            EXPECT_NE(entry.front(), '.') << entry << " is left in the Trash's info folder";
            EXPECT_TRUE(entry.ends_with(".trashinfo")) << entry;
            const std::string text = ReadFile(HomeTrash() + "/info/" + entry);
            const std::size_t at = text.find("\nPath=");
            ASSERT_NE(at, std::string::npos) << entry << ": " << text;
            EXPECT_EQ(ReadFile(HomeTrash() + "/files/" + entry.substr(0, entry.size() - 10)), oldBytes) << entry;
            ++trashed[Trash::PercentDecodePath(text.substr(at + 6, text.find('\n', at + 1) - at - 6))];
        }
        for (const std::string& entry : TrashFiles()) {
            EXPECT_NE(entry.front(), '.') << entry << " is left in the Trash's files folder";
        }
        EXPECT_EQ(TrashFiles().size(), ListDir(HomeTrash() + "/info").size());
        for (const std::string& name : names) {
            EXPECT_EQ(trashed[folder + "/" + name], 1)
                << name << "'s original is in the Trash " << trashed[folder + "/" + name] << " times";
        }
    }
}

// A leftover planted beside an image: no program holds it, so the next job
// there removes it and names it; the job succeeds.
TEST_F(KilledJob, ALeftoverBesideTheImageIsRemovedAndNamed)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string leftover = work + "/.img.jpg.IMIq1w2e3";
    WriteFile(leftover, "half a picture");
    const Outcome r = Run({image, "Exif/Image/Artist", "New Artist"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Success());
    EXPECT_EQ(r.err, Framed(leftover + ": временный файл, оставленный прерванной ранее работой; удаление выполнено"));
    EXPECT_FALSE(fstest::Exists(leftover));
}

// Leftovers of two images and of an export in a folder, with names that
// only look like such temporary names beside them: each leftover is removed
// and named once, in the order of the names, before the job starts, whether
// the files are done one after another or by workers; the others stay.
TEST_F(KilledJob, LeftoversInAFolderAreRemovedAndNamedBeforeTheJob)
{
    const std::string folder = work + "/album";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < 4; ++i) {
        std::filesystem::copy_file(Fixture("commands/keywords.jpg"), folder + "/img" + std::to_string(i) + ".jpg");
    }
    const std::vector<std::string> leftovers = {"/.img1.jpg.IMIa1a1a1", "/.img1.jpg.IMIb2b2b2",
                                                "/.img1.jpg.xml.IMId4d4d4", "/.img3.jpg.IMIc3c3c3"};
    const std::vector<std::string> lookalikes = {"/.img2.jpg.IMIe5e5e", "/img2.jpg.IMIf6f6f6", "/.img0.jpg.IMI",
                                                 "/.img0.jpg.IMIa-b_c7"};
    for (const std::string& name : lookalikes) {
        WriteFile(folder + name, "something else");
    }
    for (const char* workers : {"1", "8"}) {
        SCOPED_TRACE(std::string("workers ") + workers);
        std::string expected;
        for (const std::string& name : leftovers) {
            WriteFile(folder + name, "half a picture");
            expected += Framed(folder + name
                               + ": временный файл, оставленный прерванной ранее работой; "
                                 "удаление выполнено");
        }
        const Outcome r = Run({folder, "Exif/Image/Artist", "New Artist"},
                              {.environment = {std::string("ZANDREL_WORKERS=") + workers}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err + r.out, expected + Success());
        for (const std::string& name : leftovers) {
            EXPECT_FALSE(fstest::Exists(folder + name)) << name;
        }
        for (const std::string& name : lookalikes) {
            EXPECT_EQ(ReadFile(folder + name), "something else") << name;
        }
    }
}

} // namespace
