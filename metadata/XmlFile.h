// Every XML file of the program (tag dictionary, camera list, metadata
// exchange files) is a TinyXML document stored as UTF-16LE text with a
// byte-order mark and CR LF line ends.
#pragma once

#include "platform/AtomicFile.h"
#include "platform/HResult.h"

#include <tinyxml.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ZEVUza {

// A document ready to be filled: the declaration (version "1.0", encoding
// "UTF-16") is in place.
void InitXmlDocument(TiXmlDocument& document);

// Writes the document to `path`; false when the file cannot be written
// completely, with the system error in `result` when given (S_OK on
// success). The file is replaced only once the new one is complete; `links`
// says what becomes of a link at the path (platform/AtomicFile.h).
bool SaveXmlFile(const TiXmlDocument& document, const std::string& path, HRESULT* result = nullptr,
                 AtomicLinks links = AtomicLinks::Follow);

// The deepest nesting of elements a document read here may have. The
// program's own documents nest four levels (Export, a group, Properties, a
// value); the parser recurses once per level, so a deeper document would
// only take it past its stack.
inline constexpr int kMaxXmlDepth = 64;

// Reads a file written by SaveXmlFile (or any UTF-16LE file with a BOM) into
// the document; false with the document's error set when the file cannot be
// read or does not parse. White space in texts is kept as it stands. A
// document with an element nested deeper than kMaxXmlDepth is refused
// before it is parsed (TIXML_ERROR_PARSING_ELEMENT).
bool LoadXmlFile(TiXmlDocument& document, const std::string& path);

// The same over the file's bytes. `tooDeepAt`, when given, is the line of
// the first element nested deeper than kMaxXmlDepth when that refused the
// document, else 0.
bool LoadXmlBytes(TiXmlDocument& document, const std::string& bytes, std::size_t* tooDeepAt = nullptr);
// The text LoadXmlBytes parses, as UTF-8: the units after the byte-order
// mark up to the first zero unit, every line ended by a line feed.
std::string XmlBytesText(const std::string& bytes);

// Reads a file that must be an XML document with a root element. S_OK; the
// system error when the file cannot be read (HResultFromErrno(ENOENT) when
// there is none); E_IMI_BAD_FORMAT when it does not parse or holds no element.
HRESULT ReadXmlDocument(TiXmlDocument& document, const std::string& path);

// The whole text of an element as XML reads it: its texts and CDATA sections
// joined in document order, comments left out. Nothing when the element holds
// no text, and nothing when one of its children is neither a text nor a
// comment (an element, a declaration): its text is not one text then, and
// `markup`, when given, is that child (null in every other case).
std::optional<std::string> XmlElementText(const TiXmlElement* element, const TiXmlNode** markup = nullptr);

// Appends <name>text</name> to `parent` and returns the new element. A text
// that XML 1.0 cannot carry as it stands (a control character other than tab,
// line feed and carriage return, U+FFFE, U+FFFF, or "&#x", which TinyXML would
// pass through as a character reference) is written as base64 of its bytes in
// an element marked encoding="base64"; the loaders give such texts their
// bytes back.
TiXmlElement* AppendTextElement(TiXmlNode& parent, const char* name, const std::string& text);

} // namespace ZEVUza
