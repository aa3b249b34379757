// The one lock of exiv2's XMP state, for a process whose threads read and
// write images at the same time.
//
// exiv2 0.27 parses and writes XMP with the Adobe XMP toolkit, whose
// namespace table (and its parser's and serialiser's working state) is one
// per process, and it locks neither XmpParser::decode nor
// XmpParser::encode (encode also walks exiv2's own namespace registry
// without its lock). Two threads in them at once corrupt each other: a
// packet fails with "XMP Toolkit error 101: Schema namespace URI and prefix
// mismatch", or one file's properties turn up in another's. exiv2 locks
// its registry's other lookups itself, and takes the lock function handed
// to XmpParser::initialize only around a namespace registration.
//
// So decode and encode run holding an XmpGuard, whoever calls them:
// libexiv2 calls its own exported functions through the dynamic linker,
// and this library defines XmpParser::decode and XmpParser::encode itself
// (XmpGuard.cpp): every call, from inside Image::readMetadata,
// Image::writeMetadata, Image::setXmpPacket or Image::xmpPacket, takes the
// guard, then runs exiv2's own function. The lock is held for the toolkit's
// work alone; the rest of exiv2's parse and write of a file, our
// conversions, the files' reading and the safe replace run side by side.
//
// InitExiv2 (on the main thread, before any worker starts) initialises the
// toolkit once, with this lock as its lock function, and checks that
// exiv2's own calls do come through these definitions. Where they do not
// (a libexiv2 bound to its own symbols), XmpCallGuard, which every caller
// of those four Image calls holds, takes the guard around the whole call.
//
// Rules:
// - A call into exiv2 that may decode or encode XMP holds an XmpCallGuard.
// - A call of our own to the toolkit's set-up (initialize, terminate) or to
//   exiv2's block copies (copyExifToXmp and the like) holds an XmpGuard.
// - The lock is recursive: a thread that holds it may take it again (exiv2
//   takes it inside a decode for each namespace it registers).
// In builds with assertions (and with ZANDREL_CHECK_XMP_GUARD) the lock
// function checks that the thread already holds a guard: a path that
// reaches the toolkit unguarded ends the process there, with a message.
#pragma once

#include <optional>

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

    // Initialises exiv2's XMP toolkit with this lock as its lock function,
    // ends it at exit, and finds out whether exiv2's own calls of decode and
    // encode take the guard. Once, before any other use of exiv2 (InitExiv2).
    static void SetUpExiv2();

    // Whether exiv2's own calls of XmpParser::decode and encode take the
    // guard (false until SetUpExiv2 has found out).
    static bool GuardsExivCalls();

    // The lock function exiv2 takes around its namespace registrations
    // (the XmpLockFct of XmpParser::initialize; `data` is unused).
    static void ExivLockFunction(void* data, bool lock);
};

// Held around a call into exiv2 that may decode or encode XMP
// (Image::readMetadata, writeMetadata, setXmpPacket, xmpPacket): takes the
// XmpGuard for the whole call unless exiv2's own decode and encode take it.
class XmpCallGuard {
public:
    XmpCallGuard();

private:
    std::optional<XmpGuard> m_guard;
};

} // namespace ZEVUza
