// The lock of exiv2's XMP state: exiv2's own decode and encode take it from
// inside its image calls, so while one thread holds it another thread's
// XMP work waits; a thread may take it again; and the guard of a call takes
// nothing more where exiv2's calls are guarded.
#include "metadata/XmpGuard.h"

#include "metadata/ImiExiv.h"
#include "tests/support/Files.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ZEVUza {
namespace {

Exiv2::Image::AutoPtr OpenRead(const std::string& bytes)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    image->readMetadata();
    return image;
}

TEST(XmpGuard, ExivImageCallsWaitForAThreadHoldingIt)
{
    InitExiv2();
    // exiv2's own calls come through the guarded definitions here: without
    // that, every image call would hold the lock whole.
    ASSERT_TRUE(XmpGuard::GuardsExivCalls());
    struct Case {
        const char* name;
        const char* fixture;
        std::function<void(Exiv2::Image& image)> work;
    };
    const char* const packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                               "rdf:about=\"\" xmlns:zt=\"http://example.org/zt/1.0/\" zt:a=\"b\"/></rdf:RDF>"
                               "</x:xmpmeta>";
    const Case cases[] = {
        {"readMetadata decodes a PNG's packet", "images/png/xmp_avm.png",
         [](Exiv2::Image& image) { image.readMetadata(); }},
        {"readMetadata decodes a JPEG's packet", "images/jpeg/exif_xmp_1x1.jpg",
         [](Exiv2::Image& image) { image.readMetadata(); }},
        {"writeMetadata encodes the XMP anew", "images/jpeg/nikon_d2h_photoshop_gps_xmp.jpg",
         [](Exiv2::Image& image) {
             image.writeXmpFromPacket(false);
             image.writeMetadata();
         }},
        {"xmpPacket encodes the XMP anew", "images/png/xmp_avm.png",
         [](Exiv2::Image& image) {
             image.writeXmpFromPacket(false);
             EXPECT_FALSE(image.xmpPacket().empty());
         }},
        {"setXmpPacket decodes", "images/jpeg/orientation_1.jpg",
         [packet](Exiv2::Image& image) { image.setXmpPacket(packet); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = testsupport::ReadFile(testsupport::FixturePath(c.fixture));
        ASSERT_FALSE(bytes.empty());
        Exiv2::Image::AutoPtr image = OpenRead(bytes);
        std::atomic<bool> done{false};
        std::thread worker;
        {
            XmpGuard guard;
            worker = std::thread([&] {
                c.work(*image);
                done = true;
            });
            // The worker cannot finish while the lock is held here (a worker
            // that is merely slow passes too).
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(done);
        }
        worker.join();
        EXPECT_TRUE(done);
    }
}

TEST(XmpGuard, IsRecursiveAndTheCallGuardAddsNothing)
{
    InitExiv2();
    EXPECT_FALSE(XmpGuard::IsHeld());
    {
        XmpGuard outer;
        XmpGuard inner;
        EXPECT_TRUE(XmpGuard::IsHeld());
        // exiv2 takes it inside a decode under the guard.
        const std::string bytes = testsupport::ReadFile(testsupport::FixturePath("images/png/xmp_avm.png"));
        EXPECT_FALSE(OpenRead(bytes)->xmpData().empty());
    }
    EXPECT_FALSE(XmpGuard::IsHeld());
    {
        XmpCallGuard call;
        EXPECT_EQ(XmpGuard::IsHeld(), !XmpGuard::GuardsExivCalls());
    }
}

} // namespace
} // namespace ZEVUza
