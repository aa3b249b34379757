// The texts of the metadata library for the user, by what they say; the
// words are the string table's, which this library does not reach itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace ZEVUza {

// The texts the metadata library gives the user (the imports' reasons, a
// write it refuses): the string table's, installed with the standard
// registry (dictionary/LibraryTexts.cpp), which fills the values in by
// position. Without a composer the values alone, joined by ": ".
enum class LibraryText {
    // A file refused whole: its name, then as noted.
    FileTooLarge,  // limit
    NulByte,       // line
    BadLine,       // line
    UnclosedQuote, // line
    ValueTooLong,  // line, path, limit
    NothingText,   //
    NothingXml,    //
    XmlEncoding,   // the encoding the file is in
    XmlNoBom,      //
    XmlDtd,        // line
    XmlEntity,     // line, the reference
    XmlMarkup,     // line, the markup
    XmlMalformed,  // line, the parser's reason
    // Why one entry was not set.
    SkipUnknownTag,
    SkipReadOnlyFamily,
    SkipReadOnly,
    SkipBadValue, // the value (shortened)
    SkipNoTag,
    SkipBadCount, // the count text
    SkipBadType,  // the type text
    SkipNoDate,
    // A write refused: the maker note exiv2 cannot read (exiv2's reason).
    MakerNoteUnreadable,
};
using LibraryTextFn = std::string (*)(LibraryText what, std::initializer_list<std::string_view> values);
void SetLibraryTextComposer(LibraryTextFn composer);
std::string ComposeLibraryText(LibraryText what, std::initializer_list<std::string_view> values);

} // namespace ZEVUza
