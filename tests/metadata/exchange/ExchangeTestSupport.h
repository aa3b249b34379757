// Shared pieces of the exchange tests: a private folder for the whole test
// program (also HOME, the XDG folders and TMPDIR), file helpers and values
// made through the standard registry.
#pragma once

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiMetadata.h"
#include "tests/support/Files.h"

#include <string>
#include <vector>

namespace ExchangeTest {

// The test program's own folder, made before the first test runs. ODBCSYSINI
// is unset there, so the program finds the build's odbcinst.ini itself.
const std::string& TempDir();
// A new empty folder below TempDir().
std::string NewFolder(const std::string& name);

using testsupport::ReadFile;
using testsupport::WriteFile;
bool FileExists(const std::string& path);

// The expected bytes of an exchange file, tests/data/exchange/<relative>
// (a missing file fails the test).
std::string Golden(const std::string& relative);

// UTF-16LE bytes of an ASCII text, with the byte-order mark.
std::string Utf16File(const std::string& text);

// A value of the tag parsed from its exchange text (fails the test otherwise).
ZEVUza::CImiVarPtr Value(ZEVUza::TagKey key, const std::string& text);
// The exchange text of a value of the tag.
std::string Text(ZEVUza::TagKey key, const ZEVUza::CImiVarPtr& value);
// The key of a tag path (fails the test when the path names no tag).
ZEVUza::TagKey Key(const std::string& path);
// Adds an entry as the image reader does (flag clear).
void AddRead(ZEVUza::CImiMetadata& set, const std::string& path, const std::string& text);
// The exchange texts of every entry of a key, in order.
std::vector<std::string> Texts(const ZEVUza::CImiMetadata& set, const std::string& path);
// The paths of the flagged entries, in order.
std::vector<std::string> Flagged(const ZEVUza::CImiMetadata& set);

} // namespace ExchangeTest
