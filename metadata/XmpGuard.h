// The one lock of exiv2's XMP state, for a process whose threads read and
// write images at the same time.
//
// exiv2 0.27 parses and writes XMP with the Adobe XMP toolkit, whose
// namespace table (and the parser's and serialiser's working state) is one
// per process, and it locks neither XmpParser::decode nor
// XmpParser::encode. Two threads in them at once corrupt each other: a
// packet fails with "XMP Toolkit error 101: Schema namespace URI and prefix
// mismatch", or one file's properties turn up in another's. Only a
// namespace registration goes through the lock function handed to
// XmpParser::initialize.
//
// So every call into exiv2 that can reach the toolkit or its namespace
// registry is made holding an XmpGuard:
// - Image::readMetadata (it decodes the packet of every format that has
//   one, an XMP sidecar included);
// - Image::writeMetadata, and Image::xmpPacket() unless the image writes
//   its packet as read (both encode);
// - copyExifToXmp, copyIptcToXmp, copyXmpToExif, copyXmpToIptc;
// - PreviewManager (it looks for thumbnails in the XMP by key);
// - any XmpParser, XmpProperties or XmpKey call of our own.
// What works on the results (our conversions, the checks' comparisons, the
// files' reading and the safe replace) stays outside, so threads queue only
// for exiv2's own parse and encode.
//
// The lock is recursive: a thread that holds it may take it again, and
// exiv2's own lock function (XmpParser::initialize, called by InitExiv2 on
// the main thread before any worker starts) is this lock, taken inside a
// decode for each namespace it registers. In builds with assertions that
// function checks that the thread already holds a guard: a path that
// reaches the toolkit unguarded ends the process there, with a message,
// in the tests.
#pragma once

namespace ZEVUza {

class XmpGuard {
public:
    // Waits until this thread holds the lock.
    XmpGuard();
    ~XmpGuard();
    XmpGuard(const XmpGuard&) = delete;
    XmpGuard& operator=(const XmpGuard&) = delete;

    // Whether this thread holds the lock.
    static bool IsHeld();

    // The lock function exiv2 takes around its namespace registrations
    // (the XmpLockFct of XmpParser::initialize; `data` is unused).
    static void ExivLockFunction(void* data, bool lock);
};

} // namespace ZEVUza
