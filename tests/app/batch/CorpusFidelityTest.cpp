// Every image of the test data through the program: the tag edit of Artist
// and the XML, text and workbook round trips (export, then import of that
// export) change no tag but the edited one, as ExifTool reads the files
// before and after. A file the program refuses to write stays byte for byte
// as it was, with no temporary file left beside it.
#include "BatchTestSupport.h"

#include "tests/support/Oracles.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest-spi.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

using namespace cmdtest;
namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ what may differ

// Blocks that a write may move: the tags that give their places and sizes.
// Their bytes must be the same before and after: as ExifTool extracts them
// (exiftool -b of the block's own tag, when it has one), or as the file
// holds them at those places.
struct MovableBlock {
    const char* offsets;
    const char* lengths;
    const char* bytes; // the tag ExifTool extracts, or null
};
constexpr MovableBlock kMovableBlocks[] = {
    {"ThumbnailOffset", "ThumbnailLength", "ThumbnailImage"},
    {"PreviewImageStart", "PreviewImageLength", "PreviewImage"},
    {"JpgFromRawStart", "JpgFromRawLength", "JpgFromRaw"},
    {"OtherImageStart", "OtherImageLength", "OtherImage"},
    {"StripOffsets", "StripByteCounts", nullptr},
    {"TileOffsets", "TileByteCounts", nullptr},
};

// The GPS defaults a write adds to a file with GPS data: only as new tags.
const std::map<std::string, std::string> kGpsDefaults = {
    {"GPS:GPSVersionID", "\"2.2.0.0\""},
    {"GPS:GPSMapDatum", "\"WGS-84\""},
};

// The tag the edit sets.
constexpr const char* kEditedTag = "IFD0:Artist";
constexpr const char* kEditedValue = "Corpus Artist";

// Files the program refuses to write, and why: exiv2 cannot write them back
// faithfully. Some are refused for every step, others only for the tag
// edit (the round trips of their own exports change nothing).
struct Refusal {
    const char* file;
    bool everyStep;
    const char* why;
};
const Refusal kRefusals[] = {
    {"fujifilm_e550_syn.raf", true, "exiv2 cannot write RAF"},
    {"minolta_z5_syn.mrw", true, "exiv2 cannot write MRW"},
    {"panasonic_fh25_syn.rw2", true, "exiv2 cannot write RW2 (and its maker-note preview is too long for a cell)"},
    {"sony_dsc_s600.jpg", true, "exiv2 reports the Sony1 maker-note directory invalid while reading"},
    {"canon_syn.crw", false, "exiv2's CRW writer cannot store Artist"},
    {"xmp_only.eps", false, "exiv2's EPS writer cannot hold an Exif block"},
    {"olympus_fe370", false, "exiv2 rebuilds the Olympus maker note without its header"},
};

// ------------------------------------------------------------ ExifTool's view

// `exiftool -j -G1 -a` of one file: "Group:Tag" and the value as the JSON has
// it; a tag that occurs again gets "#2", "#3" after its name. Without the
// file system's facts and ExifTool's version.
using Tags = std::map<std::string, std::string>;

std::vector<Tags> ParseExifToolJson(const std::string& json)
{
    std::vector<Tags> files;
    std::size_t pos = 0;
    while (pos < json.size()) {
        std::size_t end = json.find('\n', pos);
        if (end == std::string::npos) {
            end = json.size();
        }
        std::string line = json.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("[{", 0) == 0 || line.rfind("{", 0) == 0) {
            files.emplace_back();
            continue;
        }
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string::npos ? open : line.find("\": ", open + 1);
        if (close == std::string::npos || files.empty()) {
            continue;
        }
        const std::string key = line.substr(open + 1, close - open - 1);
        if (key == "SourceFile" || key.rfind("System:", 0) == 0 || key == "ExifTool:ExifToolVersion") {
            continue;
        }
        std::string value = line.substr(close + 3);
        if (!value.empty() && value.back() == ',') {
            value.pop_back();
        }
        Tags& tags = files.back();
        std::string name = key;
        for (int n = 2; tags.count(name) != 0; ++n) {
            name = key + "#" + std::to_string(n);
        }
        tags[name] = value;
    }
    return files;
}

// ------------------------------------------------------------ one file

enum Step { kEdit, kXml, kText, kWorkbook, kStepCount };
const char* const kStepNames[kStepCount] = {"tag edit", "XML round trip", "text round trip", "workbook round trip"};

struct StepResult {
    bool refused = false;
    std::string output; // the program's standard error when it refused
    std::vector<std::string> problems;
};

