// Where an empty Iptc dataset may stand: the block must not end with one,
// and the dataset moved to the end keeps the order of a repeatable dataset.
#include "metadata/IptcBlockEnd.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ZEVUza;

namespace {

constexpr std::size_t kNothing = IptcBlockEnd::kNothing;

struct EndCase {
    const char* name;
    std::vector<IptcSlot> slots; // record, dataset, empty
    bool readable;
    std::size_t moveLast;
    std::uint16_t lastRecord;
};

const EndCase kCases[] = {
    {"no data", {}, true, kNothing, 0},
    {"ends with bytes", {{2, 90, true}, {2, 25, false}}, true, kNothing, 2},
    {"an empty text alone", {{2, 90, true}}, false, kNothing, 2},
    {"two empty texts alone", {{2, 90, true}, {2, 95, true}}, false, kNothing, 2},
    {"an empty text after a keyword", {{2, 25, false}, {2, 90, true}}, true, 0, 2},
    {"the latest one with bytes moves", {{2, 80, false}, {2, 25, false}, {2, 90, true}}, true, 1, 2},
    // A keyword other than the last would change the keywords' order.
    {"only the last keyword moves",
     {{2, 25, false}, {2, 25, false}, {2, 80, false}, {2, 90, true}, {2, 25, true}},
     true,
     2,
     2},
    {"an empty keyword last of its list", {{2, 25, false}, {2, 25, true}}, false, kNothing, 2},
    // Records are written in order: the envelope comes first whatever the
    // order of the data.
    {"envelope data cannot follow", {{2, 90, true}, {1, 90, false}}, false, kNothing, 2},
    {"an empty envelope text before the application record", {{1, 30, true}, {2, 25, false}}, true, kNothing, 2},
    {"a higher record ends the block", {{2, 90, true}, {3, 10, false}}, true, kNothing, 3},
};

TEST(IptcBlockEnd, NoEmptyDatasetEndsTheBlock)
{
    for (const EndCase& c : kCases) {
        const IptcBlockEnd end = FindIptcBlockEnd(c.slots);
        EXPECT_EQ(end.readable, c.readable) << c.name;
        EXPECT_EQ(end.moveLast, c.moveLast) << c.name;
        EXPECT_EQ(end.lastRecord, c.lastRecord) << c.name;
    }
}

} // namespace
