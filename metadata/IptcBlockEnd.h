// Where an empty Iptc dataset may stand. exiv2 reads a dataset only when at
// least six bytes of the block begin with it, so an empty one (marker,
// record, number and length: five bytes) at the very end of the block is
// lost when the file is read again, although it is stored and other readers
// see it. exiv2 writes the datasets record by record, each record's in the
// order of its Iptc data. The write puts a dataset with bytes last where it
// can; an empty text that nothing can follow is refused, on every road
// before the write (ApplyImportedValues names the row) and by the write
// itself.
#pragma once

#include "metadata/ImiMetadata.h"
#include "metadata/ImiVar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEVUza {

// One dataset of a block, in the order of the block's data.
struct IptcSlot {
    std::uint16_t record = 0;
    std::uint16_t dataset = 0;
    bool empty = false;
};

// How the block can end with a dataset that has bytes.
struct IptcBlockEnd {
    static constexpr std::size_t kNothing = static_cast<std::size_t>(-1);
    // No empty dataset ends the block, as it stands or once `moveLast` is
    // moved to the end.
    bool readable = true;
    // The slot to move to the end (kNothing: none): the dataset with bytes
    // that is the last of its own dataset and stands latest in the last
    // record, so that the data of one repeatable dataset keep their order.
    std::size_t moveLast = kNothing;
    // The record whose data end the block (0 for an empty block).
    std::uint16_t lastRecord = 0;
};

// Finds the end of a block of these slots; an empty list ends readably.
IptcBlockEnd FindIptcBlockEnd(const std::vector<IptcSlot>& slots);

// Whether the value is an Iptc text without characters: a dataset without
// bytes.
bool IsEmptyIptcText(const CImiVar& value);

// The slots of the set's Iptc entries that have a value, in the set's order
// (the order in which a write places them).
std::vector<IptcSlot> IptcSlotsOf(const CImiMetadata& set);

} // namespace ZEVUza