struct FileResult {
    std::string file; // path under images/
    StepResult steps[kStepCount];
    std::vector<std::string> problems; // about the file as a whole
};

class CorpusFidelity : public ProgramTest {
protected:
    static std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

    // The command lines of one step on its copy.
    static std::vector<std::string> StepLines(Step step, const std::string& copy)
    {
        switch (step) {
        case kEdit:
            return {Quoted(copy) + " Exif/Image/Artist \"" + kEditedValue + "\""};
        case kXml:
            return {Quoted(copy) + " ExportXML", Quoted(copy) + " ImportXML " + Quoted(copy + ".xml")};
        case kText:
            return {Quoted(copy) + " ExportCSV", Quoted(copy) + " ImportCSV " + Quoted(copy + ".txt")};
        case kWorkbook:
            return {Quoted(copy) + " ExportExcel", Quoted(copy) + " ImportExcel " + Quoted(copy + ".xls")};
        default:
            return {};
        }
    }

    Outcome RunCommandFile(const std::string& folder, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        const std::string commands = folder + "/commands.txt";
        WriteFile(commands, text);
        // Each file's old copies go into a Trash of its own.
        return RunCaptured(std::string(ZANDREL_BIN_DIR) + "/zandrel", {commands},
                           Environment({"XDG_DATA_HOME=" + folder + "/data"}), folder);
    }

    Outcome ExifToolOf(const std::string& folder, const std::vector<std::string>& args)
    {
        return RunCaptured("/usr/bin/exiftool", args, Environment(), folder);
    }

    // The bytes ExifTool extracts for one tag ("IFD1:ThumbnailImage").
    std::string ExtractedBytes(const std::string& folder, const std::string& tag, const std::string& path)
    {
        const Outcome r = ExifToolOf(folder, {"-b", "-" + tag, path});
        return r.status == 0 ? r.out : std::string();
    }

    // The numbers of a listed value ("8", "\"8 1008\"").
    static std::vector<std::uint64_t> Numbers(const std::string& value)
    {
        std::vector<std::uint64_t> numbers;
        std::string digits;
        for (const char c : value + " ") {
            if (c >= '0' && c <= '9') {
                digits += c;
            } else if (!digits.empty()) {
                numbers.push_back(std::stoull(digits));
                digits.clear();
            }
        }
        return numbers;
    }

    // Where a file's Exif offsets count from: the TIFF header, which opens
    // TIFF-based files and follows "Exif\0\0" in a JPEG.
    static std::size_t TiffBase(const std::string& bytes)
    {
        if (bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
            && static_cast<unsigned char>(bytes[1]) == 0xD8) {
            const std::size_t exif = bytes.find(std::string("Exif\0\0", 6));
            return exif == std::string::npos ? 0 : exif + 6;
        }
        return 0;
    }

