/// @file
/// XML reader and writer.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>
#include <string>

namespace Tarn {

/// Reads a whole document into memory. Never fetches anything from outside the document: no
/// external entities, and no document type declaration is honoured. Every int result is non-zero on
/// success and 0 on failure; element pointers stay valid while the document is loaded, and belong
/// to the reader (never free them). A null element pointer makes a lookup fail (0 or null).
///
/// Thread safety: one reader is used by one thread at a time.
class TARN_BASES_API XmlReader {
public:
    /// An element of the loaded document (opaque).
    class Element;

    /// A reader with no document loaded.
    XmlReader();
    /// A copy holds its own copy of the loaded document.
    XmlReader(const XmlReader&);
    /// Replaces the loaded document with a copy of the source's; element pointers into the old
    /// document become invalid. Returns *this.
    XmlReader& operator=(const XmlReader&);
    /// Frees the document; its element pointers become invalid.
    virtual ~XmlReader();

    /// The longest document Open reads, in bytes.
    static constexpr unsigned long long MaxDocumentSize = 64ull << 20;

    /// Loads a document from a regular file of at most MaxDocumentSize bytes (a device, FIFO or
    /// directory is refused without blocking, and so is a file that changes while it is read); a
    /// failure leaves no document loaded.
    int Open(const std::wstring& path);
    /// Loads a document from its text; a failure leaves no document loaded.
    int Parse(const std::string& document);
    /// The document's root element, or null when no document is loaded.
    virtual Element* GetRootElement();
    /// The element's name.
    /// @param element  an element of the loaded document
    /// @param name     receives the name
    int GetElement(Element* element, std::wstring& name);
    /// First child element of that name, of any name when name is null; null when there is none.
    Element* ChildElement(Element* parent, const wchar_t* name);
    /// Next sibling element, by the same rule; null when there is none.
    Element* NextElement(Element* element, const wchar_t* name);
    /// The value of the element's attribute of that name.
    /// @param element  an element of the loaded document
    /// @param name     the attribute's name
    /// @param value    receives the value; 0 when the element has no such attribute
    int GetAttribute(Element* element, const wchar_t* name, std::wstring& value);
    /// The element's text content (its character data, concatenated).
    int GetText(Element* element, std::wstring& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Writes a well-formed, escaped document, to a file (after Open) or to memory. Every int result is
/// non-zero on success and 0 on failure. Bad input fails and writes nothing: a name that is not an
/// XML name, text with characters XML cannot hold, an element outside a begun document or a second
/// root element, an attribute given twice.
///
/// Thread safety: one writer is used by one thread at a time.
class TARN_BASES_API XmlWriter {
public:
    /// A writer with no document begun, writing to memory.
    XmlWriter();
    /// A copy takes the source's document text so far and target path, not its open file.
    XmlWriter(const XmlWriter&);
    /// Takes the source's document text so far and target path, as the copy constructor.
    XmlWriter& operator=(const XmlWriter&);
    /// Discards a document that was not finished.
    virtual ~XmlWriter();

    /// Writes the finished document to that file at EndDocument: the file appears only when
    /// complete; an existing file is replaced keeping its permissions, a symbolic link's target is
    /// what is written, a device or FIFO is written into, a directory is refused (see OutputFile).
    /// Non-zero when the path can be written; nothing is created or changed here.
    int Open(const std::wstring& path);
    /// Begins a document with that encoding ("utf-8"). Fails when one is already begun.
    virtual int BeginDocument(const std::string& encoding);
    /// Closes every open element and finishes the document (writing it to the file when opened).
    virtual int EndDocument();
    /// Forgets the target file and any document not finished.
    virtual void Close();

    /// Opens an element of that name inside the innermost open one.
    int BeginElement(const std::wstring& name);
    /// Closes the innermost open element.
    int EndElement();
    /// An attribute of the innermost open element, before any of its content.
    int WriteAttribute(const std::wstring& name, const std::wstring& value);
    /// Character data in the innermost open element, escaped as needed.
    int WriteText(const std::wstring& text);
    /// The text written so far (UTF-8); empty before a document is begun.
    std::string GetDocument() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Tarn
