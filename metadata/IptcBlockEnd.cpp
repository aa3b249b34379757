/*
 * Decides, from a block's slots in write order, whether the Iptc block would end on an empty
 * dataset, and which slot with bytes could be moved to the end so that it does not. IptcSlotsOf
 * builds those slots from a metadata set and marks as empty each ASCII value of size zero.
 */
#include "metadata/IptcBlockEnd.h"

#include <algorithm>

namespace ZEVUza {

IptcBlockEnd FindIptcBlockEnd(const std::vector<IptcSlot>& slots)
{
    IptcBlockEnd end;
    if (slots.empty()) {
        return end;
    }
    // The block's last record, and its last slot: records are written in
    // increasing order, each record's slots in list order.
    for (const IptcSlot& slot : slots) {
        end.lastRecord = std::max(end.lastRecord, slot.record);
    }
    // After the loop, last is the final index of lastRecord. It always exists, because lastRecord
    // is the record of some slot.
    std::size_t last = IptcBlockEnd::kNothing;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].record == end.lastRecord) {
            last = i;
        }
    }
    if (!slots[last].empty) {
        return end;
    }
    // The latest slot with bytes that no slot of its own dataset follows.
    for (std::size_t i = slots.size(); i-- > 0;) {
        const IptcSlot& slot = slots[i];
        if (slot.record != end.lastRecord || slot.empty) {
            continue;
        }
        // E.g. slots of record 2 (5, bytes), (25, bytes), (25, empty): index 1 is followed by a
        // later slot of dataset 25, so moveLast becomes 0.
        const bool lastOfItsDataset =
            std::none_of(slots.begin() + static_cast<long>(i) + 1, slots.end(), [&slot](const IptcSlot& other) {
                return other.record == slot.record && other.dataset == slot.dataset;
            });
        if (lastOfItsDataset) {
            end.moveLast = i;
            return end;
        }
    }
    end.readable = false;
    return end;
}

bool IsEmptyIptcText(const CImiVar& value)
{
    return value.GetTypeId() == itAscii && value.GetSize() == 0;
}

std::vector<IptcSlot> IptcSlotsOf(const CImiMetadata& set)
{
    std::vector<IptcSlot> slots;
    for (CImiMetadata::POSITION pos = set.GetFirstItem(kFamilyIptc); pos != nullptr;
         set.GetNextItem(pos, kFamilyIptc)) {
        const CImiMetadataEntry& entry = set.GetAt(pos);
        if (entry.GetKey() == 0 || !entry.Value()) {
            continue;
        }
        // Bits 16-23 of the key give the record and the low 16 bits the dataset.
        slots.push_back({static_cast<std::uint16_t>((entry.GetKey() >> 16) & 0xFF),
                         static_cast<std::uint16_t>(entry.GetKey() & 0xFFFF), IsEmptyIptcText(*entry.Value())});
    }
    return slots;
}

} // namespace ZEVUza