    // The bytes at the places and sizes a listing gives; none when the
    // listing lacks them or they do not lie in the file.
    static std::optional<std::string> BytesAt(const std::string& file, const Tags& tags, const std::string& offsetsTag,
                                              const std::string& lengthsTag)
    {
        if (tags.count(offsetsTag) == 0 || tags.count(lengthsTag) == 0) {
            return std::nullopt;
        }
        // A long list ExifTool shows as binary data; -b gives its numbers.
        const auto numbers = [&](const std::string& tag) {
            const std::string& value = tags.at(tag);
            return Numbers(value.find("(Binary data") == std::string::npos
                               ? value
                               : testsupport::Capture("exiftool -b -" + testsupport::ShellQuote(tag) + " "
                                                      + testsupport::ShellQuote(file)));
        };
        const std::vector<std::uint64_t> offsets = numbers(offsetsTag);
        const std::vector<std::uint64_t> lengths = numbers(lengthsTag);
        if (offsets.empty() || offsets.size() != lengths.size()) {
            return std::nullopt;
        }
        const std::string bytes = ReadFile(file);
        const std::size_t base = TiffBase(bytes);
        std::string block;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            if (base + offsets[i] + lengths[i] > bytes.size()) {
                return std::nullopt;
            }
            block += bytes.substr(base + offsets[i], lengths[i]);
        }
        return block;
    }

    // Whether a changed place or size tag belongs to a block whose bytes stayed the same.
    bool BlockKept(const std::string& folder, const std::string& tag, const Tags& before, const Tags& after,
                   const std::string& original, const std::string& copy)
    {
        const std::string group = tag.substr(0, tag.find(':') + 1);
        const std::string name = tag.substr(tag.find(':') + 1);
        for (const MovableBlock& block : kMovableBlocks) {
            if (name != block.offsets && name != block.lengths) {
                continue;
            }
            const std::string offsets = group + block.offsets;
            const std::string lengths = group + block.lengths;
            const std::optional<std::string> old = BytesAt(original, before, offsets, lengths);
            if (old && old == BytesAt(copy, after, offsets, lengths)) {
                return true;
            }
            if (block.bytes != nullptr) {
                const std::string extracted = ExtractedBytes(folder, group + block.bytes, original);
                return !extracted.empty() && extracted == ExtractedBytes(folder, group + block.bytes, copy);
            }
        }
        return false;
    }

    // The differences of one step that nothing allows, as "tag: before -> after".
    std::vector<std::string> Compare(const std::string& folder, Step step, const Tags& before, const Tags& after,
                                     const std::string& original, const std::string& copy)
    {
        std::vector<std::string> changed;
        for (const auto& [tag, value] : before) {
            const auto it = after.find(tag);
            if (it == after.end()) {
                changed.push_back(tag);
            } else if (it->second != value) {
                changed.push_back(tag);
            }
        }
        for (const auto& [tag, value] : after) {
            if (before.count(tag) == 0) {
                changed.push_back(tag);
            }
        }
        auto text = [&](const std::string& tag) {
            const auto b = before.find(tag);
            const auto a = after.find(tag);
            return tag + ": " + (b == before.end() ? std::string("(none)") : b->second) + " -> "
                   + (a == after.end() ? std::string("(none)") : a->second);
        };
        std::vector<std::string> problems;
        for (const std::string& tag : changed) {
            if (step == kEdit && tag == kEditedTag && after.count(tag) != 0
                && after.at(tag) == "\"" + std::string(kEditedValue) + "\"") {
                continue;
            }
            const auto gps = kGpsDefaults.find(tag);
            if (gps != kGpsDefaults.end() && before.count(tag) == 0 && after.count(tag) != 0
                && after.at(tag) == gps->second) {
                continue;
            }
            // The edit gives a file without Exif its first Exif block.
            if (step == kEdit && tag == "File:ExifByteOrder" && before.count(tag) == 0) {
                continue;
            }
            if (BlockKept(folder, tag, before, after, original, copy)) {
                continue;
            }
            problems.push_back(text(tag));
        }
        return problems;
    }

    FileResult RunFile(const std::string& file, const std::string& folder)
    {
        FileResult result;
        result.file = file;
        const fs::path source = fs::path(ZANDREL_TEST_DATA) / "images" / file;
        const std::string name = source.filename().string();
        const std::string original = folder + "/original-" + name;
        fs::create_directories(folder);
        fs::copy_file(source, original);
        std::string copies[kStepCount];
        std::vector<std::string> lines;
        for (int s = 0; s < kStepCount; ++s) {
            const std::string stepFolder = folder + "/" + std::to_string(s);
            fs::create_directories(stepFolder);
            copies[s] = stepFolder + "/" + name;
            fs::copy_file(source, copies[s]);
            for (const std::string& line : StepLines(static_cast<Step>(s), copies[s])) {
                lines.push_back(line);
            }
        }
        // All steps in one run; when one of them is refused (the run stops
        // there), every step again on its own.
        Outcome all = RunCommandFile(folder, lines);
        if (all.status != 0) {
            for (int s = 0; s < kStepCount; ++s) {
                fs::copy_file(source, copies[s], fs::copy_options::overwrite_existing);
                const Outcome one = RunCommandFile(folder, StepLines(static_cast<Step>(s), copies[s]));
                if (one.status != 0) {
                    result.steps[s].refused = true;
                    result.steps[s].output = one.err;
                }
            }
        }

        std::vector<std::string> args = {"-j", "-G1", "-a", original};
        for (const std::string& copy : copies) {
            args.push_back(copy);
        }
        const Outcome listing = ExifToolOf(folder, args);
        const std::vector<Tags> tags = ParseExifToolJson(listing.out);
        if (tags.size() != 1 + kStepCount) {
            result.problems.push_back("exiftool gave " + std::to_string(tags.size()) + " listings: " + listing.err);
            return result;
        }
        const std::string originalBytes = ReadFile(original);
        for (int s = 0; s < kStepCount; ++s) {
            StepResult& step = result.steps[s];
            const std::string stepFolder = folder + "/" + std::to_string(s);
            if (!fstest::ImiFiles(stepFolder).empty()) {
                step.problems.push_back("a temporary file is left: " + fstest::ImiFiles(stepFolder).front());
            }
            if (step.refused) {
                if (ReadFile(copies[s]) != originalBytes) {
                    step.problems.push_back("refused, but the file changed");
                }
                continue;
            }
            step.problems = Compare(folder, static_cast<Step>(s), tags[0], tags[1 + s], original, copies[s]);
        }
        return result;
    }
};

