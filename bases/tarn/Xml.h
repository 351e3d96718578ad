// XML reader and writer.
#pragma once

#include <tarn/BasesConfig.h>

#include <memory>
#include <string>

namespace Tarn {

// Reads a whole document into memory. Never fetches anything from outside the document: no
// external entities, and no document type declaration is honoured. Every int result is non-zero on
// success and 0 on failure; element pointers stay valid while the document is loaded.
class TARN_BASES_API XmlReader {
public:
    class Element;

    XmlReader();
    // A copy holds its own copy of the loaded document.
    XmlReader(const XmlReader&);
    XmlReader& operator=(const XmlReader&);
    virtual ~XmlReader();

    // The longest document Open reads, in bytes.
    static constexpr unsigned long long MaxDocumentSize = 64ull << 20;

    // Loads a document from a regular file of at most MaxDocumentSize bytes (a device, FIFO or
    // directory is refused without blocking, and so is a file that changes while it is read); a
    // failure leaves no document loaded.
    int Open(const std::wstring& path);
    int Parse(const std::string& document);
    // The document's root element, or null.
    virtual Element* GetRootElement();
    // The element's name.
    int GetElement(Element* element, std::wstring& name);
    // First child element of that name, of any name when name is null.
    Element* ChildElement(Element* parent, const wchar_t* name);
    // Next sibling element, by the same rule.
    Element* NextElement(Element* element, const wchar_t* name);
    int GetAttribute(Element* element, const wchar_t* name, std::wstring& value);
    // The element's text content (its character data, concatenated).
    int GetText(Element* element, std::wstring& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes a well-formed, escaped document, to a file (after Open) or to memory.
class TARN_BASES_API XmlWriter {
public:
    XmlWriter();
    // A copy takes the source's document text so far and target path, not its open file.
    XmlWriter(const XmlWriter&);
    XmlWriter& operator=(const XmlWriter&);
    virtual ~XmlWriter();

    // Writes the finished document to that file at EndDocument: the file appears only when
    // complete; an existing file is replaced keeping its permissions, a symbolic link's target is
    // what is written, a device or FIFO is written into, a directory is refused (see OutputFile).
    // Non-zero when the path can be written; nothing is created or changed here.
    int Open(const std::wstring& path);
    // Begins a document with that encoding ("utf-8"). Fails when one is already begun.
    virtual int BeginDocument(const std::string& encoding);
    // Closes every open element and finishes the document (writing it to the file when opened).
    virtual int EndDocument();
    virtual void Close();

    int BeginElement(const std::wstring& name);
    int EndElement();
    // An attribute of the innermost open element, before any of its content.
    int WriteAttribute(const std::wstring& name, const std::wstring& value);
    int WriteText(const std::wstring& text);
    // The text written so far.
    std::string GetDocument() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Tarn
