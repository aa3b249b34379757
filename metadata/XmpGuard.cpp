#include "metadata/XmpGuard.h"

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace ZEVUza {

namespace {

// Never destroyed: a thread may still hold it while the process ends.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

// How many guards this thread holds.
thread_local int t_depth = 0;
// How many calls of exiv2's decode and encode this thread made through the
// definitions below.
thread_local unsigned t_guardedCalls = 0;

std::atomic<bool> g_guardsExivCalls{false};

[[noreturn]] void Fatal(const char* text)
{
    std::fprintf(stderr, "zandrel: %s\n", text);
    std::abort();
}

// exiv2's own definition of a function this library defines too: the next
// one in the dynamic linker's order.
template <typename Function>
Function ExivOwn(const char* symbol)
{
    void* own = ::dlsym(RTLD_NEXT, symbol);
    if (own == nullptr) {
        Fatal("exiv2's XmpParser cannot be found in libexiv2");
    }
    return reinterpret_cast<Function>(own);
}

// A whole XMP sidecar: exiv2 reads it with one decode.
constexpr char kProbePacket[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/jpeg\"/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Whether exiv2's readMetadata reaches decode through the definition below.
bool ProbeExivCalls()
{
    const unsigned before = t_guardedCalls;
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(kProbePacket), sizeof kProbePacket - 1);
        if (image.get() == nullptr) {
            return false;
        }
        image->readMetadata();
        return t_guardedCalls != before && !image->xmpData().empty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

XmpGuard::XmpGuard()
{
    Lock().lock();
    ++t_depth;
}

XmpGuard::~XmpGuard()
{
    --t_depth;
    Lock().unlock();
}

bool XmpGuard::IsHeld()
{
    return t_depth > 0;
}

void XmpGuard::SetUpExiv2()
{
    {
        XmpGuard guard;
        Exiv2::XmpParser::initialize(ExivLockFunction, nullptr);
    }
    // The XMP toolkit keeps the namespaces it met until it is ended.
    std::atexit([] {
        XmpGuard guard;
        Exiv2::XmpParser::terminate();
    });
    g_guardsExivCalls.store(ProbeExivCalls(), std::memory_order_release);
}

bool XmpGuard::GuardsExivCalls()
{
    return g_guardsExivCalls.load(std::memory_order_acquire);
}

void XmpGuard::ExivLockFunction(void* /*data*/, bool lock)
{
    if (!lock) {
        Lock().unlock();
        return;
    }
#if !defined(NDEBUG) || defined(ZANDREL_CHECK_XMP_GUARD)
    if (t_depth == 0) {
        Fatal("exiv2 reached the XMP toolkit without an XmpGuard");
    }
#endif
    Lock().lock();
}

XmpCallGuard::XmpCallGuard()
{
    if (!XmpGuard::GuardsExivCalls()) {
        m_guard.emplace();
    }
}

} // namespace ZEVUza

// exiv2's XmpParser::decode and encode, guarded. libexiv2 calls them
// through the dynamic linker, which finds these first (the program's own
// symbols come before the libraries'); each takes the guard and runs
// exiv2's own. The compiler checks these against exiv2's declarations.
namespace Exiv2 {

int XmpParser::decode(XmpData& xmpData, const std::string& xmpPacket)
{
    using Decode = int (*)(XmpData&, const std::string&);
    static const Decode own =
        ZEVUza::ExivOwn<Decode>("_ZN5Exiv29XmpParser6decodeERNS_7XmpDataERKNSt7__cxx1112basic_stringIcSt11char_"
                                "traitsIcESaIcEEE");
    ZEVUza::XmpGuard guard;
    ++ZEVUza::t_guardedCalls;
    return own(xmpData, xmpPacket);
}

int XmpParser::encode(std::string& xmpPacket, const XmpData& xmpData, uint16_t formatFlags, uint32_t padding)
{
    using Encode = int (*)(std::string&, const XmpData&, uint16_t, uint32_t);
    static const Encode own =
        ZEVUza::ExivOwn<Encode>("_ZN5Exiv29XmpParser6encodeERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_"
                                "7XmpDataEtj");
    ZEVUza::XmpGuard guard;
    ++ZEVUza::t_guardedCalls;
    return own(xmpPacket, xmpData, formatFlags, padding);
}

} // namespace Exiv2
