/// @file
/// The product's XML documents: one root element "Tarn", encoding "utf-8", around the user's content.
#pragma once

#include <tarn/Config.h>
#include <tarn/Xml.h>

#include <string>

namespace Tarn {

/// Reads a product document: GetRootElement gives the element wrapped by the "Tarn" root as if it were
/// the document's root. Loading and every other lookup are XmlReader's. One thread at a time.
class TARN_API TarnXmlReader : public XmlReader {
public:
    /// A reader with no document loaded.
    TarnXmlReader();
    /// A copy holds its own copy of the loaded document.
    TarnXmlReader(const TarnXmlReader& other);
    /// Replaces the loaded document with a copy of the source's; returns *this.
    TarnXmlReader& operator=(const TarnXmlReader& other);
    ~TarnXmlReader() override;  ///< Frees the document.

    /// The first child element of the root, whatever its name; null when there is no document, when the
    /// root is not named exactly "Tarn" (case-sensitive), or when it has no child element.
    Element* GetRootElement() override;
};

/// Writes a product document: BeginDocument() opens the document and the "Tarn" root, the user writes
/// its own elements with XmlWriter's operations, EndDocument() closes both. One thread at a time.
class TARN_API TarnXmlWriter : public XmlWriter {
public:
    /// A writer with no document begun, writing to memory.
    TarnXmlWriter();
    /// A copy takes the source's document text so far, target path and open state.
    TarnXmlWriter(const TarnXmlWriter& other);
    /// Takes the source's document text so far, target path and open state; returns *this.
    TarnXmlWriter& operator=(const TarnXmlWriter& other);
    ~TarnXmlWriter() override;  ///< Discards a document that was not finished.

    using XmlWriter::BeginDocument;
    /// Closes the root element and the document if BeginDocument() opened them; always 1.
    int EndDocument() override;
    /// Closes the base writer; afterwards nothing is open.
    void Close() override;
    /// Begins the document with encoding "utf-8" and opens the "Tarn" root: 1 when both succeeded, else
    /// 0. When only the root failed, the document stays begun and EndDocument() finishes it. While a
    /// document begun here is open, a further call returns 0 and changes nothing.
    virtual int BeginDocument();

private:
    std::string encoding_;
    int documentOpen_;
    int rootOpen_;
};

}  // namespace Tarn
