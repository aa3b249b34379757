// The value factory for tags of the registry: the class and the initial
// elements of a new value follow the tag's type and minimum count, with a few
// tags that have classes of their own.
#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarDate.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "metadata/TagsRegistry.h"

namespace ZEVUza {

namespace {

bool IsExifDateTime(TagKey key)
{
    return key == 0x02010132 || key == 0x02059003 || key == 0x02059004;
}

bool IsGpsCoordinate(TagKey key)
{
    return key == 0x02060002 || key == 0x02060004 || key == 0x02060014 || key == 0x02060016;
}

constexpr TagKey kUserComment = 0x02059286;

} // namespace

CImiVarPtr CreateVarForTag(TagKey key)
{
    if (key <= 0xFFFF) {
        return nullptr;
    }
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr;
    if (tag == nullptr) {
        return nullptr;
    }
    int n = tag->GetMinCount() > 0 ? tag->GetMinCount() : 0;
    // An Iptc dataset's smallest size is given in bytes: a two-byte number
    // is one element.
    if (FamilyOfKey(key) == kFamilyIptc) {
        n /= IptcElementBytes(*tag);
    }
    switch (tag->GetType()) {
    case itByte:
        return new CImiVarByte(n, 0);
    case itAscii:
        if (IsExifDateTime(key)) {
            return new CImiVarExifDateTime;
        }
        return new CImiVarAscii(n, '\0');
    case itUShort:
        return new CImiVarShort(n, 0);
    case itULong:
        return new CImiVarLong(n, 0);
    case itURational:
        if (IsGpsCoordinate(key)) {
            return new CImiVarExifGpsCoord;
        }
        return new CImiVarRational(n, 0, 1);
    case itUndefined:
        if (key == kUserComment) {
            return new CImiVarExifComment;
        }
        return new CImiVarUndefined(n, 0);
    case itSLong:
        return new CImiVarSLong(n, 0);
    case itSRational:
        return new CImiVarSRational(n, 0, 1);
    case itIptcDate:
    case itIptcTime:
    case itSysDateTime:
    case itXmpText:
    case itXmpArray:
        return CreateVarForType(CImiVarType(static_cast<EImiVarType>(tag->GetType())));
    default:
        return nullptr;
    }
}

} // namespace ZEVUza