// The corpus is what the MANIFEST names: exports a user wrote beside the
// images, and files no line names, are not taken for images.
TEST(CorpusImages, OnlyTheFilesTheManifestNames)
{
    testsupport::TempFolder data("zandrel-corpus");
    WriteFile(data / "MANIFEST.txt", "Fixture files: file | package | source | licence\n"
                                     "images/: one folder per kind (jpeg, raw); bad/ holds damaged files\n"
                                     "images/jpeg/a.jpg | pkg | a | MIT\n"
                                     "images/jpeg/orientation_[1-2].jpg, b.jpg | pkg | o | MIT\n"
                                     "images/raw/*_syn.{nef,dng} | derived | r | MIT\n"
                                     "images/bad/broken.jpg | pkg | b | MIT\n"
                                     "picture/thumb.jpg | derived | t | MIT\n");
    for (const char* folder : {"images/jpeg", "images/raw", "images/bad", "picture"}) {
        fs::create_directories(data / folder);
    }
    for (const char* file :
         {"jpeg/a.jpg", "jpeg/a.jpg.xml", "jpeg/a.jpg.txt", "jpeg/a.jpg.xls", "jpeg/orientation_1.jpg",
          "jpeg/orientation_2.jpg", "jpeg/orientation_3.jpg", "jpeg/b.jpg", "jpeg/unlisted.jpg", "raw/x_syn.nef",
          "raw/x_syn.nef.xml", "raw/y_syn.dng", "raw/z_syn.cr2", "bad/broken.jpg"}) {
        WriteFile(data / ("images/" + std::string(file)), "bytes");
    }
    WriteFile(data / "picture/thumb.jpg", "bytes");
    fs::create_directories(data / "images/raw/w_syn.nef");

    const std::vector<std::string> expected = {
        "jpeg/a.jpg",    "jpeg/b.jpg",   "jpeg/orientation_1.jpg", "jpeg/orientation_2.jpg",
        "raw/x_syn.nef", "raw/y_syn.dng"};
    EXPECT_EQ(testsupport::CorpusImages(data.Path()), expected);

    // A name that matches no file (a fixture removed, a typing slip) is a fault of the MANIFEST.
    fs::remove(data / "images/jpeg/b.jpg");
    EXPECT_NONFATAL_FAILURE(testsupport::CorpusImages(data.Path()),
                            "MANIFEST.txt:4: no file matches images/jpeg/b.jpg");
}

TEST_F(CorpusFidelity, EditAndRoundTripsChangeNothingElse)
{
    const std::vector<std::string> all = testsupport::CorpusImages();
    ASSERT_GE(all.size(), 50u) << "the images are missing";
    // Files of the same bytes give the same results: each content runs once,
    // under the first of its names.
    std::vector<std::string> files;
    std::map<std::string, std::vector<std::string>> sameBytes;
    {
        std::map<std::string, std::string> firstName;
        for (const std::string& file : all) {
            const std::string bytes = ReadFile(std::string(ZANDREL_TEST_DATA) + "/images/" + file);
            const auto [it, added] = firstName.emplace(bytes, file);
            if (added) {
                files.push_back(file);
            } else {
                sameBytes[it->second].push_back(file);
            }
        }
    }

    // A few files at a time: each runs the program and ExifTool.
    std::vector<FileResult> results(files.size());
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                results[i] = RunFile(files[i], work + "/corpus/" + std::to_string(i));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    for (FileResult& result : results) {
        for (const std::string& other : sameBytes[result.file]) {
            result.file += " (and " + other + ")";
        }
        for (const std::string& problem : result.problems) {
            ADD_FAILURE() << result.file << ": " << problem;
        }
        const Refusal* expected = nullptr;
        for (const Refusal& refusal : kRefusals) {
            if (result.file.find(refusal.file) != std::string::npos) {
                expected = &refusal;
            }
        }
        bool refused = false;
        for (int s = 0; s < kStepCount; ++s) {
            const StepResult& step = result.steps[s];
            refused = refused || step.refused;
            if (step.refused && (expected == nullptr || (!expected->everyStep && s != kEdit))) {
                ADD_FAILURE() << result.file << ", " << kStepNames[s] << ": refused:" << step.output;
            }
            for (const std::string& problem : step.problems) {
                ADD_FAILURE() << result.file << ", " << kStepNames[s] << ": " << problem;
            }
        }
        if (expected != nullptr && !refused) {
            std::cout << "note: " << result.file << " is no longer refused (" << expected->why << ")\n";
        }
    }
}

} // namespace
